/*
 * Feeds readProfile with files that are missing or malformed and checks that each TolvaneError
 * message starts with the expected text, with the file's full path filled in. Each row writes its
 * bytes to a file in a fresh temporary folder, except the missing-file row, which writes nothing.
 */
#include "connection/profile.h"
#include "settings/tolvaneerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Every error of reading a profile says which file it came from: the program reads
// profiles from the settings and from any folder of the connection dialog.
class TestProfileErrors final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorsNameTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // One line that decodes correctly, ended with CRLF; the rows build files by repeating it
        // and inserting bad lines.
        const QByteArray line = encodeProfileEntry("x").toLatin1() + "\r\n";
        QTest::newRow("missing file") << QByteArray() << "Cannot open profile %1: ";
        QTest::newRow("empty file") << QByteArray("") << "The profile %1 has fewer than 4 lines.";
        QTest::newRow("five lines") << line.repeated(5)
                                    << "The profile %1 has 5 lines; a profile has 4 or 6.";
        // The bad line is the second one: three characters cannot form whole hex pairs.
        QTest::newRow("odd line") << line + "ABC\r\n" + line.repeated(2)
                                  << "Line 2 of the profile %1 has an odd number of characters.";
        QTest::newRow("not hex")
            << line.repeated(3) + "NOTHEX\r\n"
            << "Line 4 of the profile %1 holds a character that is not a hexadecimal digit.";
        QTest::newRow("bad password line")
            << line.repeated(5) + "0G\r\n"
            << "Line 6 of the profile %1 holds a character that is not a hexadecimal digit.";
        // Ten megabytes of lines that would each decode: refused before any is read.
        QTest::newRow("10 MB of junk") << line.repeated(10 * 1024 * 1024 / line.size())
                                       << "The file %1 is not a connection profile: it has ";
        // The sixth line is the password; 600 characters go past the 255 the message states.
        QTest::newRow("absurd password") << line.repeated(5) + QByteArray(600, 'A') + "\r\n"
                                         << "Line 6 of the profile %1 holds more than 255 characters.";
    }
    void errorsNameTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("HOST - INST.txt"));
        // The tag picks out the missing case, because the missing and empty rows both carry an
        // empty QByteArray.
        if (QByteArray(QTest::currentDataTag()) != "missing file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            readProfile(path);
            QFAIL("the profile was read");
        } catch (const TolvaneError& e) {
            // Only the start of the message is compared, so a tail such as the system's reason for
            // a failed open may vary.
            QVERIFY2(e.message().startsWith(message.arg(path)), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileErrors)
#include "tst_profileerrors.moc"
