#pragma once

#include "monitoring/reconnectbackoff.h"

#include <QObject>
#include <QString>

class ConnectSequence;
class QTimer;
class Settings;

// After a lost connection the program connects again by itself: first after a few
// seconds, then waiting twice as long after every failed try, up to a minute, with a
// countdown and the last failure's cause in the status bar. A failure that repeats the
// last one is not logged again. A start-up connect that failed is retried the same way:
// a machine that boots before its server starts monitoring once the server is up. The
// user's "Disconnect" or a new connect stops it; the settings can switch it off.
class Reconnector final : public QObject {
    Q_OBJECT
public:
    static constexpr int FirstDelaySeconds = ReconnectBackoff::FirstDelaySeconds;
    static constexpr int LongestDelaySeconds = ReconnectBackoff::LongestDelaySeconds;

    Reconnector(ConnectSequence* sequence, Settings* settings, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Reconnector)

    // The delays, in milliseconds of a "second" (tests shorten them).
    void setSecondMs(int ms) { m_secondMs = ms; }
    bool isWaiting() const;
    int attempts() const { return m_attempts; }

public Q_SLOTS:
    // The monitoring connection was lost.
    void connectionLost();
    // The start-up connect could not open the connection; the error is logged already.
    void firstConnectFailed(const QString& error);
    // The user took the connection in hand: no more tries.
    void stop();

Q_SIGNALS:
    // "Reconnecting in N s", "Reconnecting to ..." for the status bar.
    void statusChanged(const QString& text);
    void reconnected();

private:
    void begin(const QString& loggedError);
    void schedule();
    void showCountdown();
    void tick();
    void attempt();

    ConnectSequence* m_sequence;
    Settings* m_settings;
    QTimer* m_countdown;
    int m_secondMs = 1000;
    ReconnectBackoff m_backoff;
    int m_remaining = 0;
    int m_attempts = 0;
    bool m_trying = false;
};
