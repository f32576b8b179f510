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
// the program are left as they are. The box holds the focus and hands typed keys to its
// line edit directly, past any filter, so both ways in are covered.
bool InstanceBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const QString upper = upperText(key); !upper.isNull()) {
            QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), upper, key->isAutoRepeat(),
                              ushort(key->count()));
            QCoreApplication::sendEvent(lineEdit(), &capital);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void InstanceBox::keyPressEvent(QKeyEvent* event)
{
    if (const QString upper = upperText(event); !upper.isNull()) {
        QKeyEvent capital(QEvent::KeyPress, event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                          ushort(event->count()));
        QComboBox::keyPressEvent(&capital);
        event->setAccepted(capital.isAccepted());
        return;
    }
    QComboBox::keyPressEvent(event);
}

// The key's text in capitals, or a null string when it has no small letters to turn (or
// is a command such as Ctrl+A).
QString InstanceBox::upperText(const QKeyEvent* key)
{
    const QString text = key->text();
    const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (command || text.isEmpty() || text == text.toUpper())
        return {};
    return text.toUpper();
}

void InstanceBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT left();
}

void InstanceBox::showPopup()
{
    Q_EMIT listRequested();
    QComboBox::showPopup();
}
