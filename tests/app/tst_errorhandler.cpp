// Errors that escape an event handler or a timer slot end in the log and the status
// bar instead of ending the program.
#include "app/mainwindow.h"
#include "app/tolvaneapplication.h"
#include "settings/logerror.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"
#include "tolvanelog.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestErrorHandler final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapingErrorsAreLogged()
    {
        QTemporaryDir dir;
        qputenv("TOLVANE_HOME", dir.path().toLocal8Bit());
        Settings settings;
        MainWindow w(&settings);
        auto* button = w.findChild<QToolButton*>(QStringLiteral("dxBarButton4"));
        QVERIFY(button);
        QTimer::singleShot(0, &w, [] { throw TolvaneError("Login failed for user 'monitor'."); });
        connect(button, &QToolButton::clicked, &w, [] { throw std::runtime_error("disk full"); });
        QTRY_COMPARE(w.panelText(2), QStringLiteral("ERROR: Login failed for user 'monitor'."));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w.panelText(2), QStringLiteral("ERROR: disk full"));

        const QList<QByteArray> lines = TolvaneLog::read(dir.path()).split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last CR LF
        QVERIFY(lines[0].endsWith(" [ERROR]: Login failed for user 'monitor'.\r"));
        QVERIFY(lines[1].endsWith(" [ERROR]: disk full\r"));
    }
};

int main(int argc, char** argv)
{
    TolvaneApplication app(argc, argv);
    TestErrorHandler test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorhandler.moc"
