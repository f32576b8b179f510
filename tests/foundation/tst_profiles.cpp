/*
 * Tests the hexadecimal text encoding of single profile entries and the connection profile file
 * built from such lines. encodeProfileEntry and decodeProfileEntry are checked for round trips
 * over code points 0 to 255, fixed vectors, repeatable output and rejected input. writeProfile and
 * readProfile are then checked together through a temporary file: counting CRLF endings tells the
 * 4-, 6- and 7-line layouts apart, and the raw lines are decoded one by one the way a reader of
 * the 6-line format takes them. Each failure case expects a TolvaneError.
 */
#include "connection/profile.h"
#include "settings/tolvaneerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// QtTest runs each private slot as one test, and a slot with a matching _data slot runs once per
// row added there.
class TestProfiles final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripEveryCodePoint()
    {
        // 256 code points in entries of at most 255 characters.
        QString all;
        // Builds code points 0 to 255 in order, so the slices below reach both ends of the range
        // the encoder accepts.
        for (int c = 0; c < 256; ++c)
            all += QChar(char16_t(c));
        // The first 255, the last 255, a 7-character middle slice and an empty string; 255 is the
        // longest entry accepted, since 256 is refused in entriesTheFormatCannotHold.
        for (const QString& entry : {all.left(255), all.right(255), all.mid(100, 7), QString()}) {
            const QString line = encodeProfileEntry(entry);
            // Each character becomes two output characters, e.g. the 6-character entry master
            // gives the 12-character line in fixedVectors.
            QCOMPARE(line.size(), entry.size() * 2);
            QCOMPARE(decodeProfileEntry(line), entry);
            // Decoding also accepts lowercase digits, not only the uppercase the encoder writes.
            QCOMPARE(decodeProfileEntry(line.toLower()), entry);
        }
        // An empty entry gives an empty line rather than an error.
        QCOMPARE(encodeProfileEntry(QString()), QString());
    }

    // Fixed pairs pin the exact output, so any change to the encoding fails here before it can
    // break files already written.
    void fixedVectors_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("line");
        QTest::newRow("auWindows") << "auWindows"
                                   << "3B6E6A314301A1E931";
        QTest::newRow("master") << "master"
                                << "3707CFAE3771";
        QTest::newRow("one char") << "A"
                                  << "1B";
    }
    void fixedVectors()
    {
        QFETCH(QString, entry);
        QFETCH(QString, line);
        QCOMPARE(encodeProfileEntry(entry), line);
        QCOMPARE(decodeProfileEntry(line), entry);
    }

    void sameEntrySameLine()
    {
        QCOMPARE(encodeProfileEntry("127.0.0.1"), encodeProfileEntry("127.0.0.1"));
        // Entries of equal length give lines of equal length that still differ, so the output
        // depends on the characters and not only on the length.
        QCOMPARE(encodeProfileEntry("abc").size(), encodeProfileEntry("xyz").size());
        QVERIFY(encodeProfileEntry("abc") != encodeProfileEntry("xyz"));
    }

    void badEntriesAndLines_data()
    {
        QTest::addColumn<QString>("line");
        // Each row is a line the decoder must reject: an odd number of digits, non-hex characters,
        // or a blank between digits.
        QTest::newRow("odd length") << "ABC";
        QTest::newRow("not hex") << "ZZ";
        QTest::newRow("blank inside") << "A B0";
    }
    void badEntriesAndLines()
    {
        QFETCH(QString, line);
        QVERIFY_THROWS_EXCEPTION(TolvaneError, decodeProfileEntry(line));
    }

    void entriesTheFormatCannotHold()
    {
        // An entry of 256 characters and one with a code point above 255 (the euro sign) are both
        // refused at encode time.
        QVERIFY_THROWS_EXCEPTION(TolvaneError, encodeProfileEntry(QString(256, u'a')));
        QVERIFY_THROWS_EXCEPTION(TolvaneError, encodeProfileEntry(QStringLiteral("\u20ac")));
    }

    void writeAndReadProfiles_data()
    {
        QTest::addColumn<QString>("authentication");
        QTest::addColumn<ConnectionEncryption>("encryption");
        QTest::addColumn<bool>("trust");
        QTest::addColumn<int>("lines");
        const QString windows = ConnectionProfile::Windows;
        const QString server = ConnectionProfile::Server;
        constexpr auto optional = ConnectionEncryption::Optional;
        constexpr auto mandatory = ConnectionEncryption::Mandatory;
        // Optional writes the format every earlier reader knows, byte for byte.
        QTest::newRow("windows") << windows << optional << false << 4;
        QTest::newRow("server login") << server << optional << false << 6;
        // With Optional the trust flag is not stored, so the file stays at 6 lines and trust reads
        // back false.
        QTest::newRow("optional ignores trust") << server << optional << true << 6;
        // Mandatory adds a 7th line; a Windows profile then carries empty 5th and 6th lines,
        // so a reader of the 6-line format still finds what it knows where it knows it.
        QTest::newRow("windows, mandatory") << windows << mandatory << false << 7;
        QTest::newRow("server login, mandatory") << server << mandatory << false << 7;
        QTest::newRow("server login, mandatory, trusted") << server << mandatory << true << 7;
    }
    void writeAndReadProfiles()
    {
        QFETCH(QString, authentication);
        QFETCH(ConnectionEncryption, encryption);
        QFETCH(bool, trust);
        QFETCH(int, lines);
        const bool login = authentication == ConnectionProfile::Server;
        QTemporaryDir dir;
        const QString path = dir.filePath("HOST - INST.txt");
        ConnectionProfile p;
        p.authentication = authentication;
        p.server = "HOST\\INST";
        p.port = "1433";
        // The database set here is not stored; it reads back as master.
        p.database = "ignored";
        p.userName = "sa";
        p.password = "p;w}d";
        p.encryption = encryption;
        p.trustServerCertificate = trust;
        writeProfile(path, p);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Every line ends in CRLF, so counting them gives the layout: 4, 6 or 7.
        QCOMPARE(text.count("\r\n"), lines);
        // Neither the user name nor the server name appears as plain text, because every line is
        // encoded.
        QVERIFY(!text.contains("sa") && !text.contains("HOST"));
        // The written file must not be readable by group or others, nor writable by others.
        QCOMPARE(f.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        const ConnectionProfile back = readProfile(path);
        QCOMPARE(back.authentication, authentication);
        QCOMPARE(back.server, p.server);
        QCOMPARE(back.port, p.port);
        QCOMPARE(back.database, QStringLiteral("master"));
        // hasLogin follows the line count, so a 7-line Windows profile reports it even though its
        // 5th and 6th lines are empty.
        QCOMPARE(back.hasLogin, lines >= 6);
        QCOMPARE(back.userName, login ? p.userName : QString());
        QCOMPARE(back.password, login ? p.password : QString());
        QCOMPARE(back.encryption, encryption);
        // Trust survives the round trip only together with Mandatory encryption.
        QCOMPARE(back.trustServerCertificate, encryption == ConnectionEncryption::Mandatory && trust);

        // The lines as a reader of the 6-line format takes them.
        const QList<QByteArray> raw = text.split('\n');
        // trimmed() removes the CR left by splitting on LF; the first line holds the
        // authentication and the fourth the database.
        QCOMPARE(decodeProfileEntry(QString::fromLatin1(raw[0].trimmed())), authentication);
        QCOMPARE(decodeProfileEntry(QString::fromLatin1(raw[3].trimmed())), QStringLiteral("master"));
        if (lines > 4)
            QCOMPARE(decodeProfileEntry(QString::fromLatin1(raw[4].trimmed())),
                     login ? p.userName : QString());
    }

    void profileReadErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        // One valid encoded line with CRLF, repeated to build files whose line count no layout
        // uses.
        const QByteArray line = encodeProfileEntry("x").toLatin1() + "\r\n";
        QTest::newRow("three lines") << line.repeated(3);
        // Five lines falls between the 4- and 6-line layouts and is rejected.
        QTest::newRow("five lines") << line.repeated(5);
        QTest::newRow("non-hex line") << line.repeated(3) + "NOTHEX\r\n";
        // An encryption this version does not know is never taken for Optional.
        QTest::newRow("unknown encryption")
            << line.repeated(6) + encodeProfileEntry("enSometimes").toLatin1() + "\r\n";
        // An empty file is an error, not an empty profile.
        QTest::newRow("empty file") << QByteArray();
    }
    void profileReadErrors()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QVERIFY_THROWS_EXCEPTION(TolvaneError, readProfile(path));
    }

    void missingFileIsAnError()
    {
        // A path that cannot be opened throws rather than giving a default profile.
        QVERIFY_THROWS_EXCEPTION(TolvaneError, readProfile("/nonexistent/profile.txt"));
    }

    void emptyPasswordKeepsSixLines()
    {
        QTemporaryDir dir;
        // A server profile with an empty password must still come back equal, field for field,
        // after a write and a read.
        ConnectionProfile p{ConnectionProfile::Server, "h", "1433", "master", "u", "", true};
        writeProfile(dir.filePath("e.txt"), p);
        QCOMPARE(readProfile(dir.filePath("e.txt")), p);
    }
};

QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
