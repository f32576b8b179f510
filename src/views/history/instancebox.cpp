#include "views/history/instancebox.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

InstanceBox::InstanceBox(QAbstractItemModel* instances, QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setModel(instances);
    setCurrentIndex(-1);
    lineEdit()->installEventFilter(this);
    setToolTip(QStringLiteral("SQL Instance Name?"));
    setStatusTip(toolTip());
}

// Typed letters become capitals as they are typed; names picked from the list or set by
// the program are left as they are.
bool InstanceBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
        if (!command && !text.isEmpty() && text != text.toUpper()) {
            QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), text.toUpper(),
                            key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(lineEdit(), &upper);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void InstanceBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT left();
}
