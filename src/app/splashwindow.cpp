/*
 * Draws and times a frameless, always-on-top splash window. The constructor fixes its size at 520
 * by 350 and connects a single-shot timer to close. showForAWhile centres the window on the
 * primary screen, shows it and starts the timer, so it closes ShowMs after each call unless a
 * click closes it first. paintEvent places every line at fixed pixel positions that depend on that
 * fixed size.
 */
#include "app/splashwindow.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Splash"));
    setFixedSize(520, 350);
    // Single-shot, so the window closes once per showForAWhile; calling it again while the window
    // is shown restarts the countdown.
    m_timer->setSingleShot(true);
    m_timer->setInterval(ShowMs);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
}

void SplashWindow::showForAWhile()
{
    // Without a primary screen the window keeps its current position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    m_timer->start();
}

void SplashWindow::mousePressEvent(QMouseEvent*)
{
    close();
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1d, 0x3f, 0x72));
    g.setColorAt(1, QColor(0x07, 0x14, 0x2b));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x5e, 0x8f, 0xd6));
    // The rectangle is shrunk by one pixel so the right and bottom border lines fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const int left = 28;
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 2.2);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(left, 56, QStringLiteral("Tolvane v2.2"));

    QFont body = font();
    p.setFont(body);
    p.setPen(QColor(0xc9, 0xd6, 0xea));
    p.drawText(left, 80, QStringLiteral("A live performance monitor for Microsoft SQL Server"));
    p.setPen(QColor(0x5e, 0x8f, 0xd6));
    p.drawLine(left, 96, width() - left, 96);

    p.setPen(QColor(0xdd, 0xe5, 0xf2));
    const QStringList disclaimer{
        QStringLiteral("This program is provided \"as is\", without warranty of any kind,"),
        QStringLiteral("express or implied, including fitness for a particular purpose."),
        QStringLiteral("The authors accept no liability for any damage arising from its use."),
        QStringLiteral("It is not licensed for commercial use or resale."),
        QStringLiteral("It installs a few objects in the monitored server's tempdb."),
    };
    // The disclaimer starts at y 122 and steps by 20, so its five lines sit at 122 to 202, the
    // rule below them at 222 and the version line at 250.
    int y = 122;
    for (const QString& line : disclaimer) {
        p.drawText(left, y, line);
        y += 20;
    }
    p.setPen(QColor(0x5e, 0x8f, 0xd6));
    p.drawLine(left, y, width() - left, y);
    p.setPen(QColor(0xff, 0xd2, 0x4a));
    p.drawText(left, y + 28,
               QStringLiteral("Developed for SQL SQL 2005, SQL 2008, SQL 2008 R2, SQL 2012 and SQL 2014"));
    p.setPen(QColor(0x8f, 0xa6, 0xc8));
    p.drawText(left, height() - 20, QStringLiteral("Click to close"));
}
