/*
 * Exercises the simulated server's wire helpers one at a time, with no server or socket involved.
 * The packet tests push a payload through tds::packetize and back through a MessageAssembler fed
 * in 333-byte slices. The decimal tests turn text into a 16-byte magnitude plus sign at a given
 * scale and back again. The remaining slots check password unscrambling, reading parameter names
 * from a declaration list, and Windows-1252 conversion. The slots share no state.
 */
#include "simserver/loginparser.h"
#include "simserver/rpcparser.h"
#include "simserver/tdspacket.h"
#include "simserver/tdsvalues.h"

#include <QTest>

// The wire pieces of the simulated server on their own: packets, decimals, passwords.
class TestTdsWire final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packetsSplitAndReassemble_data();
    void packetsSplitAndReassemble();
    void malformedHeaderIsRejected();
    void decimalRoundTrips_data();
    void decimalRoundTrips();
    void decimalOverflowIsRejected();
    void passwordIsUnscrambled();
    void declaredNamesIgnoreCommasInTypes();
    void cp1252KeepsItsHighCharacters();
};

// The rows imply PacketHeaderSize is 8, leaving packetSize minus 8 payload bytes per packet. So
// 4088 bytes fill one 4096-byte packet and 4089 spill into a second. 10000 bytes at 512 need
// ceil(10000 / 504) = 20 packets. An empty payload still produces one packet.
void TestTdsWire::packetsSplitAndReassemble_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("packetSize");
    QTest::addColumn<int>("packets");

    QTest::newRow("empty") << 0 << 4096 << 1;
    QTest::newRow("fits") << 4088 << 4096 << 1;
    QTest::newRow("one over") << 4089 << 4096 << 2;
    QTest::newRow("small packets") << 10000 << 512 << 20;
}

void TestTdsWire::packetsSplitAndReassemble()
{
    QFETCH(int, payloadSize);
    QFETCH(int, packetSize);
    QFETCH(int, packets);

    QByteArray payload(payloadSize, Qt::Uninitialized);
    // Cycling through 251 values keeps the pattern out of step with the power-of-two packet sizes,
    // so a dropped or repeated slice changes the compared bytes.
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = char(i % 251);
    const QByteArray wire = tds::packetize(tds::PacketType::TabularResult, payload, packetSize, 51);
    // Each packet adds exactly one header, so the wire length alone checks the packet count.
    QCOMPARE(wire.size(), payloadSize + packets * tds::PacketHeaderSize);

    // Fed in odd slices, as a socket delivers it.
    tds::MessageAssembler assembler;
    for (qsizetype at = 0; at < wire.size(); at += 333)
        QVERIFY(assembler.feed(wire.mid(at, 333)));
    QVERIFY(assembler.hasMessage());
    const tds::Message message = assembler.takeMessage();
    QCOMPARE(message.type, quint8(tds::PacketType::TabularResult));
    QCOMPARE(message.payload, payload);
    // takeMessage removes the message, so nothing stays pending once the last packet is consumed.
    QVERIFY(!assembler.hasMessage());
}

void TestTdsWire::malformedHeaderIsRejected()
{
    tds::MessageAssembler assembler;
    // feed reports this eight-byte header as unacceptable by returning false.
    QVERIFY(!assembler.feed(QByteArray("\x01\x01\x00\x03\x00\x00\x01\x00", 8)));
}

// "-0.00" loses its sign, and "12.5" is padded to the scale. "1.2345" rounds half up to 1.235 at
// scale 3. ".5" gains a leading zero. Thirty-eight nines is the widest value in the rows.
void TestTdsWire::decimalRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << "0" << 0 << "0";
    QTest::newRow("negative zero") << "-0.00" << 2 << "0.00";
    QTest::newRow("padded") << "12.5" << 3 << "12.500";
    QTest::newRow("rounded") << "1.2345" << 3 << "1.235";
    QTest::newRow("negative") << "-98765.4321" << 4 << "-98765.4321";
    QTest::newRow("fraction only") << ".5" << 1 << "0.5";
    QTest::newRow("38 digits") << "99999999999999999999999999999999999999" << 0
                               << "99999999999999999999999999999999999999";
}

void TestTdsWire::decimalRoundTrips()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(QString, expected);

    QByteArray magnitude;
    bool negative = false;
    QVERIFY(tds::decimalToMagnitude(text, scale, magnitude, negative));
    // The magnitude is 16 bytes in every row, even for zero.
    QCOMPARE(magnitude.size(), 16);
    QCOMPARE(tds::magnitudeToDecimal(magnitude, negative, scale), expected);
}

void TestTdsWire::decimalOverflowIsRejected()
{
    QByteArray magnitude;
    bool negative = false;
    // A 1 followed by 39 zeros is 40 digits, beyond the 38-digit row that passes. A non-digit is
    // refused as well.
    QVERIFY(!tds::decimalToMagnitude(QStringLiteral("1") + QString(39, u'0'), 0, magnitude, negative));
    QVERIFY(!tds::decimalToMagnitude(QStringLiteral("12a"), 0, magnitude, negative));
}

void TestTdsWire::passwordIsUnscrambled()
{
    // Each byte of the UTF-16 text: nibbles swapped, then XOR 0xA5.
    const QString password = QStringLiteral("p;w}dé");
    QByteArray scrambled = tds::toUtf16Le(password);
    for (char& b : scrambled) {
        const quint8 v = quint8(b);
        // Swapping the nibbles comes before the XOR, so the unscrambler has to undo them in the
        // opposite order.
        b = char(quint8((v << 4) | (v >> 4)) ^ 0xA5);
    }
    QCOMPARE(tds::unscramblePassword(scrambled), password);
}

void TestTdsWire::declaredNamesIgnoreCommasInTypes()
{
    // The comma inside decimal(9,2) must not split a parameter. A missing space after a comma and
    // a trailing OUTPUT keyword are tolerated.
    QCOMPARE(
        tds::declaredParameterNames(QStringLiteral("@P1 int, @P2 decimal(9,2),@P3 nvarchar(max) OUTPUT")),
        QStringList({"@P1", "@P2", "@P3"}));
    // A null declaration gives an empty list, not one empty name.
    QCOMPARE(tds::declaredParameterNames(QString()), QStringList());
}

void TestTdsWire::cp1252KeepsItsHighCharacters()
{
    const QString text = QStringLiteral("€ Š ™ é ÿ");
    QCOMPARE(tds::fromCp1252(tds::toCp1252(text)), text);
    // A character with no Windows-1252 byte becomes a single '?'.
    QCOMPARE(tds::toCp1252(QStringLiteral("中")), QByteArray("?"));
}

QTEST_GUILESS_MAIN(TestTdsWire)
#include "tst_tdswire.moc"
