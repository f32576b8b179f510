/*
 * A one-thread pool runs the jobs; the destructor drops the running job's result and waits for it.
 */
#include "core/jobrunner.h"

JobRunner::JobRunner(const QString& threadName, QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(threadName);
}

JobRunner::~JobRunner()
{
    discard();
    m_future.waitForFinished();
}
