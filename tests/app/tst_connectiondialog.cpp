#include "app/connectiondialog.h"
#include "connection/profile.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

class TestConnectionDialog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
    }

    void serverToFileName_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("file");
        QTest::newRow("instance") << "HOST\\INSTANCE"
                                  << "HOST - INSTANCE";
        QTest::newRow("two backslashes") << "A\\B\\C"
                                         << "A - B\\C";
        QTest::newRow("plain host") << "HOST"
                                    << "HOST";
    }
    void serverToFileName()
    {
        QFETCH(QString, server);
        QFETCH(QString, file);
        QCOMPARE(ServerToFileName(server), file);
    }

    void startValuesAndAccessMethod()
    {
        auto* d = new ConnectionDialog;
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("SQL Server Connection"));
        QVERIFY(d->rbWindows->isChecked());
        QCOMPARE(d->edServer->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(d->edPort->text(), QStringLiteral("1433"));
        QVERIFY(!d->edUserName->isEnabled() && !d->edPassword->isEnabled());
        QCOMPARE(d->edPassword->echoMode(), QLineEdit::Password);
        QVERIFY(d->btnTryConnect->isDefault());

        d->rbServer->setChecked(true);
        QVERIFY(d->edUserName->isEnabled() && d->edPassword->isEnabled());
        QCOMPARE(QApplication::focusWidget(), d->edUserName);
        d->edUserName->setText("sa");
        d->edPassword->setText("secret");
        d->rbWindows->setChecked(true);
        QVERIFY(!d->edUserName->isEnabled() && !d->edPassword->isEnabled());
        QCOMPARE(d->edUserName->text(), QStringLiteral("sa"));
        QCOMPARE(QApplication::focusWidget(), d->edServer);
        d->close();
    }

    void saveProfiles_data()
    {
        QTest::addColumn<bool>("login");
        QTest::addColumn<int>("lines");
        QTest::newRow("windows") << false << 4;
        QTest::newRow("sql server") << true << 6;
    }
    void saveProfiles()
    {
        QFETCH(bool, login);
        QFETCH(int, lines);
        ConnectionDialog d;
        d.rbServer->setChecked(login);
        d.edUserName->setText("monitor");
        d.edPassword->setText("pw;}x");
        d.edServer->setText("HOST\\INST");
        d.edPort->setText("14330");
        d.edFileName->setText("prod");
        d.btnSaveConnection->click();
        const QString path = m_dir->filePath("prod.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("\r\n"), lines);
        const ConnectionProfile p = readProfile(path);
        QCOMPARE(p.authentication, login ? ConnectionProfile::Server : ConnectionProfile::Windows);
        QCOMPARE(p.server, QStringLiteral("HOST\\INST"));
        QCOMPARE(p.port, QStringLiteral("14330"));
        QCOMPARE(p.database, QStringLiteral("master"));
        QCOMPARE(p.password, login ? QStringLiteral("pw;}x") : QString());
    }

    void saveTwiceKeepsTheSecond()
    {
        ConnectionDialog d;
        d.edFileName->setText("twice");
        d.rbServer->setChecked(true);
        d.edUserName->setText("u");
        d.btnSaveConnection->click();
        d.rbWindows->setChecked(true);
        d.edServer->setText("OTHER");
        d.btnSaveConnection->click();
        const ConnectionProfile p = readProfile(m_dir->filePath("twice.txt"));
        QCOMPARE(p.authentication, ConnectionProfile::Windows);
        QCOMPARE(p.server, QStringLiteral("OTHER"));
        QVERIFY(!p.hasLogin);
    }

    void unchangedPromptNamesTheFile()
    {
        ConnectionDialog d;
        d.btnSaveConnection->click();
        QVERIFY(QFile::exists(m_dir->filePath("Enter the file name without path and file extension.txt")));
    }

    void unusableNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString prompt = QStringLiteral("Enter the file name without path and file extension");
        const QString noPath =
            QStringLiteral("A file name without folders, \"/\", \"\\\" or \"..\", please.");
        QTest::newRow("slash") << "../escape" << noPath;
        QTest::newRow("backslash") << "a\\b" << noPath;
        QTest::newRow("dots") << ".." << noPath;
        QTest::newRow("empty") << "" << prompt;
        QTest::newRow("blanks") << "   " << prompt;
        QTest::newRow("hidden") << ".prod" << prompt;
    }
    void unusableNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ConnectionDialog d;
        d.edFileName->setText(name);
        d.btnSaveConnection->click();
        QCOMPARE(d.lblSaveMessage->text(), message);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(!QFile::exists(m_dir->filePath("../escape.txt")));

        d.edFileName->setText("prod");
        d.btnSaveConnection->click();
        QVERIFY(d.lblSaveMessage->text().isEmpty());
        QVERIFY(QFile::exists(m_dir->filePath("prod.txt")));
    }

    void listShowsProfilesSortedAndDoubleClickConnects()
    {
        for (const char* name : {"b.txt", "a.txt", "notes.log"}) {
            QFile f(m_dir->filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QDir().mkdir(m_dir->filePath("Export"));
        ConnectionDialog d;
        QString connected;
        connect(&d, &ConnectionDialog::profileChosen, this, [&](const QString& path) { connected = path; });
        QCOMPARE(d.listedFolder(), m_dir->path());
        QAbstractItemModel* model = d.FileList->model();
        QTRY_COMPARE(model->rowCount(d.FileList->rootIndex()), 2);
        const QModelIndex root = d.FileList->rootIndex();
        QCOMPARE(model->index(0, 0, root).data().toString(), QStringLiteral("a.txt"));
        QCOMPARE(model->index(1, 0, root).data().toString(), QStringLiteral("b.txt"));
        Q_EMIT d.FileList->doubleClicked(model->index(1, 0, root));
        QCOMPARE(connected, m_dir->filePath("b.txt"));
        connected.clear();
        Q_EMIT d.FileList->doubleClicked(QModelIndex());
        QVERIFY(connected.isEmpty());
    }

    void tryConnectHandsOverTheFields()
    {
        ConnectionDialog d;
        ConnectionProfile seen;
        connect(&d, &ConnectionDialog::tryConnectRequested, this, [&](const ConnectionProfile& fields) {
            seen = fields;
            d.showBanner("Microsoft SQL Server 2014");
            d.suggestFileName();
        });
        d.mServerMessage->setPlainText("old");
        d.rbServer->setChecked(true);
        d.edUserName->setText("sa");
        d.edPassword->setText("x");
        d.edServer->setText("A\\B\\C");
        d.btnTryConnect->click();
        QCOMPARE(seen.authentication, ConnectionProfile::Server);
        QCOMPARE(seen.userName, QStringLiteral("sa"));
        QCOMPARE(d.mServerMessage->toPlainText(), QStringLiteral("Microsoft SQL Server 2014"));
        QCOMPARE(d.edFileName->text(), QStringLiteral("A - B\\C"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestConnectionDialog)
#include "tst_connectiondialog.moc"
