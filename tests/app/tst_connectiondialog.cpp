/*
 * Tests the connection dialog alone and inside a simulated application. It covers the starting
 * values and which fields are enabled, the encryption choice, fitting a small screen, saving
 * profiles and refusing unusable names, listing profiles, and handing the fields over on "&Try
 * Connect". It also covers closing the dialog after F9 and turning driver login errors into
 * sentences. Each test gets a fresh temporary folder as the program's home, where profiles are
 * saved and listed. Connect tests read their outcome from the connect sequence's failed and
 * connected signals.
 */
#include "app/connectiondialog.h"
#include "app/demoserver.h"
#include "app/mainwindow.h"
#include "connection/freetdsconfig.h"
#include "connection/profile.h"
#include "connection/serverconnection.h"
#include "connection/serverconnections.h"
#include "simapp.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class TestConnectionDialog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any test opens a connection.
    void initTestCase()
    {
        // As the program does before its threads start.
        QVERIFY(!FreeTdsConfig::install().isEmpty());
    }

    void init()
    {
        // A new folder for each test: TOLVANE_HOME points at it, and the save and list tests read
        // and write their profiles there.
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
    }

    // Only the first backslash becomes " - ": "A\B\C" gives "A - B\C", and a name without a
    // backslash is kept as it is.
    void profileFileNameOfServer_data()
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
    void profileFileNameOfServer()
    {
        QFETCH(QString, server);
        QFETCH(QString, file);
        QCOMPARE(serverToFileName(server), file);
    }

    void startValuesAndAccessMethod()
    {
        auto* d = new ConnectionDialog;
        d->show();
        // The dialog must be the active window, or the focus checks below would fail.
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("SQL Server Connection"));
        QVERIFY(d->findChild<QRadioButton*>("rbWindows")->isChecked());
        QCOMPARE(d->findChild<QLineEdit*>("edServer")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(d->findChild<QLineEdit*>("edPort")->text(), QStringLiteral("1433"));
        QVERIFY(!d->findChild<QLineEdit*>("edUserName")->isEnabled() &&
                !d->findChild<QLineEdit*>("edPassword")->isEnabled());
        QCOMPARE(d->findChild<QLineEdit*>("edPassword")->echoMode(), QLineEdit::Password);
        d->findChild<QLineEdit*>("edPassword")->setText(QStringLiteral("s3cr;t"));
        // A six-character password shows as six asterisks.
        QCOMPARE(d->findChild<QLineEdit*>("edPassword")->displayText(), QStringLiteral("******"));
        QVERIFY(d->findChild<QPushButton*>("btnTryConnect")->isDefault());

        // Server login enables both fields and moves the focus to the user name. Going back to
        // Windows disables them but keeps their text, and moves the focus to the server field.
        d->findChild<QRadioButton*>("rbServer")->setChecked(true);
        QVERIFY(d->findChild<QLineEdit*>("edUserName")->isEnabled() &&
                d->findChild<QLineEdit*>("edPassword")->isEnabled());
        QCOMPARE(QApplication::focusWidget(), d->findChild<QLineEdit*>("edUserName"));
        d->findChild<QLineEdit*>("edUserName")->setText("sa");
        d->findChild<QLineEdit*>("edPassword")->setText("secret");
        d->findChild<QRadioButton*>("rbWindows")->setChecked(true);
        QVERIFY(!d->findChild<QLineEdit*>("edUserName")->isEnabled() &&
                !d->findChild<QLineEdit*>("edPassword")->isEnabled());
        QCOMPARE(d->findChild<QLineEdit*>("edUserName")->text(), QStringLiteral("sa"));
        QCOMPARE(QApplication::focusWidget(), d->findChild<QLineEdit*>("edServer"));
        d->close();
    }

    // Encryption starts Optional, today's behaviour; "Trust server certificate" means
    // something only with Mandatory, and is handed over only then.
    void encryptionChoice()
    {
        ConnectionDialog d;
        QCOMPARE(d.findChild<QComboBox*>("cbEncryption")->currentText(), QStringLiteral("Optional"));
        QVERIFY(!d.findChild<QCheckBox*>("chkTrustServerCertificate")->isEnabled());
        QVERIFY(!d.findChild<QCheckBox*>("chkTrustServerCertificate")->isChecked());
        // fields() reports what a connect would use, here the default Optional.
        QCOMPARE(d.fields().encryption, ConnectionEncryption::Optional);

        d.findChild<QComboBox*>("cbEncryption")->setCurrentText(QStringLiteral("Mandatory"));
        QVERIFY(d.findChild<QCheckBox*>("chkTrustServerCertificate")->isEnabled());
        QCOMPARE(d.fields().encryption, ConnectionEncryption::Mandatory);
        QVERIFY(!d.fields().trustServerCertificate);
        d.findChild<QCheckBox*>("chkTrustServerCertificate")->setChecked(true);
        QVERIFY(d.fields().trustServerCertificate);

        d.findChild<QComboBox*>("cbEncryption")->setCurrentText(QStringLiteral("Optional"));
        QVERIFY(!d.findChild<QCheckBox*>("chkTrustServerCertificate")->isEnabled());
        // The disabled box keeps its check, yet fields() reports no trust while encryption is
        // Optional; the setting is handed over only with Mandatory.
        QVERIFY(d.findChild<QCheckBox*>("chkTrustServerCertificate")->isChecked());
        QCOMPARE(d.fields().encryption, ConnectionEncryption::Optional);
        QVERIFY(!d.fields().trustServerCertificate);
    }

    // On a screen lower than the dialog (the offscreen screen here is 800x600), the
    // dialog takes the screen's height and every control keeps its full height inside it.
    void dialogFitsTheScreen()
    {
        auto* d = new ConnectionDialog;
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // The available geometry of the offscreen screen, 800x600 here, is the height the dialog
        // must fit in.
        const QRect screen = d->screen()->availableGeometry();
        QVERIFY(d->frameGeometry().height() <= screen.height());
        const std::initializer_list<QWidget*> controls{d->findChild<QRadioButton*>("rbWindows"),
                                                       d->findChild<QRadioButton*>("rbServer"),
                                                       d->findChild<QLineEdit*>("edUserName"),
                                                       d->findChild<QLineEdit*>("edPassword"),
                                                       d->findChild<QLineEdit*>("edServer"),
                                                       d->findChild<QLineEdit*>("edPort"),
                                                       d->findChild<QComboBox*>("cbEncryption"),
                                                       d->findChild<QCheckBox*>("chkTrustServerCertificate"),
                                                       d->findChild<QPushButton*>("btnTryConnect"),
                                                       d->findChild<QLineEdit*>("edFileName"),
                                                       d->findChild<QPushButton*>("btnSaveConnection"),
                                                       d->findChild<QPlainTextEdit*>("mServerMessage"),
                                                       d->findChild<QTreeView*>("FolderTree"),
                                                       d->findChild<QListView*>("FileList")};
        for (QWidget* w : controls) {
            // Maps each control into dialog coordinates, so the check covers controls nested
            // inside other widgets.
            const QRect inDialog(w->mapTo(d, QPoint(0, 0)), w->size());
            QVERIFY2(d->rect().contains(inDialog), w->metaObject()->className());
            // The least height allowed is the control's explicit minimum height when it has one,
            // else the height of its minimum size hint.
            const int least = w->minimumHeight() > 0 ? w->minimumHeight() : w->minimumSizeHint().height();
            QVERIFY2(w->height() >= least, w->metaObject()->className());
        }
        d->close();
    }

    void saveProfiles_data()
    {
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<bool>("trust");
        // The expected line counts are 4 for Windows and 6 for server login while encryption is
        // Optional, and 7 for either kind with Mandatory.
        QTest::addColumn<int>("lines");
        QTest::newRow("windows") << false << "Optional" << false << 4;
        QTest::newRow("sql server") << true << "Optional" << false << 6;
        QTest::newRow("windows, mandatory") << false << "Mandatory" << false << 7;
        QTest::newRow("sql server, mandatory, trusted") << true << "Mandatory" << true << 7;
    }
    void saveProfiles()
    {
        QFETCH(bool, login);
        QFETCH(QString, encryption);
        QFETCH(bool, trust);
        QFETCH(int, lines);
        ConnectionDialog d;
        d.findChild<QRadioButton*>("rbServer")->setChecked(login);
        d.findChild<QComboBox*>("cbEncryption")->setCurrentText(encryption);
        d.findChild<QCheckBox*>("chkTrustServerCertificate")->setChecked(trust);
        d.findChild<QLineEdit*>("edUserName")->setText("monitor");
        d.findChild<QLineEdit*>("edPassword")->setText("pw;}x");
        d.findChild<QLineEdit*>("edServer")->setText("HOST\\INST");
        d.findChild<QLineEdit*>("edPort")->setText("14330");
        d.findChild<QLineEdit*>("edFileName")->setText("prod");
        // The profile is saved as prod.txt in the home folder that init set up.
        d.findChild<QPushButton*>("btnSaveConnection")->click();
        const QString path = m_dir->filePath("prod.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Counts CRLF-terminated lines to check the profile's layout for each row.
        QCOMPARE(f.readAll().count("\r\n"), lines);
        const ConnectionProfile p = readProfile(path);
        QCOMPARE(p.authentication, login ? ConnectionProfile::Server : ConnectionProfile::Windows);
        QCOMPARE(p.server, QStringLiteral("HOST\\INST"));
        QCOMPARE(p.port, QStringLiteral("14330"));
        // The database is never typed, yet the profile holds master.
        QCOMPARE(p.database, QStringLiteral("master"));
        // The password is saved only with a server login.
        QCOMPARE(p.password, login ? QStringLiteral("pw;}x") : QString());
        QCOMPARE(p.encryption, encryption == u"Mandatory" ? ConnectionEncryption::Mandatory
                                                          : ConnectionEncryption::Optional);
        QCOMPARE(p.trustServerCertificate, trust);
    }

    void saveTwiceKeepsTheSecond()
    {
        ConnectionDialog d;
        d.findChild<QLineEdit*>("edFileName")->setText("twice");
        d.findChild<QRadioButton*>("rbServer")->setChecked(true);
        d.findChild<QLineEdit*>("edUserName")->setText("u");
        // The first save has a server login with user "u"; the second, to the same name, must
        // replace it completely.
        d.findChild<QPushButton*>("btnSaveConnection")->click();
        d.findChild<QRadioButton*>("rbWindows")->setChecked(true);
        d.findChild<QLineEdit*>("edServer")->setText("OTHER");
        d.findChild<QPushButton*>("btnSaveConnection")->click();
        const ConnectionProfile p = readProfile(m_dir->filePath("twice.txt"));
        QCOMPARE(p.authentication, ConnectionProfile::Windows);
        QCOMPARE(p.server, QStringLiteral("OTHER"));
        // The overwritten profile keeps nothing of the first login.
        QVERIFY(!p.hasLogin);
    }

    void unchangedPromptNamesTheFile()
    {
        ConnectionDialog d;
        // With the file name field untouched, the prompt text itself becomes the file name.
        d.findChild<QPushButton*>("btnSaveConnection")->click();
        QVERIFY(QFile::exists(m_dir->filePath("Enter the file name without path and file extension.txt")));
    }

    void unusableNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString prompt = QStringLiteral("Enter the file name without path and file extension");
        const QString noPath =
            QStringLiteral("A file name without folders, \"/\", \"\\\" or \"..\", please.");
        // Names with "/", "\" or ".." get the no-path message; empty names, names of blanks only
        // and names starting with a dot get the prompt back.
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
        d.findChild<QLineEdit*>("edFileName")->setText(name);
        d.findChild<QPushButton*>("btnSaveConnection")->click();
        QCOMPARE(d.findChild<QLabel*>("lblSaveMessage")->text(), message);
        // A refused name writes no file, hidden files included, and nothing appears in the parent
        // folder.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(!QFile::exists(m_dir->filePath("../escape.txt")));

        // A valid name afterwards clears the message and saves.
        d.findChild<QLineEdit*>("edFileName")->setText("prod");
        d.findChild<QPushButton*>("btnSaveConnection")->click();
        QVERIFY(d.findChild<QLabel*>("lblSaveMessage")->text().isEmpty());
        QVERIFY(QFile::exists(m_dir->filePath("prod.txt")));
    }

    void listShowsProfilesSortedAndDoubleClickConnects()
    {
        // Two profiles, a .log file and an Export folder: only the two .txt files are listed,
        // sorted by name.
        for (const char* name : {"b.txt", "a.txt", "notes.log"}) {
            QFile f(m_dir->filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QDir().mkdir(m_dir->filePath("Export"));
        ConnectionDialog d;
        QString connected;
        connect(&d, &ConnectionDialog::profileChosen, this, [&](const QString& path) { connected = path; });
        // With no folder chosen, the dialog lists the home folder.
        QCOMPARE(d.listedFolder(), m_dir->path());
        QAbstractItemModel* model = d.findChild<QListView*>("FileList")->model();
        QTRY_COMPARE(model->rowCount(d.findChild<QListView*>("FileList")->rootIndex()), 2);
        const QModelIndex root = d.findChild<QListView*>("FileList")->rootIndex();
        QCOMPARE(model->index(0, 0, root).data().toString(), QStringLiteral("a.txt"));
        QCOMPARE(model->index(1, 0, root).data().toString(), QStringLiteral("b.txt"));
        // A double-click on a row emits profileChosen with the profile's full path.
        Q_EMIT d.findChild<QListView*>("FileList")->doubleClicked(model->index(1, 0, root));
        QCOMPARE(connected, m_dir->filePath("b.txt"));
        connected.clear();
        // An invalid index emits nothing.
        Q_EMIT d.findChild<QListView*>("FileList")->doubleClicked(QModelIndex());
        QVERIFY(connected.isEmpty());
    }

    void tryConnectHandsOverTheFields()
    {
        ConnectionDialog d;
        ConnectionProfile seen;
        // The handler runs inside click(), so seen is filled as soon as the click returns; it
        // plays the connect sequence by showing a banner and suggesting a file name.
        connect(&d, &ConnectionDialog::tryConnectRequested, this, [&](const ConnectionProfile& fields) {
            seen = fields;
            d.showBanner("Microsoft SQL Server 2014");
            d.suggestFileName();
        });
        // The old memo text must be replaced by the banner.
        d.findChild<QPlainTextEdit*>("mServerMessage")->setPlainText("old");
        d.findChild<QRadioButton*>("rbServer")->setChecked(true);
        d.findChild<QLineEdit*>("edUserName")->setText("sa");
        d.findChild<QLineEdit*>("edPassword")->setText("x");
        d.findChild<QLineEdit*>("edServer")->setText("A\\B\\C");
        d.findChild<QPushButton*>("btnTryConnect")->click();
        QCOMPARE(seen.authentication, ConnectionProfile::Server);
        QCOMPARE(seen.userName, QStringLiteral("sa"));
        QCOMPARE(d.findChild<QPlainTextEdit*>("mServerMessage")->toPlainText(),
                 QStringLiteral("Microsoft SQL Server 2014"));
        // suggestFileName applies the same mapping as serverToFileName to the server field.
        QCOMPARE(d.findChild<QLineEdit*>("edFileName")->text(), QStringLiteral("A - B\\C"));
    }

    // Opened with F9, the dialog closes for good with "&Close window", also after keys
    // were typed in it: the key that opened it does not reach the window a second time.
    void f9TypeCloseLeavesTheDialogClosed()
    {
        // Only the application is started; no server is needed to open and close the dialog.
        SimApp sim(SimApp::Answers::Script);
        QVERIFY(sim.startApp());
        MainWindow* main = sim.app().mainWindow();
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // Counts every request to open the dialog, so a second opening would show.
        QSignalSpy opened(main, &MainWindow::connectDialogRequested);
        // The user: once the dialog is up and active, types into it and closes it with its
        // "&Close window" mnemonic.
        QList<QPointer<ConnectionDialog>> shown;
        // Every 20 ms the timer looks for an active modal connection dialog it has not handled
        // yet, types into its server field and presses Alt+C.
        QTimer user;
        user.setInterval(20);
        connect(&user, &QTimer::timeout, this, [&shown] {
            auto* dialog = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
            // A dialog that is not yet active is left for a later turn, and one already handled is
            // skipped, so each dialog is typed into once.
            if (!dialog || !dialog->isActiveWindow() || shown.contains(dialog))
                return;
            shown.append(dialog);
            dialog->findChild<QLineEdit*>("edServer")->setFocus();
            QTest::keyClicks(dialog->findChild<QLineEdit*>("edServer"), QStringLiteral("sql01"));
            QTest::keyClick(dialog, Qt::Key_C, Qt::AltModifier);
        });
        user.start();
        // Pressing and releasing separately sends both key events to the main window, as a real
        // key does.
        QTest::keyPress(main, Qt::Key_F9);
        QTest::keyRelease(main, Qt::Key_F9);
        QTRY_COMPARE(shown.size(), 1);
        // A QPointer turns null when its dialog is deleted, so this waits until the dialog is
        // destroyed, not only hidden.
        QTRY_VERIFY(!shown.first());
        // A key that reached the window again would open the dialog from the events now
        // queued; a few of the user's turns (20 ms each) let it show.
        QTest::qWait(60);
        user.stop();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The driver's words for a failed login become a sentence a user can act on, one for
    // each cause, followed by the driver's own text.
    void loginFailuresReadDifferently_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("sentence");
        // Each driver text matches exactly one cause, and each cause gets its own sentence naming
        // the server and port passed in.
        QTest::newRow("nothing listening") << "[FreeTDS][SQL Server]Unable to connect to data source "
                                              "[FreeTDS][SQL Server]Unable to connect: "
                                              "Adaptive Server is unavailable or does not exist"
                                           << "Nothing answered at db01, port 1433: no SQL Server listens "
                                              "there, the name or the port is wrong, "
                                              "or a firewall is in the way.";
        QTest::newRow("login refused") << "[FreeTDS][SQL Server]Unable to connect to data source "
                                          "[FreeTDS][SQL Server]Login failed for user "
                                          "'monitor'."
                                       << "The server at db01, port 1433 refused the login: check the user "
                                          "name and password, and that the "
                                          "server accepts this kind of login.";
        QTest::newRow("no answer")
            << "[FreeTDS][SQL Server]Timeout expired [FreeTDS][SQL Server]Unable to connect to data source"
            << "The server at db01, port 1433 did not answer the login within 15 seconds: it may be busy, or "
               "something between here and there holds the connection.";
        // A text matching no cause gets an empty sentence, and the driver's text must come back
        // unchanged.
        QTest::newRow("anything else") << "[FreeTDS][SQL Server]Some other trouble"
                                       << "";
    }
    void loginFailuresReadDifferently()
    {
        QFETCH(QString, driver);
        QFETCH(QString, sentence);
        const QString text = describeLoginFailure(driver, QStringLiteral("db01"), QStringLiteral("1433"));
        if (sentence.isEmpty())
            QCOMPARE(text, driver);
        else
            QCOMPARE(text, sentence + QStringLiteral(" The driver said: ") + driver);
    }

    // A failed "&Try Connect" against the simulated server: the dialog's memo shows the whole
    // message in red, the status bar's tooltip too, and the panels no longer name the old
    // server.
    void failedTryConnectIsShownWhole_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("start");
        QTest::newRow("nothing listening") << false << "Nothing answered at 127.0.0.1, port ";
        QTest::newRow("login refused") << true << "The server at 127.0.0.1, port ";
    }
    void failedTryConnectIsShownWhole()
    {
        QFETCH(bool, listening);
        QFETCH(QString, start);
        SimApp sim(SimApp::Answers::Script);
        // The server accepts only the password "right", and the dialog sends "wrong", so a
        // listening server refuses the login.
        sim.server().requireLogin(QStringLiteral("monitor"), QStringLiteral("right"));
        quint16 port = 0;
        if (listening) {
            QVERIFY(sim.startServer());
            port = sim.server().port();
        } else {
            // The probe is destroyed at the end of this block, leaving a port that nothing answers
            // on for the "nothing listening" row.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QVERIFY(sim.startApp());
        AppWiring& app = sim.app();
        MainWindow* main = app.mainWindow();
        // Old server details are shown first so that the failure can be seen to clear them.
        main->showServerDetails(QStringLiteral("OLD\\SERVER"),
                                QStringLiteral("Microsoft SQL Server 12.00.5000"));
        ConnectionDialog* dialog = app.showConnectionDialog();
        dialog->findChild<QRadioButton*>("rbServer")->setChecked(true);
        dialog->findChild<QLineEdit*>("edUserName")->setText(QStringLiteral("monitor"));
        dialog->findChild<QLineEdit*>("edPassword")->setText(QStringLiteral("wrong"));
        dialog->findChild<QLineEdit*>("edPort")->setText(QString::number(port));
        QSignalSpy failed(app.connectSequence(), &ConnectSequence::failed);
        dialog->findChild<QPushButton*>("btnTryConnect")->click();
        QVERIFY(failed.wait(30000));
        const QString message = failed.first().first().toString();
        // The message opens with the cause's sentence, naming the port used, and then carries the
        // driver's own text.
        QVERIFY2(message.startsWith(start + QString::number(port)), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("[FreeTDS]")));
        // The typed password never appears in the message.
        QVERIFY(!message.contains(QStringLiteral("wrong")));
        QCOMPARE(dialog->findChild<QPlainTextEdit*>("mServerMessage")->toPlainText(), message);
        QVERIFY(dialog->showsFailure());
        QCOMPARE(main->panelText(2), QStringLiteral("ERROR: ") + message);
        QCOMPARE(main->findChild<QLabel*>("StatusPanel2")->toolTip(), QStringLiteral("ERROR: ") + message);
        // After the failure the panels show no server: "Not Connected", an empty second panel and
        // a bare window title.
        QCOMPARE(main->panelText(0), QStringLiteral("Not Connected"));
        QCOMPARE(main->panelText(1), QString());
        QCOMPARE(main->windowTitle(), QStringLiteral("Tolvane"));
        dialog->close();
    }

    // "&Try Connect" with Mandatory encryption, against a server that offers TLS, one
    // without it, and one whose certificate this computer does not trust.
    void encryptedTryConnect_data()
    {
        QTest::addColumn<SimEncryption>("offered");
        QTest::addColumn<bool>("trust");
        QTest::addColumn<QString>("failure");
        // Only the first row connects; the other two must fail with the reason given.
        QTest::newRow("trusted certificate") << SimEncryption::Offered << true << "";
        QTest::newRow("server without TLS") << SimEncryption::NotSupported << true
                                            << "does not offer encryption, and this connection's "
                                               "encryption is Mandatory";
        QTest::newRow("untrusted certificate")
            << SimEncryption::Offered << false << "offers encryption, but its certificate is not trusted";
    }
    void encryptedTryConnect()
    {
        QFETCH(SimEncryption, offered);
        QFETCH(bool, trust);
        QFETCH(QString, failure);
        SimApp sim;
        SimServer& server = sim.server();
        // Sets whether the simulated server offers TLS; the login must then match the credentials
        // below.
        server.setEncryption(offered);
        server.requireLogin(QStringLiteral("monitor"), QStringLiteral("right"));
        QVERIFY(sim.startServer());
        QVERIFY(sim.startApp());
        AppWiring& app = sim.app();
        ConnectionDialog* dialog = app.showConnectionDialog();
        dialog->findChild<QRadioButton*>("rbServer")->setChecked(true);
        dialog->findChild<QLineEdit*>("edUserName")->setText(QStringLiteral("monitor"));
        dialog->findChild<QLineEdit*>("edPassword")->setText(QStringLiteral("right"));
        dialog->findChild<QLineEdit*>("edPort")->setText(QString::number(server.port()));
        dialog->findChild<QComboBox*>("cbEncryption")->setCurrentText(QStringLiteral("Mandatory"));
        dialog->findChild<QCheckBox*>("chkTrustServerCertificate")->setChecked(trust);
        QSignalSpy failed(app.connectSequence(), &ConnectSequence::failed);
        QSignalSpy connected(app.connectSequence(), &ConnectSequence::connected);
        dialog->findChild<QPushButton*>("btnTryConnect")->click();
        // An empty failure text means the row expects the connect to succeed.
        if (failure.isEmpty()) {
            QVERIFY2(connected.wait(30000),
                     failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
            QVERIFY(!dialog->showsFailure());
            QVERIFY(!server.logins().isEmpty());
            for (const SimLogin& login : server.logins())
                QCOMPARE(login.encryption, SimWireEncryption::Full);
        } else {
            QVERIFY(failed.wait(30000));
            const QString message = failed.first().first().toString();
            QVERIFY2(message.contains(failure), qPrintable(message));
            QVERIFY(dialog->showsFailure());
            QCOMPARE(dialog->findChild<QPlainTextEdit*>("mServerMessage")->toPlainText(), message);
            // The connect is refused before any login reaches the server.
            QVERIFY(server.logins().isEmpty());
        }
        dialog->close();
    }

    // The demo's simulated server offers no TLS: the demo connects in clear, and a
    // Mandatory connection to it is refused for that reason.
    void demoStaysInClear()
    {
        DemoServer demo;
        demo.start();
        ConnectionProfile p;
        p.authentication = ConnectionProfile::Server;
        p.server = demo.host();
        p.port = QString::number(demo.port());
        p.userName = DemoServer::UserName;
        p.password = demo.password();
        const QString path = m_dir->filePath(QStringLiteral("demo.txt"));
        writeProfile(path, p);
        ServerConnections clear;
        // An empty string from connectWithProfile means the connect succeeded, here without
        // encryption.
        QCOMPARE(WorkerWait::connectWithProfile(clear, path), QString());

        // The same profile is rewritten with Mandatory encryption and a trusted certificate; the
        // demo server still refuses because it offers no encryption.
        p.encryption = ConnectionEncryption::Mandatory;
        p.trustServerCertificate = true;
        writeProfile(path, p);
        ServerConnections encrypted;
        const QString error = WorkerWait::connectWithProfile(encrypted, path);
        QVERIFY2(error.contains(QStringLiteral("does not offer encryption")), qPrintable(error));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestConnectionDialog)
#include "tst_connectiondialog.moc"
