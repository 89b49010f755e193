// The Telnet and COM port codec: data escaping, the client's commands, the decoder split at any
// byte, the option policy, what ser2net sends, and hostile streams.

#include "platform/telnetcodec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Telnet;
using Side = Negotiator::Side;

namespace {

// Bytes written as hex pairs, spaces allowed: x("ff fb 00").
QByteArray x(const char *hex)
{
    // QByteArray::fromHex skips the spaces, so rows can be written the way hex() prints them.
    return QByteArray::fromHex(hex);
}

// Builds the long floods and busy streams of the last two tests; for example x("ff f1") repeated
// 500000 times is 1,000,000 bytes of NOPs.
QByteArray repeated(const QByteArray &piece, qsizetype times)
{
    return piece.repeated(times);
}

// toHex(' ') puts one space between lower-case pairs, the same layout x() reads, so a failed
// QCOMPARE prints both sides as readable bytes.
QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

// Values 0x00 to 0xFF in ascending order, 256 bytes, with 0xFF as the last byte; the escaped form
// is therefore one byte longer, ending in ff ff.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

// decodeAll calls this only for Negotiation items, whose code is one of the four verbs; any other
// value prints as "?".
QString verbName(quint8 verb)
{
    switch (verb) {
    case WILL: return QStringLiteral("WILL");
    case WONT: return QStringLiteral("WONT");
    case DO: return QStringLiteral("DO");
    case DONT: return QStringLiteral("DONT");
    }
    return QStringLiteral("?");
}

// What a decoder makes of `pieces` fed one after the other, as text: adjacent data joined
// (a split may cut a run of data in two), then "WILL:0", "sb44:6b 00", "cmd:241", "failed".
QString decodeAll(const QList<QByteArray> &pieces)
{
    // A fresh decoder for each call, so state left over from one row or split cannot leak into the
    // next.
    Decoder decoder;
    QStringList parts;
    QByteArray data;
    // Data items are gathered and printed only when a non-data item or the end arrives, so a run
    // cut in two by a split reads the same as one unsplit run.
    const auto flush = [&] {
        if (!data.isEmpty())
            parts << QStringLiteral("data:") + hex(data);
        data.clear();
    };
    for (const QByteArray &piece : pieces) {
        qsizetype pos = 0;
        while (pos < piece.size()) {
            Decoder::Item item;
            // The decoder is handed only the unread tail of the current piece; any state it keeps
            // between calls is what lets a sequence cut across two pieces come out whole.
            const qsizetype used = decoder.next(QByteArrayView(piece).sliced(pos), item);
            // A call that consumes nothing ends this piece. Without the break the loop would spin
            // forever; the rest of the piece is not offered again.
            if (used == 0)
                break;
            pos += used;
            switch (item.kind) {
            case Decoder::Item::Data:
                data.append(item.bytes);
                break;
            case Decoder::Item::Negotiation:
                flush();
                parts << verbName(item.code) + u':' + QString::number(item.option);
                break;
            case Decoder::Item::Subnegotiation:
                flush();
                parts << QStringLiteral("sb%1:%2").arg(item.option).arg(hex(item.bytes));
                break;
            case Decoder::Item::Command:
                flush();
                parts << QStringLiteral("cmd:%1").arg(item.code);
                break;
            // Bytes consumed without a finished item leave no trace in the text.
            case Decoder::Item::Nothing:
                break;
            }
        }
    }
    flush();
    // "failed" is added after the final flush, so data decoded before the failure appears ahead of
    // it, as in "data:41 failed".
    if (decoder.failed())
        parts << QStringLiteral("failed");
    return parts.join(u' ');
}

// Turns events into one line of text for comparison; a Reply shows the command number and its
// value, for example "reply1:115200".
QString eventsText(const QList<Client::Event> &events)
{
    QStringList parts;
    for (const Client::Event &e : events) {
        switch (e.kind) {
        case Client::Event::ComPortAccepted: parts << QStringLiteral("accepted"); break;
        case Client::Event::ComPortRefused: parts << QStringLiteral("refused"); break;
        case Client::Event::ModemState: parts << QStringLiteral("modem:%1").arg(e.value); break;
        case Client::Event::LineState: parts << QStringLiteral("line:%1").arg(e.value); break;
        case Client::Event::Reply: parts << QStringLiteral("reply%1:%2").arg(e.command).arg(e.value); break;
        case Client::Event::FlowSuspended: parts << QStringLiteral("suspend"); break;
        case Client::Event::FlowResumed: parts << QStringLiteral("resume"); break;
        }
    }
    return parts.join(u' ');
}

// The options a client has on, "local:0,3,44 remote:0,3".
QString enabledText(const Client &client)
{
    // Tests all 256 option numbers on both sides; an empty side prints nothing after its colon, as
    // in "local: remote:".
    QStringList local, remote;
    for (int option = 0; option < 256; ++option) {
        if (client.enabled(Side::Local, quint8(option)))
            local << QString::number(option);
        if (client.enabled(Side::Remote, quint8(option)))
            remote << QString::number(option);
    }
    return QStringLiteral("local:") + local.join(u',') + QStringLiteral(" remote:") + remote.join(u',');
}

// Everything a client gave for a stream fed in pieces, joined.
struct Collected
{
    // All data bytes from every piece, in arrival order.
    QByteArray data;
    // All bytes the client wanted sent back, joined across pieces.
    QByteArray answer;
    QList<Client::Event> events;
};

// Feeds the pieces in order to the same client and joins its outputs, so state carries across the
// pieces as it would across socket reads.
Collected receiveAll(Client &client, const QList<QByteArray> &pieces)
{
    Collected all;
    for (const QByteArray &piece : pieces) {
        const Client::Received r = client.receive(piece);
        all.data += r.data;
        all.answer += r.answer;
        all.events += r.events;
    }
    return all;
}

// Cuts a stream into pieces of `size` bytes with a shorter last piece; 2500 bytes in pieces of
// 1000 give 1000, 1000 and 500, and an empty stream gives no pieces.
QList<QByteArray> chunks(const QByteArray &stream, qsizetype size)
{
    QList<QByteArray> pieces;
    for (qsizetype pos = 0; pos < stream.size(); pos += size)
        pieces << stream.mid(pos, size);
    return pieces;
}

// What ser2net 4.3 (Debian 12) sends at once to a client of `accepter: telnet(rfc2217),tcp,...`:
// WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT-OPTION.
const QByteArray ser2netGreeting = x("ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c");
// What it sends after the client's WILL SGA and WILL COM-PORT-OPTION: DO SGA once more (it
// acknowledges an answer), and the modem lines of a device that has none.
const QByteArray ser2netAfterAnswers = x("ff fd 03 ff fa 2c 6b 00 ff f0");

} // namespace

// Each test that has a _data slot runs once per row added there, with that row's columns read by
// QFETCH.
class tst_TelnetCodec : public QObject
{
    Q_OBJECT

private slots:
    void escape_data();
    void escape();
    void dataRoundTrip_data();
    void dataRoundTrip();
    void negotiationBytes_data();
    void negotiationBytes();
    void subnegotiationBytes_data();
    void subnegotiationBytes();
    void comPortCommands_data();
    void comPortCommands();
    void lineSettings_data();
    void lineSettings();
    void lineSettingsRefused_data();
    void lineSettingsRefused();
    void lineCommandsInOrder();
    void decoder_data();
    void decoder();
    void decoderSplitAtEveryByte_data();
    void decoderSplitAtEveryByte();
    void clientSplitAtEveryByte();
    void serverRequests_data();
    void serverRequests();
    void answersToOwnRequests_data();
    void answersToOwnRequests();
    void noLoopWithPeer_data();
    void noLoopWithPeer();
    void ser2netExchange_data();
    void ser2netExchange();
    void modemState_data();
    void modemState();
    void serverCommands_data();
    void serverCommands();
    void hostileServer_data();
    void hostileServer();
    void busyServerKeptOn_data();
    void busyServerKeptOn();
};

// ---- data ------------------------------------------------------------------------------------

void tst_TelnetCodec::escape_data()
{
    // The escape rows pair plain data with its wire form; only 0xFF is doubled.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no IAC") << x("41 42 43") << x("41 42 43");
    QTest::newRow("one 0xFF") << x("ff") << x("ff ff");
    QTest::newRow("0xFF at both ends") << x("ff 41 ff") << x("ff ff 41 ff ff");
    QTest::newRow("0xFF twice") << x("ff ff") << x("ff ff ff ff");
    // CR NUL and CR LF are not altered, so escaping here touches 0xFF and nothing else.
    QTest::newRow("CR NUL and CR LF as they are") << x("0d 00 0d 0a 0d") << x("0d 00 0d 0a 0d");
    QTest::newRow("command bytes as data") << x("f0 f1 fa fb fd fe") << x("f0 f1 fa fb fd fe");
    QByteArray all = allByteValues();
    // 256 bytes in, 257 out: the final 0xFF becomes ff ff.
    QTest::newRow("every byte value") << all << QByteArray(all + x("ff"));
}

void tst_TelnetCodec::escape()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    // Both sides are compared as hex text, so a mismatch shows which byte differs.
    QCOMPARE(hex(Telnet::escape(data)), hex(wire));
}

// Data escaped by the client and read back by a client: the same bytes, every value, with the
// options agreed or not.
void tst_TelnetCodec::dataRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("negotiated");

    // The fixed seed 2217 gives the same 64 KiB on every run, so a failing row can be repeated.
    QByteArray random(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(2217);
    for (char &c : random)
        c = char(generator.bounded(256));
    // Each row runs twice, once on a bare client and once after the BINARY options are agreed, so
    // the data path must not depend on the negotiated state.
    for (bool negotiated : {false, true}) {
        const char *how = negotiated ? "BINARY agreed" : "nothing agreed";
        QTest::addRow("0xFF alone, %s", how) << x("ff") << negotiated;
        QTest::addRow("0xFF runs, %s", how) << x("ff ff ff 41 ff ff") << negotiated;
        QTest::addRow("CR NUL, CR LF, lone CR, %s", how) << x("0d 00 0d 0a 0d 41 0d") << negotiated;
        QTest::addRow("every byte value, %s", how) << allByteValues() << negotiated;
        QTest::addRow("random 64 KiB, %s", how) << random << negotiated;
    }
}

void tst_TelnetCodec::dataRoundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, negotiated);
    Client client;
    // After start() and ser2netGreeting both sides have BINARY on; the QVERIFY makes sure that row
    // really tests the agreed case.
    if (negotiated) {
        client.start();
        client.receive(ser2netGreeting);
        QVERIFY(client.enabled(Side::Local, Binary) && client.enabled(Side::Remote, Binary));
    }
    // Pieces of 1000 bytes can cut a doubled ff ff in half, so the client must carry that half
    // across receive calls.
    const Collected got = receiveAll(client, chunks(Telnet::escape(data), 1000));
    QCOMPARE(got.data, data);
    // Pure data, even with doubled IACs, must never make the client answer.
    QCOMPARE(got.answer, QByteArray());
    QCOMPARE(int(client.failure()), int(Client::Failure::None));
}

// ---- encoder ---------------------------------------------------------------------------------

void tst_TelnetCodec::negotiationBytes_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<int>("option");
    QTest::addColumn<QByteArray>("wire");

    // Each negotiation is IAC, the verb, then the option, three bytes; WILL is fb, WONT fc, DO fd,
    // DONT fe.
    QTest::newRow("WILL BINARY") << int(WILL) << int(Binary) << x("ff fb 00");
    QTest::newRow("WONT ECHO") << int(WONT) << int(Echo) << x("ff fc 01");
    QTest::newRow("DO SUPPRESS-GO-AHEAD") << int(DO) << int(SuppressGoAhead) << x("ff fd 03");
    QTest::newRow("DONT COM-PORT-OPTION") << int(DONT) << int(ComPortOption) << x("ff fe 2c");
    // The option byte 0xFF is written once, not doubled, as the "option 255" row shows.
    QTest::newRow("option 255") << int(DO) << 255 << x("ff fd ff");
}

void tst_TelnetCodec::negotiationBytes()
{
    QFETCH(int, verb);
    QFETCH(int, option);
    QFETCH(QByteArray, wire);
    // Code(verb) and quint8(option) turn the int columns back into the encoder's types.
    QCOMPARE(hex(negotiation(Code(verb), quint8(option))), hex(wire));
}

// Subnegotiations double 0xFF inside and the decoder gives the payload back.
void tst_TelnetCodec::subnegotiationBytes_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("wire");

    // The frame is IAC SB (ff fa), the option, the payload, then IAC SE (ff f0).
    QTest::newRow("plain") << 44 << x("6b 30") << x("ff fa 2c 6b 30 ff f0");
    QTest::newRow("empty") << 44 << QByteArray() << x("ff fa 2c ff f0");
    // A payload ending in 0xFF gives ff ff followed by ff f0; the decoder must read ff ff as data
    // and only the next ff f0 as the end.
    QTest::newRow("0xFF last") << 44 << x("01 00 00 00 ff") << x("ff fa 2c 01 00 00 00 ff ff ff f0");
    QTest::newRow("0xFF only") << 44 << x("ff ff ff") << x("ff fa 2c ff ff ff ff ff ff ff f0");
    // A data byte f0 stays as is, since only an f0 after a single IAC ends the frame; the ff
    // inside becomes ff ff.
    QTest::newRow("SE inside") << 44 << x("f0 ff f0") << x("ff fa 2c f0 ff ff f0 ff f0");
    // Here the option byte 0xFF is doubled as well, giving ff fa ff ff.
    QTest::newRow("option 255") << 255 << x("01") << x("ff fa ff ff 01 ff f0");
}

void tst_TelnetCodec::subnegotiationBytes()
{
    QFETCH(int, option);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, wire);
    // The encoded frame is checked byte for byte, then decoded again to see that the payload
    // survives the round trip.
    const QByteArray encoded = subnegotiation(quint8(option), payload);
    QCOMPARE(hex(encoded), hex(wire));
    if (option != 255)   // an option byte of 0xFF is doubled on the wire, which RFC 855 does not foresee
        QCOMPARE(decodeAll({encoded}), QStringLiteral("sb%1:%2").arg(option).arg(hex(payload)));
}

void tst_TelnetCodec::comPortCommands_data()
{
    using namespace ComPort;
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("wire");

    // Speeds go as four big-endian bytes after command 01: 9600 is 0x00002580, giving 00 00 25 80.
    QTest::newRow("baud 9600") << setBaudRate(9600) << x("ff fa 2c 01 00 00 25 80 ff f0");
    // 115200 is 0x0001C200, giving 00 01 c2 00.
    QTest::newRow("baud 115200") << setBaudRate(115200) << x("ff fa 2c 01 00 01 c2 00 ff f0");
    QTest::newRow("baud 300") << setBaudRate(300) << x("ff fa 2c 01 00 00 01 2c ff f0");
    // 255 is 00 00 00 ff, and that ff is doubled, so nine bytes lie between ff fa 2c and ff f0.
    QTest::newRow("baud 255, 0xFF doubled") << setBaudRate(255) << x("ff fa 2c 01 00 00 00 ff ff ff f0");
    // All four bytes are 0xFF, so the speed takes eight ff, followed by ff f0.
    QTest::newRow("baud 2^32-1") << setBaudRate(0xFFFFFFFFu) << x("ff fa 2c 01 ff ff ff ff ff ff ff ff ff f0");
    // A speed of 0 is sent as written; it is the request form, which lineSettings refuses for a
    // user's speed.
    QTest::newRow("baud request") << setBaudRate(0) << x("ff fa 2c 01 00 00 00 00 ff f0");
    for (int bits = 5; bits <= 8; ++bits)
        QTest::addRow("data bits %d", bits) << setDataSize(quint8(bits)) << QByteArray(x("ff fa 2c 02") + char(bits) + x("ff f0"));
    QTest::newRow("parity none") << setParity(Parity::None) << x("ff fa 2c 03 01 ff f0");
    QTest::newRow("parity odd") << setParity(Parity::Odd) << x("ff fa 2c 03 02 ff f0");
    QTest::newRow("parity even") << setParity(Parity::Even) << x("ff fa 2c 03 03 ff f0");
    QTest::newRow("parity mark") << setParity(Parity::Mark) << x("ff fa 2c 03 04 ff f0");
    QTest::newRow("parity space") << setParity(Parity::Space) << x("ff fa 2c 03 05 ff f0");
    QTest::newRow("stop 1") << setStopSize(StopSize::One) << x("ff fa 2c 04 01 ff f0");
    QTest::newRow("stop 2") << setStopSize(StopSize::Two) << x("ff fa 2c 04 02 ff f0");
    QTest::newRow("stop 1.5") << setStopSize(StopSize::OneAndHalf) << x("ff fa 2c 04 03 ff f0");
    QTest::newRow("no flow control") << setControl(Control::NoFlow) << x("ff fa 2c 05 01 ff f0");
    QTest::newRow("XON/XOFF") << setControl(Control::XonXoff) << x("ff fa 2c 05 02 ff f0");
    QTest::newRow("hardware flow control") << setControl(Control::Hardware) << x("ff fa 2c 05 03 ff f0");
    // Control value 0 is the flow-control request, distinct from NoFlow (1).
    QTest::newRow("flow control request") << setControl(Control::RequestFlow) << x("ff fa 2c 05 00 ff f0");
    QTest::newRow("break on") << setControl(Control::BreakOn) << x("ff fa 2c 05 05 ff f0");
    QTest::newRow("break off") << setControl(Control::BreakOff) << x("ff fa 2c 05 06 ff f0");
    QTest::newRow("DTR on") << setControl(Control::DtrOn) << x("ff fa 2c 05 08 ff f0");
    QTest::newRow("DTR off") << setControl(Control::DtrOff) << x("ff fa 2c 05 09 ff f0");
    QTest::newRow("RTS on") << setControl(Control::RtsOn) << x("ff fa 2c 05 0b ff f0");
    QTest::newRow("RTS off") << setControl(Control::RtsOff) << x("ff fa 2c 05 0c ff f0");
    QTest::newRow("line-state mask none") << setLineStateMask(0) << x("ff fa 2c 0a 00 ff f0");
    // A mask of 0xFF is doubled inside the frame.
    QTest::newRow("modem-state mask all") << setModemStateMask(0xFF) << x("ff fa 2c 0b ff ff ff f0");
    QTest::newRow("purge received") << purgeData(Purge::ReceiveBuffer) << x("ff fa 2c 0c 01 ff f0");
    QTest::newRow("purge to send") << purgeData(Purge::TransmitBuffer) << x("ff fa 2c 0c 02 ff f0");
    QTest::newRow("purge both") << purgeData(Purge::Both) << x("ff fa 2c 0c 03 ff f0");
}

void tst_TelnetCodec::comPortCommands()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, wire);
    QCOMPARE(hex(encoded), hex(wire));
}

void tst_TelnetCodec::lineSettings_data()
{
    using ComPort::Control;
    using ComPort::Parity;
    using ComPort::StopSize;
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<uint>("baud");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopSize");
    QTest::addColumn<int>("flow");
    QTest::addColumn<bool>("narrowed");

    // Columns: the settings text, the handshake number, then the values lineSettings must yield,
    // and whether the handshake was narrowed.
    QTest::newRow("default, no handshake") << "9600,N,8,1" << 0 << 9600u << 8 << int(Parity::None) << int(StopSize::One) << int(Control::NoFlow) << false;
    QTest::newRow("115200 even 7 2, XON/XOFF") << "115200,E,7,2" << 1 << 115200u << 7 << int(Parity::Even) << int(StopSize::Two) << int(Control::XonXoff) << false;
    QTest::newRow("odd, RTS/CTS") << "9600,O,8,1" << 2 << 9600u << 8 << int(Parity::Odd) << int(StopSize::One) << int(Control::Hardware) << false;
    // Handshake 3 comes out as hardware flow control with handshakeNarrowed set; no other row sets
    // it.
    QTest::newRow("both handshakes go as hardware") << "9600,N,8,1" << 3 << 9600u << 8 << int(Parity::None) << int(StopSize::One) << int(Control::Hardware) << true;
    QTest::newRow("mark") << "1200,M,7,1" << 0 << 1200u << 7 << int(Parity::Mark) << int(StopSize::One) << int(Control::NoFlow) << false;
    QTest::newRow("space") << "2400,S,7,1" << 0 << 2400u << 7 << int(Parity::Space) << int(StopSize::One) << int(Control::NoFlow) << false;
    // Parity letters are taken in either case, and "1.5" is the only stop size with a fraction.
    QTest::newRow("lower-case parity, 5 bits, 1.5 stop") << "110,e,5,1.5" << 0 << 110u << 5 << int(Parity::Even) << int(StopSize::OneAndHalf) << int(Control::NoFlow) << false;
    QTest::newRow("6 bits") << "300,n,6,1" << 0 << 300u << 6 << int(Parity::None) << int(StopSize::One) << int(Control::NoFlow) << false;
    // 4294967295 is 2^32 - 1, the largest value the four-byte speed field can carry.
    QTest::newRow("fastest the field holds") << "4294967295,N,8,1" << 0 << 4294967295u << 8 << int(Parity::None) << int(StopSize::One) << int(Control::NoFlow) << false;
}

void tst_TelnetCodec::lineSettings()
{
    QFETCH(QString, settings);
    QFETCH(int, handshaking);
    QFETCH(uint, baud);
    QFETCH(int, dataSize);
    QFETCH(int, parity);
    QFETCH(int, stopSize);
    QFETCH(int, flow);
    QFETCH(bool, narrowed);

    // A refused string gives an empty optional, so QVERIFY(line) must pass before any field is
    // read.
    const std::optional<ComPort::LineSettings> line = ComPort::lineSettings(settings, handshaking);
    QVERIFY(line);
    QCOMPARE(line->baudRate, baud);
    QCOMPARE(int(line->dataSize), dataSize);
    QCOMPARE(int(line->parity), parity);
    QCOMPARE(int(line->stopSize), stopSize);
    QCOMPARE(int(line->flowControl), flow);
    QCOMPARE(line->handshakeNarrowed, narrowed);
}

void tst_TelnetCodec::lineSettingsRefused_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("handshaking");

    QTest::newRow("three fields") << "9600,N,8" << 0;
    QTest::newRow("five fields") << "9600,N,8,1,1" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no speed") << ",N,8,1" << 0;
    // 0 would be sent as the baud request, so it is refused as a setting.
    QTest::newRow("speed 0 (a request)") << "0,N,8,1" << 0;
    // 4294967296 is 2^32, one past what the four-byte field holds.
    QTest::newRow("speed past 32 bits") << "4294967296,N,8,1" << 0;
    // The value is only 9600, but a speed string this long is refused anyway.
    QTest::newRow("speed far too long") << "00000000009600,N,8,1" << 0;
    QTest::newRow("letters in the speed") << "96OO,N,8,1" << 0;
    QTest::newRow("signed speed") << "+9600,N,8,1" << 0;
    QTest::newRow("negative speed") << "-9600,N,8,1" << 0;
    QTest::newRow("blank in the speed") << " 9600,N,8,1" << 0;
    QTest::newRow("unknown parity") << "9600,X,8,1" << 0;
    QTest::newRow("parity twice") << "9600,NN,8,1" << 0;
    QTest::newRow("4 data bits") << "9600,N,4,1" << 0;
    QTest::newRow("9 data bits") << "9600,N,9,1" << 0;
    // A full-width digit is refused even though it reads as 8.
    QTest::newRow("full-width data bits") << QString::fromUtf8("9600,N,８,1") << 0;
    QTest::newRow("3 stop bits") << "9600,N,8,3" << 0;
    // Only "1", "2" and "1.5" are accepted as stop sizes; "1.0" is refused.
    QTest::newRow("stop 1.0") << "9600,N,8,1.0" << 0;
    // Handshake numbers outside 0 to 3 are refused, on both sides of that range.
    QTest::newRow("handshake 4") << "9600,N,8,1" << 4;
    QTest::newRow("handshake -1") << "9600,N,8,1" << -1;
}

void tst_TelnetCodec::lineSettingsRefused()
{
    QFETCH(QString, settings);
    QFETCH(int, handshaking);
    QVERIFY(!ComPort::lineSettings(settings, handshaking));
}

void tst_TelnetCodec::lineCommandsInOrder()
{
    // Handshake 3 is narrowed to hardware flow control, so the last command sends 03.
    const std::optional<ComPort::LineSettings> line = ComPort::lineSettings(QStringLiteral("115200,E,7,2"), 3);
    QVERIFY(line);
    // lineCommands gives one frame per setting, in a fixed order: speed, data bits, parity, stop
    // bits, then flow control.
    QCOMPARE(hex(ComPort::lineCommands(*line)),
             hex(x("ff fa 2c 01 00 01 c2 00 ff f0"   // 115200
                   "ff fa 2c 02 07 ff f0"            // 7 data bits
                   "ff fa 2c 03 03 ff f0"            // even
                   "ff fa 2c 04 02 ff f0"            // 2 stop bits
                   "ff fa 2c 05 03 ff f0")));        // hardware flow control
}

// ---- decoder ---------------------------------------------------------------------------------

void tst_TelnetCodec::decoder_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("items");

    // Each row pairs wire bytes with decodeAll's text; one decoder reads the whole row in one
    // piece.
    QTest::newRow("plain data") << x("41 42 43") << "data:41 42 43";
    QTest::newRow("doubled IAC is one 0xFF") << x("41 ff ff 42") << "data:41 ff 42";
    // Four ff bytes are two doubled IACs, so two data bytes come out.
    QTest::newRow("doubled IACs only") << x("ff ff ff ff") << "data:ff ff";
    QTest::newRow("CR NUL and CR LF pass") << x("0d 00 0d 0a") << "data:0d 00 0d 0a";
    QTest::newRow("negotiations") << x("ff fb 00 ff fc 01 ff fd 03 ff fe 2c") << "WILL:0 WONT:1 DO:3 DONT:44";
    // The option byte after a verb is taken as is, even when it is 0xFF.
    QTest::newRow("option 255") << x("ff fb ff") << "WILL:255";
    QTest::newRow("data around a negotiation") << x("41 ff fd 00 42") << "data:41 DO:0 data:42";
    QTest::newRow("subnegotiation") << x("ff fa 2c 6b 30 ff f0") << "sb44:6b 30";
    QTest::newRow("subnegotiation with a doubled IAC")
        << x("ff fa 2c 65 00 00 00 ff ff ff f0") << "sb44:65 00 00 00 ff";
    QTest::newRow("subnegotiation of IACs") << x("ff fa 2c ff ff ff ff ff f0") << "sb44:ff ff";
    QTest::newRow("empty subnegotiation") << x("ff fa 2c ff f0") << "sb44:";
    // After IAC SE the decoder is back in data, so ff ff there is one data byte.
    QTest::newRow("data after a subnegotiation") << x("ff fa 2c 6b 10 ff f0 ff ff 0d") << "sb44:6b 10 data:ff 0d";
    QTest::newRow("other commands") << x("ff f1 ff f9 ff f2 ff f3 ff f6 41") << "cmd:241 cmd:249 cmd:242 cmd:243 cmd:246 data:41";
    // An IAC SE outside any subnegotiation comes out as an ordinary command, 240.
    QTest::newRow("stray SE") << x("ff f0 41") << "cmd:240 data:41";
    // IAC followed by a byte that is not a command gives a command item carrying that byte, 0x41 =
    // 65.
    QTest::newRow("IAC before a byte that is no command") << x("ff 41 42") << "cmd:65 data:42";
    // IAC DO inside an open subnegotiation drops what was gathered and is read as a negotiation.
    QTest::newRow("unended subnegotiation dropped, the command after it read")
        << x("ff fa 2c 6b 10 ff fd 00 41") << "DO:0 data:41";
    // A second IAC SB drops the first frame, which never ended, and only the second comes out.
    QTest::newRow("unended subnegotiation, another begins") << x("ff fa 18 01 ff fa 2c 6b 10 ff f0") << "sb44:6b 10";
    // A payload of exactly Decoder::maxSubnegotiation bytes is still accepted, and data after it
    // is read.
    QByteArray longest(Decoder::maxSubnegotiation, 'x');
    QTest::newRow("longest subnegotiation") << QByteArray(x("ff fa 2c") + longest + x("ff f0 41"))
                                            << QString(QStringLiteral("sb44:") + hex(longest) + QStringLiteral(" data:41"));
    QByteArray longestEscaped(Decoder::maxSubnegotiation, '\xff');
    // A doubled 0xFF counts as one payload byte against the limit, so twice the limit of ff bytes
    // on the wire is still accepted.
    QTest::newRow("longest subnegotiation, all 0xFF")
        << QByteArray(x("ff fa 2c") + longestEscaped + longestEscaped + x("ff f0"))
        << QString(QStringLiteral("sb44:") + hex(longestEscaped));
    // One byte past the limit fails the decoder; data before the frame has already come out, and
    // nothing after it is read.
    QTest::newRow("one byte too long") << QByteArray(x("41 ff fa 2c") + longest + x("78 ff f0 42")) << "data:41 failed";
    QTest::newRow("one doubled 0xFF too long")
        << QByteArray(x("41 ff fa 2c") + longest + x("ff ff ff f0 42")) << "data:41 failed";
    // A frame that never ends fails once it passes the limit, without keeping all 100000 bytes.
    QTest::newRow("never ends") << QByteArray(x("ff fa 2c") + QByteArray(100000, 'x')) << "failed";
}

void tst_TelnetCodec::decoder()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, items);
    QCOMPARE(decodeAll({wire}), items);
}

void tst_TelnetCodec::decoderSplitAtEveryByte_data()
{
    // The same rows as decoder(), read in pieces instead of at once.
    decoder_data();
}

// Every row read in two pieces split at every byte (every 997th of a long row), and one byte
// at a time: the same items.
void tst_TelnetCodec::decoderSplitAtEveryByte()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, items);
    // Rows longer than 2000 bytes are split only at every 997th byte, to keep the run time
    // bounded; shorter rows are split at every byte.
    const qsizetype step = wire.size() > 2000 ? 997 : 1;
    // Split runs from 0 to size inclusive, so an empty first piece and an empty last piece are
    // both tried.
    for (qsizetype split = 0; split <= wire.size(); split += step)
        QCOMPARE(decodeAll({wire.left(split), wire.mid(split)}), items);
    // One byte per piece is the hardest case: every sequence is cut at every point at once.
    QCOMPARE(decodeAll(chunks(wire, 1)), items);
}

// A connection's worth of traffic, split in two at every byte: the same data, answers, events.
void tst_TelnetCodec::clientSplitAtEveryByte()
{
    // The stream mixes the greeting, data with a doubled IAC, a modem state, CR NUL, a NOP, a
    // second modem state, a speed reply with a doubled 0xFF, WILL TERMINAL-TYPE, and a doubled IAC
    // at the very end.
    const QByteArray stream = ser2netGreeting + x("41 ff ff 42") + ser2netAfterAnswers
        + x("0d 00 ff f1 ff fa 2c 6b f0 ff f0 43 ff fa 2c 65 00 00 00 ff ff ff f0 ff fb 18 ff ff");
    Client whole;
    whole.start();
    // The reading of the whole stream becomes the reference that every split is checked against.
    const Collected expected = receiveAll(whole, {stream});
    QCOMPARE(hex(expected.data), hex(x("41 ff 42 0d 00 43 ff")));
    // WILL ECHO in the greeting is refused with DONT ECHO, and WILL 18 with DONT 18; every other
    // request crosses the client's own start() and needs no answer.
    QCOMPARE(hex(expected.answer), hex(x("ff fe 01 ff fe 18")));   // DONT ECHO, DONT TERMINAL-TYPE
    // DO 2c gives "accepted"; 6b 00 and 6b f0 give modem 0 and 240; 65 00 00 00 ff ff gives
    // reply1:255. The NOP (ff f1) leaves no event.
    QCOMPARE(eventsText(expected.events), QStringLiteral("accepted modem:0 modem:240 reply1:255"));

    for (qsizetype split = 0; split <= stream.size(); ++split) {
        Client client;
        client.start();
        // A new client for each split, so only the split point differs between runs.
        const Collected got = receiveAll(client, {stream.left(split), stream.mid(split)});
        QCOMPARE(hex(got.data), hex(expected.data));
        QCOMPARE(hex(got.answer), hex(expected.answer));
        QCOMPARE(got.events, expected.events);
        // The final option state must match as well, not only the outputs.
        QCOMPARE(enabledText(client), enabledText(whole));
    }
}

// ---- negotiation -----------------------------------------------------------------------------

// Requests from the server to a client that has asked for nothing yet.
void tst_TelnetCodec::serverRequests_data()
{
    // The client here has not called start(), so every request comes from the server.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("enabled");

    // Each row gives the wire bytes, the exact answer, and the options on afterwards.
    QTest::newRow("WILL BINARY") << x("ff fb 00") << x("ff fd 00") << "local: remote:0";
    QTest::newRow("DO BINARY") << x("ff fd 00") << x("ff fb 00") << "local:0 remote:";
    QTest::newRow("WILL SUPPRESS-GO-AHEAD") << x("ff fb 03") << x("ff fd 03") << "local: remote:3";
    QTest::newRow("DO SUPPRESS-GO-AHEAD") << x("ff fd 03") << x("ff fb 03") << "local:3 remote:";
    QTest::newRow("DO COM-PORT-OPTION") << x("ff fd 2c") << x("ff fb 2c") << "local:44 remote:";
    QTest::newRow("WILL ECHO refused") << x("ff fb 01") << x("ff fe 01") << "local: remote:";
    QTest::newRow("DO ECHO refused") << x("ff fd 01") << x("ff fc 01") << "local: remote:";
    // A DONT for an option already off changes nothing and is not answered, so two peers cannot
    // echo refusals back and forth.
    QTest::newRow("DONT ECHO while off: nothing") << x("ff fe 01") << QByteArray() << "local: remote:";
    QTest::newRow("WONT ECHO while off: nothing") << x("ff fc 01") << QByteArray() << "local: remote:";
    // The client will not let the server's side run COM-PORT-OPTION (2c) and refuses its WILL; the
    // client's own side is what DO 2c asks for.
    QTest::newRow("WILL COM-PORT-OPTION: the server's side refused")
        << x("ff fb 2c") << x("ff fe 2c") << "local: remote:";
    QTest::newRow("DO TERMINAL-TYPE refused") << x("ff fd 18") << x("ff fc 18") << "local: remote:";
    QTest::newRow("DO NAWS refused") << x("ff fd 1f") << x("ff fc 1f") << "local: remote:";
    QTest::newRow("WILL STATUS refused") << x("ff fb 05") << x("ff fe 05") << "local: remote:";
    QTest::newRow("DO option 255 refused") << x("ff fd ff") << x("ff fc ff") << "local: remote:";
    // A second WILL for an option already on is not acknowledged again.
    QTest::newRow("asked twice, answered once") << x("ff fb 00 ff fb 00") << x("ff fd 00") << "local: remote:0";
    // WILL then WONT gives DO then DONT, and BINARY ends off.
    QTest::newRow("turned on, then off") << x("ff fb 00 ff fc 00") << x("ff fd 00 ff fe 00") << "local: remote:";
    QTest::newRow("DONT BINARY while off: nothing") << x("ff fe 00") << QByteArray() << "local: remote:";
    // Unlike a request for an option already on, a repeated request for a refused option is
    // refused each time.
    QTest::newRow("a refused option asked again is refused again")
        << x("ff fb 01 ff fb 01") << x("ff fe 01 ff fe 01") << "local: remote:";
}

void tst_TelnetCodec::serverRequests()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, answer);
    QFETCH(QString, enabled);
    Client client;
    // One receive call; the answer must be exactly the listed bytes, and no data may come out.
    const Client::Received r = client.receive(wire);
    QCOMPARE(hex(r.answer), hex(answer));
    QCOMPARE(enabledText(client), enabled);
    QCOMPARE(r.data, QByteArray());
}

// The server's answers to the client's own requests are never answered.
void tst_TelnetCodec::answersToOwnRequests_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("enabled");

    // With empty input, start() has sent its requests but the COM port stays Pending until the
    // server answers.
    QTest::newRow("nothing yet") << QByteArray() << QByteArray() << int(Client::ComPortState::Pending) << ""
                                 << "local: remote:";
    // The server acknowledges each of the five requests from start(); these are answers, so the
    // client sends nothing, and COM-PORT-OPTION becomes Accepted.
    QTest::newRow("everything agreed") << x("ff fd 00 ff fb 00 ff fd 03 ff fb 03 ff fd 2c") << QByteArray()
                                       << int(Client::ComPortState::Accepted) << "accepted"
                                       << "local:0,3,44 remote:0,3";
    QTest::newRow("COM port refused") << x("ff fe 2c") << QByteArray() << int(Client::ComPortState::Refused)
                                      << "refused" << "local: remote:";
    // Refusing BINARY does not settle the COM port, which stays Pending.
    QTest::newRow("BINARY refused both ways") << x("ff fe 00 ff fc 00") << QByteArray()
                                              << int(Client::ComPortState::Pending) << "" << "local: remote:";
    // DONT 2c after DO 2c turns the client's side off; it acknowledges with WONT 2c and reports
    // "refused" after "accepted".
    QTest::newRow("COM port accepted, then turned off")
        << x("ff fd 2c ff fe 2c") << x("ff fc 2c") << int(Client::ComPortState::Refused) << "accepted refused"
        << "local: remote:";
    // A later DO 2c from the server is a new request, so the client agrees with WILL 2c even after
    // the earlier refusal.
    QTest::newRow("COM port refused, then asked for by the server")
        << x("ff fe 2c ff fd 2c") << x("ff fb 2c") << int(Client::ComPortState::Accepted) << "refused accepted"
        << "local:44 remote:";
    // WONT 2c concerns the server's own side, which the client never asked for, so the COM port
    // stays Pending.
    QTest::newRow("WONT COM-PORT-OPTION speaks of the server's side")
        << x("ff fc 2c") << QByteArray() << int(Client::ComPortState::Pending) << "" << "local: remote:";
}

void tst_TelnetCodec::answersToOwnRequests()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, answer);
    QFETCH(int, comPort);
    QFETCH(QString, events);
    QFETCH(QString, enabled);
    Client client;
    // Before start() the COM port has not been asked for.
    QCOMPARE(int(client.comPortState()), int(Client::ComPortState::NotAsked));
    // start() asks for BINARY both ways, SGA both ways, and offers COM-PORT-OPTION on the client's
    // side.
    QCOMPARE(hex(client.start()), hex(x("ff fb 00 ff fd 00 ff fb 03 ff fd 03 ff fb 2c")));
    const Client::Received r = client.receive(wire);
    QCOMPARE(hex(r.answer), hex(answer));
    QCOMPARE(int(client.comPortState()), comPort);
    QCOMPARE(eventsText(r.events), events);
    QCOMPARE(enabledText(client), enabled);
}

// The client against a server that negotiates by the Q method and against one that
// acknowledges every request it gets: whoever starts, the exchange ends within a few rounds
// with the options the client wants.
void tst_TelnetCodec::noLoopWithPeer_data()
{
    QTest::addColumn<bool>("naiveServer");
    QTest::addColumn<bool>("serverFirst");
    QTest::addColumn<bool>("clientFirst");

    for (bool naive : {false, true}) {
        const char *kind = naive ? "acknowledging server" : "Q-method server";
        QTest::addRow("%s, client first", kind) << naive << false << true;
        QTest::addRow("%s, server first", kind) << naive << true << false;
        QTest::addRow("%s, both at once", kind) << naive << true << true;
    }
}

void tst_TelnetCodec::noLoopWithPeer()
{
    QFETCH(bool, naiveServer);
    QFETCH(bool, serverFirst);
    QFETCH(bool, clientFirst);

    // The server would run ECHO too, which the client refuses, so the end state also checks that a
    // refusal sticks.
    Negotiator::Policy serverPolicy;   // the server performs ECHO, BINARY, SGA; wants the client's COM port
    serverPolicy.local[Echo] = serverPolicy.local[Binary] = serverPolicy.local[SuppressGoAhead] = true;
    serverPolicy.remote[Binary] = serverPolicy.remote[SuppressGoAhead] = serverPolicy.remote[ComPortOption] = true;
    Negotiator server(serverPolicy);
    Decoder serverDecoder;
    // Reads the client's bytes with its own decoder and returns the server's answers; any item
    // other than a negotiation is skipped.
    const auto serverReceive = [&](const QByteArray &wire) {
        QByteArray answer;
        qsizetype pos = 0;
        while (pos < wire.size()) {
            Decoder::Item item;
            pos += serverDecoder.next(QByteArrayView(wire).sliced(pos), item);
            if (item.kind != Decoder::Item::Negotiation)
                continue;
            if (!naiveServer) {
                answer += server.receive(item.code, item.option);
                continue;
            }
            // Acknowledges whatever it is told, even when it changes nothing.
            const bool on = item.code == WILL || item.code == DO;
            const bool clientSide = item.code == WILL || item.code == WONT;
            // The naive server agrees only to an "on" request that its policy allows, and it
            // answers even when nothing changes, the case that would loop against a client that
            // acknowledges its own answers.
            const bool agrees = on && (clientSide ? serverPolicy.remote[item.option] : serverPolicy.local[item.option]);
            if (clientSide)
                answer += negotiation(agrees ? DO : DONT, item.option);
            else
                answer += negotiation(agrees ? WILL : WONT, item.option);
        }
        return answer;
    };

    Client client;
    // When the client speaks first, its start() bytes are the first thing the server reads.
    QByteArray toServer = clientFirst ? client.start() : QByteArray();
    QByteArray toClient;
    if (serverFirst)
        for (quint8 option : {SuppressGoAhead, Echo, Binary})
            toClient += server.request(Side::Local, option);
    if (serverFirst)
        for (quint8 option : {SuppressGoAhead, Binary, ComPortOption})
            toClient += server.request(Side::Remote, option);

    int rounds = 0;
    qsizetype traffic = 0;
    // Both directions cross in each round: each side reads what the other sent in the round
    // before, and the exchange stops once neither has anything to say.
    while (!toServer.isEmpty() || !toClient.isEmpty()) {
        // A sixth round means the two sides keep answering each other; the message shows what was
        // still in flight.
        QVERIFY2(++rounds <= 5, qPrintable(QStringLiteral("still negotiating: ") + hex(toServer) + u'/' + hex(toClient)));
        traffic += toServer.size() + toClient.size();
        const QByteArray fromServer = serverReceive(toServer);
        const Client::Received r = client.receive(toClient);
        toClient = fromServer;
        toServer = r.answer;
        // When the server speaks first, the client starts only after reading the server's first
        // requests, so its own requests may duplicate answers it has already sent.
        if (rounds == 1 && !clientFirst)
            toServer += client.start();
    }
    // Fewer than 120 bytes in all, about 40 three-byte negotiations, so extra acknowledgements
    // cannot pile up unnoticed.
    QVERIFY(traffic < 120);
    QCOMPARE(enabledText(client), QStringLiteral("local:0,3,44 remote:0,3"));
    QCOMPARE(int(client.comPortState()), int(Client::ComPortState::Accepted));
    QCOMPARE(int(client.failure()), int(Client::Failure::None));
    // The Q-method server asked for ECHO on its side, and the client's DONT must leave it off.
    if (!naiveServer)
        QVERIFY(!server.enabled(Side::Local, Echo));
}

// What ser2net 4.3 sends when a client connects and what the client answers, whoever speaks
// first; then its replies to the line settings "115200,E,7,2" without handshake.
void tst_TelnetCodec::ser2netExchange_data()
{
    QTest::addColumn<bool>("clientFirst");
    QTest::addColumn<QByteArray>("firstAnswer");

    // Crossing requests settle at once; only ECHO is refused.
    QTest::newRow("the client's requests cross the greeting") << true << x("ff fe 01");
    // Every request of the greeting answered; start() then has nothing left to ask.
    QTest::newRow("the greeting read first")
        << false << x("ff fd 03 ff fb 03 ff fe 01 ff fb 00 ff fd 00 ff fb 2c");
}

void tst_TelnetCodec::ser2netExchange()
{
    QFETCH(bool, clientFirst);
    QFETCH(QByteArray, firstAnswer);

    Client client;
    if (clientFirst)
        QCOMPARE(hex(client.start()), hex(x("ff fb 00 ff fd 00 ff fb 03 ff fd 03 ff fb 2c")));
    const Client::Received greeting = client.receive(ser2netGreeting);
    // The greeting's requests cross the client's own, so only WILL ECHO needs an answer; read
    // first, every one of them is answered.
    QCOMPARE(hex(greeting.answer), hex(firstAnswer));
    // DO 2c in the greeting settles the COM port either way, so exactly one "accepted" event comes
    // out.
    QCOMPARE(eventsText(greeting.events), QStringLiteral("accepted"));
    if (!clientFirst)
        QCOMPARE(hex(client.start()), QString());
    QCOMPARE(enabledText(client), QStringLiteral("local:0,3,44 remote:0,3"));
    QCOMPARE(int(client.comPortState()), int(Client::ComPortState::Accepted));

    const Client::Received after = client.receive(ser2netAfterAnswers);
    // A repeated DO SGA for an option already on is not answered again.
    QCOMPARE(hex(after.answer), QString());   // its second DO SGA changes nothing
    // 6b 00 reports a device with no modem lines, and modemState() then holds 0 instead of being
    // empty.
    QCOMPARE(eventsText(after.events), QStringLiteral("modem:0"));
    QCOMPARE(client.modemState(), std::optional<quint8>(0));

    // Sent: ComPort::lineCommands for "115200,E,7,2", handshake 0. ser2net answers each.
    const Client::Received replies = client.receive(
        x("ff fa 2c 65 00 01 c2 00 ff f0 ff fa 2c 66 07 ff f0 ff fa 2c 67 03 ff f0"
          "ff fa 2c 68 02 ff f0 ff fa 2c 69 01 ff f0"));
    // The server's codes are the client's plus 100: 0x65 = 101 gives reply1, 0x69 = 105 gives
    // reply5. 00 01 c2 00 reads back as 115200.
    QCOMPARE(eventsText(replies.events), QStringLiteral("reply1:115200 reply2:7 reply3:3 reply4:2 reply5:1"));
    QCOMPARE(hex(replies.answer), QString());
    QCOMPARE(int(client.failure()), int(Client::Failure::None));
}

// ---- the server's COM port commands ----------------------------------------------------------

void tst_TelnetCodec::modemState_data()
{
    using namespace ComPort::ModemState;
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<bool>("dcd");

    // Modem-state notifications use code 6b; the high four bits hold the lines, the low four their
    // changes.
    QTest::newRow("no line") << x("ff fa 2c 6b 00 ff f0") << 0x00 << false << false << false << false;
    QTest::newRow("CTS") << x("ff fa 2c 6b 10 ff f0") << int(Cts) << true << false << false << false;
    QTest::newRow("DSR") << x("ff fa 2c 6b 20 ff f0") << int(Dsr) << false << true << false << false;
    QTest::newRow("RI") << x("ff fa 2c 6b 40 ff f0") << int(Ring) << false << false << true << false;
    QTest::newRow("DCD") << x("ff fa 2c 6b 80 ff f0") << int(Dcd) << false << false << false << true;
    // 0x11 is CTS with its delta bit: only the line bit (0x10) makes cts true.
    QTest::newRow("CTS and its delta") << x("ff fa 2c 6b 11 ff f0") << int(Cts | CtsDelta) << true << false << false << false;
    // A delta with its line clear means DCD has dropped, so the line reads false.
    QTest::newRow("DCD dropped: delta alone") << x("ff fa 2c 6b 08 ff f0") << int(DcdDelta) << false << false << false << false;
    QTest::newRow("RI's trailing edge") << x("ff fa 2c 6b 04 ff f0") << int(RingTrailingEdge) << false << false << false << false;
    QTest::newRow("all four lines") << x("ff fa 2c 6b f0 ff f0") << 0xF0 << true << true << true << true;
    // 0xFF arrives as a doubled IAC inside the frame and still gives one state byte.
    QTest::newRow("every bit: 0xFF doubled") << x("ff fa 2c 6b ff ff ff f0") << 0xFF << true << true << true << true;
    // Several notifications in one receive: modemState() holds the last, 0xa0 = DSR | DCD, and the
    // last event carries it.
    QTest::newRow("the last of several") << x("ff fa 2c 6b 10 ff f0 ff fa 2c 6b 30 ff f0 ff fa 2c 6b a0 ff f0")
                                         << int(Dsr | Dcd) << false << true << false << true;
}

void tst_TelnetCodec::modemState()
{
    using namespace ComPort::ModemState;
    QFETCH(QByteArray, wire);
    QFETCH(int, state);
    QFETCH(bool, cts);
    QFETCH(bool, dsr);
    QFETCH(bool, ring);
    QFETCH(bool, dcd);

    Client client;
    client.start();
    // DO 2c turns on the client's COM port; a notification before it may arrive is not what these
    // rows test.
    client.receive(x("ff fd 2c"));
    // No state is known until the first notification, so modemState() is empty.
    QVERIFY(!client.modemState());
    const Client::Received r = client.receive(wire);
    QVERIFY(!r.events.isEmpty());
    // Only the last event is compared, since a row may carry several notifications.
    QCOMPARE(r.events.last(), (Client::Event{Client::Event::ModemState, 0, quint32(state)}));
    const std::optional<quint8> got = client.modemState();
    QVERIFY(got);
    QCOMPARE(int(*got), state);
    QCOMPARE(bool(*got & Cts), cts);
    QCOMPARE(bool(*got & Dsr), dsr);
    QCOMPARE(bool(*got & Ring), ring);
    QCOMPARE(bool(*got & Dcd), dcd);
    QCOMPARE(r.data, QByteArray());
}

// Replies, notifications and flow control from the server; what is malformed or not for the
// client is consumed without a trace.
void tst_TelnetCodec::serverCommands_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("suspended");

    // Each row is followed by one data byte 41, which must come out as "A": a command consumed
    // wrongly would also swallow or corrupt that byte.
    QTest::newRow("SET-BAUDRATE 9600") << x("ff fa 2c 65 00 00 25 80 ff f0") << "reply1:9600" << false;
    QTest::newRow("SET-BAUDRATE 115200") << x("ff fa 2c 65 00 01 c2 00 ff f0") << "reply1:115200" << false;
    QTest::newRow("a speed with 0xFF in it") << x("ff fa 2c 65 00 00 00 ff ff ff f0") << "reply1:255" << false;
    QTest::newRow("SET-DATASIZE") << x("ff fa 2c 66 07 ff f0") << "reply2:7" << false;
    QTest::newRow("SET-PARITY") << x("ff fa 2c 67 05 ff f0") << "reply3:5" << false;
    QTest::newRow("SET-STOPSIZE") << x("ff fa 2c 68 02 ff f0") << "reply4:2" << false;
    QTest::newRow("SET-CONTROL") << x("ff fa 2c 69 01 ff f0") << "reply5:1" << false;
    // The reply's value is passed on as received, even a request code such as 7.
    QTest::newRow("SET-CONTROL, a request echoed") << x("ff fa 2c 69 07 ff f0") << "reply5:7" << false;
    // 0x6e = 110 is reply10, the reply to SET-LINESTATE-MASK.
    QTest::newRow("SET-LINESTATE-MASK") << x("ff fa 2c 6e 00 ff f0") << "reply10:0" << false;
    QTest::newRow("SET-MODEMSTATE-MASK") << x("ff fa 2c 6f ff ff ff f0") << "reply11:255" << false;
    QTest::newRow("PURGE-DATA") << x("ff fa 2c 70 03 ff f0") << "reply12:3" << false;
    QTest::newRow("NOTIFY-LINESTATE") << x("ff fa 2c 6a 10 ff f0") << "line:16" << false;
    // 0x6c suspends outbound flow and flowSuspended() turns true.
    QTest::newRow("FLOWCONTROL-SUSPEND") << x("ff fa 2c 6c ff f0") << "suspend" << true;
    // A second suspend while already suspended gives no second event.
    QTest::newRow("suspended twice, one event") << x("ff fa 2c 6c ff f0 ff fa 2c 6c ff f0") << "suspend" << true;
    QTest::newRow("suspended, then resumed") << x("ff fa 2c 6c ff f0 ff fa 2c 6d ff f0") << "suspend resume" << false;
    // A resume while flowing is not reported.
    QTest::newRow("resumed without a suspend") << x("ff fa 2c 6d ff f0") << "" << false;
    // A SIGNATURE (0x64) from the server is read and dropped with no event.
    QTest::newRow("SIGNATURE consumed") << x("ff fa 2c 64 73 65 72 32 6e 65 74 ff f0") << "" << false;
    // Replies must have the exact value length: a speed of three bytes, or a data size of two, is
    // dropped.
    QTest::newRow("a speed too short") << x("ff fa 2c 65 00 25 80 ff f0") << "" << false;
    QTest::newRow("a reply too long") << x("ff fa 2c 66 07 07 ff f0") << "" << false;
    QTest::newRow("a notification without its value") << x("ff fa 2c 6b ff f0") << "" << false;
    // Code 05 is a client-to-server code; coming from the server it is dropped.
    QTest::newRow("a client's command from the server") << x("ff fa 2c 05 01 ff f0") << "" << false;
    QTest::newRow("a code no command has") << x("ff fa 2c 7f 00 ff f0") << "" << false;
    QTest::newRow("an empty COM port subnegotiation") << x("ff fa 2c ff f0") << "" << false;
    // Subnegotiations of options other than 2c are consumed with no event.
    QTest::newRow("another option's subnegotiation") << x("ff fa 18 01 ff f0") << "" << false;
}

void tst_TelnetCodec::serverCommands()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, events);
    QFETCH(bool, suspended);
    Client client;
    client.start();
    client.receive(x("ff fd 2c"));
    // The trailing 41 checks that the decoder is back in the data state after each row's frame.
    const Client::Received r = client.receive(QByteArray(wire + x("41")));
    QCOMPARE(eventsText(r.events), events);
    QCOMPARE(client.flowSuspended(), suspended);
    QCOMPARE(r.data, QByteArray("A"));
    QCOMPARE(r.answer, QByteArray());
    // Malformed frames are dropped quietly; they do not fail the client.
    QCOMPARE(int(client.failure()), int(Client::Failure::None));
}

// ---- hostile servers -------------------------------------------------------------------------

// Fed in reads of 64 KiB as a port would: the client gives up with a reason, keeps the data
// that came before, answers little, and reads nothing more.
void tst_TelnetCodec::hostileServer_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reasonHas");

    // Bytes placed after the point of failure; since the client stops reading, neither 5a nor the
    // ff from ff ff may come out.
    const QByteArray after = x("ff ff 5a");   // data that must not come out after a failure
    const auto row = [](const char *name, const QByteArray &stream, Client::Failure failure,
                        const QByteArray &data, const QString &reasonHas) {
        QTest::newRow(name) << stream << int(failure) << data << reasonHas;
    };
    // The frame is cut off once the limit is passed, long before the megabyte ends; the reason
    // text must include "256".
    row("a subnegotiation that never ends", x("41 ff fa 2c") + QByteArray(1000000, 'x'),
        Client::Failure::SubnegotiationTooLong, x("41"), QStringLiteral("256 ﾊﾞｲﾄ"));
    row("a subnegotiation one byte too long", x("41 ff fa 2c") + QByteArray(257, 'x') + x("ff f0") + after,
        Client::Failure::SubnegotiationTooLong, x("41"), QStringLiteral("256 ﾊﾞｲﾄ"));
    // 1,000,000 bytes of NOPs with no data among them trip the command-flood check, which the
    // reason gives as 262144.
    row("1 MB of NOPs", x("42") + repeated(x("ff f1"), 500000) + after,
        Client::Failure::CommandFlood, x("42"), QStringLiteral("262144 ﾊﾞｲﾄ"));
    row("go-aheads and data marks", repeated(x("ff f9 ff f2"), 200000) + after,
        Client::Failure::CommandFlood, QByteArray(), QStringLiteral("262144 ﾊﾞｲﾄ"));
    // DO then DONT BINARY, over and over, changes the state each time, yet is stopped as endless
    // negotiation of option 0.
    row("an option switched on and off for ever", x("43") + repeated(x("ff fd 00 ff fe 00"), 100000) + after,
        Client::Failure::EndlessNegotiation, x("43"), QString::fromUtf8("オプション 0 の"));
    // A repeated WILL ECHO is refused every time, up to a per-option limit, and then the client
    // fails.
    row("a refused option asked for ever", repeated(x("ff fb 01"), 100000) + after,
        Client::Failure::EndlessNegotiation, QByteArray(), QString::fromUtf8("オプション 1 の"));
    // An option already on gets no answer, so the repeats are caught by the byte count of commands
    // and not by the negotiation limit.
    row("an agreed option asked for ever", repeated(x("ff fd 03"), 200000) + after,
        Client::Failure::CommandFlood, QByteArray(), QStringLiteral("262144 ﾊﾞｲﾄ"));
    // Repeating modem states without data between them count as idle command bytes.
    row("the same modem state for ever", repeated(x("ff fa 2c 6b 30 ff f0"), 100000) + after,
        Client::Failure::CommandFlood, QByteArray(), QStringLiteral("262144 ﾊﾞｲﾄ"));
    row("replies for ever", repeated(x("ff fa 2c 69 01 ff f0"), 100000) + after,
        Client::Failure::CommandFlood, QByteArray(), QStringLiteral("262144 ﾊﾞｲﾄ"));
    row("subnegotiations of another option for ever", repeated(x("ff fa 18 00 41 4e 53 49 ff f0"), 100000) + after,
        Client::Failure::CommandFlood, QByteArray(), QStringLiteral("262144 ﾊﾞｲﾄ"));
}

void tst_TelnetCodec::hostileServer()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, failure);
    QFETCH(QByteArray, data);
    QFETCH(QString, reasonHas);

    Client client;
    client.start();
    // Pieces of 64 KiB, the size one socket read might give.
    const Collected got = receiveAll(client, chunks(stream, 64 * 1024));
    QCOMPARE(int(client.failure()), failure);
    QCOMPARE(hex(got.data), hex(data));
    // Answers are bounded by the per-option limit: 3 bytes per negotiation, allowing for both
    // directions.
    QVERIFY2(got.answer.size() <= 2 * Negotiator::maxAnswersPerOption * 3, qPrintable(hex(got.answer)));
    // The smallest COM port frame here is 7 bytes (ff fa 2c 6b 30 ff f0), so the flood limit
    // divided by 7, doubled for margin, bounds the events.
    QVERIFY(got.events.size() <= 2 * Client::maxIdleCommandBytes / 7);
    const QString reason = client.failureText();
    // Every failure text checked here contains the fixed word in this QVERIFY and the row's
    // reasonHas fragment.
    QVERIFY(reason.contains(QString::fromUtf8("サーバー")));
    QVERIFY2(reason.contains(reasonHas), qPrintable(reason));

    // After a failure the client gives out nothing more: no data, no answer to WILL BINARY, no
    // events.
    const Client::Received later = client.receive(x("41 ff fb 00"));
    QVERIFY(later.data.isEmpty() && later.answer.isEmpty() && later.events.isEmpty());
}

// Long streams a real server can send: none of them is taken for a flood.
void tst_TelnetCodec::busyServerKeptOn_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("modemEvents");

    // Each NOP is followed by a data byte, so the idle count never builds up however long the
    // stream is.
    QTest::newRow("a NOP after every data byte") << repeated(x("41 ff f1"), 400000) << QByteArray(400000, 'A') << 0;
    // Doubled IACs are data, not commands, so a megabyte of them is no flood.
    QTest::newRow("1 MB of doubled IACs") << repeated(x("ff ff"), 500000) << QByteArray(500000, '\xff') << 0;
    // maxIdleCommandBytes / 2 - 1 NOPs of two bytes each come to two bytes under the limit, and
    // the 41 after them resets the count.
    const QByteArray nops = repeated(x("ff f1"), Client::maxIdleCommandBytes / 2 - 1);
    QTest::newRow("NOPs just short of the bound, then data, again and again")
        << repeated(nops + x("41"), 4) << QByteArray(4, 'A') << 0;
    // 50000 pairs of notifications, 0x11 then 0x01, give 100000 events with no data between them,
    // yet none is taken for a flood.
    QTest::newRow("modem lines changing all the time")
        << repeated(x("ff fa 2c 6b 11 ff f0 ff fa 2c 6b 01 ff f0"), 50000) << QByteArray() << 100000;
    // A reply followed by a data byte, 50000 times: the data keeps the client from counting a
    // flood.
    QTest::newRow("replies between data") << repeated(x("ff fa 2c 69 01 ff f0 41"), 50000) << QByteArray(50000, 'A') << 0;
}

void tst_TelnetCodec::busyServerKeptOn()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, data);
    QFETCH(int, modemEvents);

    Client client;
    client.start();
    // The greeting is read first, so the streams arrive on a client with the options agreed.
    client.receive(ser2netGreeting);
    const Collected got = receiveAll(client, chunks(stream, 64 * 1024));
    QCOMPARE(int(client.failure()), int(Client::Failure::None));
    // The sizes are compared before the contents, so a mismatch shows lost or extra bytes as a
    // count.
    QCOMPARE(got.data.size(), data.size());
    QCOMPARE(got.data, data);
    // Only the two values the modem row sends are counted; other rows expect 0.
    QCOMPARE(got.events.count(Client::Event{Client::Event::ModemState, 0, 0x11})
                 + got.events.count(Client::Event{Client::Event::ModemState, 0, 0x01}),
             qsizetype(modemEvents));
    // A client that has not failed returns an empty failure text.
    QVERIFY(client.failureText().isEmpty());
}

QTEST_GUILESS_MAIN(tst_TelnetCodec)
#include "tst_telnetcodec.moc"
