#include "app/demoserver.h"

#include "settings/tolvaneerror.h"
#include "simmodel/modelserver.h"
#include "simserver/simserver.h"

#include <QUuid>

DemoServer::DemoServer()
    : m_server(std::make_unique<SimServer>())
    , m_password(QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

DemoServer::~DemoServer() = default;

void DemoServer::start()
{
    serveWorkloadModel(*m_server);
    // The demo's connection stays in clear, as it always was.
    m_server->setEncryption(SimEncryption::NotSupported);
    // A password made up for this run: nothing else on the machine can log in.
    m_server->requireLogin(UserName, m_password);
    if (!m_server->start(0))
        throw TolvaneError(QStringLiteral("The simulated server could not start: ") +
                           m_server->errorString());
}

quint16 DemoServer::port() const
{
    return m_server->port();
}
