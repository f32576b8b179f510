#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SerialWorker;

// Builds the rollups of an older history file on a thread of its own, in steps of about
// 50 ms each with a pause between them, so that the sample writer never waits long for
// the file. The steps are recorded in the file, so a build cut short by the end of the
// program goes on at the next start where it stopped.
class RollupBuilder final : public QObject {
    Q_OBJECT
public:
    explicit RollupBuilder(QObject* parent = nullptr);
    // Stops after the step under way.
    ~RollupBuilder() override;
    Q_DISABLE_COPY_MOVE(RollupBuilder)

    // Builds the file's rollups, unless they are complete; a build of another file under
    // way stops first. finished() follows at once for a file that needs none.
    void start(const QString& path);
    void stop();
    bool isRunning() const { return m_running; }

    // How long each step aims to hold the file, and the pause after it.
    static constexpr int StepMs = 50;
    static constexpr int PauseMs = 25;

Q_SIGNALS:
    // The share of the older rows added so far, 0 to 1, after every step.
    void progress(double share);
    void finished();
    void failed(const QString& message);

private:
    class Runner;
    // What one step of the build came to.
    struct Step {
        enum Kind { Progress, Finished, Failed } kind = Progress;
        double share = 0;
        QString message; // Failed: names the file
    };
    void stepDone(quint64 generation, const Step& step);

    std::shared_ptr<Runner> m_runner;
    std::unique_ptr<SerialWorker> m_worker;
    quint64 m_generation = 0;
    bool m_running = false;
};
