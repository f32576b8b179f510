#pragma once

#include <QComboBox>

class QAbstractItemModel;
class QKeyEvent;

// A drop-down over the monitored instances in which a name may also be typed; typed
// letters become capitals, names picked from the list stay as stored.
class InstanceBox final : public QComboBox {
    Q_OBJECT
public:
    explicit InstanceBox(QAbstractItemModel* instances, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InstanceBox)

    // Asks for a fresh list (listRequested()) before it drops down.
    void showPopup() override;

Q_SIGNALS:
    // Focus went to another control (not to the box's own drop-down).
    void left();
    // The list is about to drop down: a shared history may have new names.
    void listRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static QString upperText(const QKeyEvent* key);
};
