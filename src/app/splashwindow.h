#pragma once

#include <QWidget>

// The splash window: shows itself and closes by itself 2000 ms later.
class SplashWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SplashWindow)

    static constexpr int ShowMs = 2000;
    void showForAWhile();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class QTimer* m_timer;
};
