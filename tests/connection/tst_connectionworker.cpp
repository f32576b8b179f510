#include "connection/connectionworker.h"
#include "simserver/simserver.h"
#include "simsettings.h"
#include "workerwait.h"

#include <QTest>

// Every request a worker sends carries a timeout to the server: its own, or the worker's
// default when it names none. A held answer then ends in a timeout, never in a wait for
// as long as the server takes.
class TestConnectionWorker final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<SimServer>();
        const SimResponse held =
            SimResponse::result({{SimColumn::integer(QStringLiteral("x"))}, {{1}}}).delayed(20000);
        m_server->script().onMarker(QStringLiteral("held"), held);
        m_server->script().onProcedure(QStringLiteral("zyn_held"), held);
        m_server->script().onMarker(QStringLiteral("quick"),
                                    SimResponse::result({{SimColumn::integer(QStringLiteral("y"))}, {{2}}}));
        QVERIFY(m_server->start());
        m_worker = std::make_unique<ConnectionWorker>(QStringLiteral("MSConnection1"));
        QVERIFY(WorkerWait::post(*m_worker, ServerRequest::open(simSettings(*m_server))).ok());
    }
    void cleanup()
    {
        m_worker.reset();
        m_server.reset();
    }

    void everyKindOfRequestEndsAtItsTimeout_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ownTimeout");
        for (const bool own : {true, false}) {
            const char* how = own ? "own timeout" : "worker's default";
            QTest::addRow("batch, %s", how) << int(ServerRequest::Kind::Batch) << own;
            QTest::addRow("procedure, %s", how) << int(ServerRequest::Kind::Procedure) << own;
            QTest::addRow("script, %s", how) << int(ServerRequest::Kind::Script) << own;
        }
    }

    void everyKindOfRequestEndsAtItsTimeout()
    {
        QFETCH(int, kind);
        QFETCH(bool, ownTimeout);

        ServerRequest request;
        switch (ServerRequest::Kind(kind)) {
        case ServerRequest::Kind::Procedure:
            request = ServerRequest::procedure(QStringLiteral("zyn_held"));
            break;
        case ServerRequest::Kind::Script:
            request = ServerRequest::script(QStringLiteral("-- tolvane:quick\nGO\n-- tolvane:held\nGO\n"));
            break;
        default:
            request = ServerRequest::batch(QStringLiteral("-- tolvane:held\nSELECT 1"));
        }
        // The other timeout is far beyond the wait below: only the one that applies can end it.
        m_worker->setDefaultTimeout(ownTimeout ? 600 : 1);
        request.timeoutSeconds = ownTimeout ? 1 : 0;

        std::optional<ServerReply> reply;
        QObject context;
        m_worker->post(request, &context, [&reply](const ServerReply& r) { reply = r; });
        QVERIFY(WorkerWait::until([&reply] { return reply.has_value(); }, 10000));
        if (ServerRequest::Kind(kind) == ServerRequest::Kind::Script)
            QVERIFY2(reply->timedOut || !reply->batchErrors.isEmpty(), qPrintable(reply->error));
        else
            QVERIFY2(reply->timedOut, qPrintable(reply->error));

        // The connection goes on: the next request gets its own answer.
        const ServerReply next =
            WorkerWait::post(*m_worker, ServerRequest::batch(QStringLiteral("-- tolvane:quick")));
        QVERIFY2(next.ok(), qPrintable(next.error));
        QCOMPARE(next.lastTable().columnNames(), QStringList{QStringLiteral("y")});
    }

private:
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<ConnectionWorker> m_worker;
};

QTEST_GUILESS_MAIN(TestConnectionWorker)
#include "tst_connectionworker.moc"
