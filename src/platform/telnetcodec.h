#pragma once
// Telnet (RFC 854, 855) with the options a client of a serial-port server uses: BINARY
// (RFC 856), SUPPRESS-GO-AHEAD (RFC 858) and COM-PORT-OPTION (RFC 2217, option 44). A pure,
// incremental codec: no socket, no timer, no thread. The network port writes what it returns
// and feeds it what it reads, split anywhere.
//
// Data. The server's serial line carries any byte. On the wire a 0xFF data byte is 0xFF 0xFF
// (IAC IAC) both ways, and nothing else changes: CR NUL and CR LF pass as they are, with BINARY
// agreed or not. The NVT rule that a lone CR travels as CR NUL is not applied either way:
// servers for serial ports pass the bytes through untouched (ser2net does so even with BINARY
// refused), and the rule would put NULs on the line or take them off it. So a file of any
// bytes goes through byte-exact.
//
//   escape(data)                     the data as sent: every 0xFF doubled.
//   negotiation(verb, option)        IAC WILL|WONT|DO|DONT option.
//   subnegotiation(option, payload)  IAC SB option payload IAC SE, 0xFF in the payload doubled.
//
// ComPort (RFC 2217). The client sends WILL COM-PORT-OPTION and the server answers DO (or
// DONT); the client's commands carry codes 0-12, the server's replies and notifications the
// same codes + 100. Each encoder below gives one whole subnegotiation, escaped, ready for the
// wire; a value 0 asks for the current setting instead of changing it. Servers answer some
// SET-CONTROL values and not others, and echo values they did not apply (ser2net answers a
// request for DTR with 7): a reply is reported, never needed or trusted.
//
//   setBaudRate(baud)        4 bytes, big-endian.        setDataSize(5..8)
//   setParity(Parity)        1 none, 2 odd, 3 even, 4 mark, 5 space.
//   setStopSize(StopSize)    1 one, 2 two, 3 one and a half.
//   setControl(Control)      flow (1 none, 2 XON/XOFF, 3 hardware), BREAK on 5 / off 6,
//                            DTR on 8 / off 9, RTS on 11 / off 12, and the requests 0, 4, 7, 10.
//   setLineStateMask(mask), setModemStateMask(mask)   which changes the server notifies.
//   purgeData(Purge)         drops what the server holds: received, to send, or both.
//
//   lineSettings(settings, handshaking)  the program's "baud,parity,data,stop" (see
//       platform/serialport.h: parity N, O, E, M, S in either case, data 5 to 8, stop 1, 1.5 or
//       2) and handshake (0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both) as COM port values; nullopt
//       for anything else (a missing field, a speed of 0 or past 32 bits, a handshake outside
//       0-3). The port checks the text first with its own Japanese messages; this only maps.
//       One SET-CONTROL value carries one flow control, so handshake 3 goes out as hardware
//       flow control and `handshakeNarrowed` is set, for the caller to say so once. 1.5 stop
//       bits go out as the protocol's 1.5 (3); a server on a POSIX system cannot set it and
//       keeps its stop bits (ser2net neither changes them nor replies).
//   lineCommands(line)  SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE and SET-CONTROL
//       (flow), in that order: what the port sends once the option is accepted and after each
//       change of the settings or the handshake.
//
// Decoder. Splits the wire into data, option negotiations, subnegotiations and the other
// commands (NOP, GA, DM, BRK, ...; an IAC before a byte that is no command counts as one). It
// keeps its place between calls, so a command split between two reads at any byte is read
// whole. A subnegotiation is held until its IAC SE, 0xFF 0xFF inside it read as one 0xFF. An
// IAC followed by anything but IAC or SE inside a subnegotiation means its end never came: it
// is dropped and the IAC starts a command afresh. A subnegotiation longer than
// maxSubnegotiation bytes (one that never ends among them) stops the decoder for good: failed().
//
// Negotiator. The options' states by the Q method of RFC 1143, for both sides: Local (the
// client performs it: it sends WILL/WONT, the server DO/DONT) and Remote (the server performs
// it). The client wants BINARY and SUPPRESS-GO-AHEAD on both sides and COM-PORT-OPTION on its
// own side; it refuses everything else (ECHO included) with DONT or WONT. It answers a request
// only when the request changes the option's state or is refused, and never answers an answer,
// so two parties cannot loop. The client never asks to turn an option off, so the WANTNO states
// and the queue of RFC 1143 never arise. An option that needed more than
// maxAnswersPerOption answers on one side (a server that keeps switching it, or keeps asking
// for a refused one) fails the negotiator: failed(), and nothing more is answered.
//
// Client. The receiving side of a connection: decoder, negotiator and the COM port's replies.
//   start()         the requests to send right after connecting: WILL and DO BINARY, WILL and
//                   DO SUPPRESS-GO-AHEAD, WILL COM-PORT-OPTION, each unless already agreed.
//                   The server may ask first (ser2net does); the crossing requests settle
//                   without further answers.
//   receive(wire)   the data bytes, the answers to send back at once (in order, before any
//                   later data), and the events: the COM port option accepted or refused, every
//                   modem-state and line-state notification, the replies to the client's
//                   commands, flow control suspended or resumed by the server (the caller holds
//                   its data meanwhile). Subnegotiations of other options and a SIGNATURE from
//                   the server are consumed.
//   comPortState()  NotAsked before start(); Pending while the server has not answered;
//                   Accepted; Refused (DONT, or turned off later). The caller's timeout (2 s:
//                   "the server ignores the option") reads Pending; data flows meanwhile.
//   modemState()    the last NOTIFY-MODEMSTATE (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80 and the
//                   delta bits below them); nullopt until one came.
//   failure()       a hostile or broken server: a subnegotiation past maxSubnegotiation bytes
//                   (or one that never ends), an option negotiated past the negotiator's bound,
//                   or maxIdleCommandBytes of commands in a row that change nothing (NOPs,
//                   repeated requests, repeated notifications, replies) with no data among them.
//                   Every buffer is bounded and each call's work is linear in what it is given;
//                   after a failure nothing more is read and the caller closes the connection,
//                   naming failureText() (Japanese) as the reason. Data decoded before the point
//                   of failure is still returned.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace Telnet {

// The command bytes of RFC 854; each follows IAC on the wire.
enum Code : quint8 {
    SE = 240,    // end of subnegotiation
    NOP = 241,
    DM = 242,    // data mark
    BRK = 243,
    IP = 244,
    AO = 245,
    AYT = 246,
    EC = 247,
    EL = 248,
    GA = 249,    // go ahead
    SB = 250,    // start of subnegotiation
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
};

enum Option : quint8 {
    Binary = 0,
    Echo = 1,
    SuppressGoAhead = 3,
    ComPortOption = 44,
};

QByteArray escape(QByteArrayView data);
// `verb` is WILL, WONT, DO or DONT.
QByteArray negotiation(Code verb, quint8 option);
QByteArray subnegotiation(quint8 option, QByteArrayView payload);

namespace ComPort {

// The client's command codes; the server's replies and notifications carry code + serverOffset.
enum Command : quint8 {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr quint8 serverOffset = 100;

enum class Parity : quint8 { Request = 0, None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
enum class StopSize : quint8 { Request = 0, One = 1, Two = 2, OneAndHalf = 3 };
enum class Control : quint8 {
    RequestFlow = 0, NoFlow = 1, XonXoff = 2, Hardware = 3,
    RequestBreak = 4, BreakOn = 5, BreakOff = 6,
    RequestDtr = 7, DtrOn = 8, DtrOff = 9,
    RequestRts = 10, RtsOn = 11, RtsOff = 12,
};
// The server's buffers: what the device sent and the client has not had yet, what the client
// sent and the device has not had yet.
enum class Purge : quint8 { ReceiveBuffer = 1, TransmitBuffer = 2, Both = 3 };

// The bits of NOTIFY-MODEMSTATE and SET-MODEMSTATE-MASK.
namespace ModemState {
inline constexpr quint8 CtsDelta = 0x01, DsrDelta = 0x02, RingTrailingEdge = 0x04, DcdDelta = 0x08,
                        Cts = 0x10, Dsr = 0x20, Ring = 0x40, Dcd = 0x80;
}
// The bits of NOTIFY-LINESTATE and SET-LINESTATE-MASK.
namespace LineState {
inline constexpr quint8 DataReady = 0x01, Overrun = 0x02, ParityError = 0x04, FramingError = 0x08,
                        BreakDetected = 0x10, HoldingRegisterEmpty = 0x20, ShiftRegisterEmpty = 0x40,
                        Timeout = 0x80;
}

// One command with its value bytes, as a whole subnegotiation of the option.
QByteArray command(Command code, QByteArrayView value);
QByteArray setBaudRate(quint32 baud);
QByteArray setDataSize(quint8 bits);
QByteArray setParity(Parity parity);
QByteArray setStopSize(StopSize stop);
QByteArray setControl(Control control);
QByteArray setLineStateMask(quint8 mask);
QByteArray setModemStateMask(quint8 mask);
QByteArray purgeData(Purge purge);

struct LineSettings
{
    quint32 baudRate = 9600;
    quint8 dataSize = 8;
    Parity parity = Parity::None;
    StopSize stopSize = StopSize::One;
    Control flowControl = Control::NoFlow;
    bool handshakeNarrowed = false;   // handshake 3 (both) asked, hardware flow control sent
    bool operator==(const LineSettings &) const = default;
};

std::optional<LineSettings> lineSettings(const QString &settings, int handshaking);
QByteArray lineCommands(const LineSettings &line);

} // namespace ComPort

class Decoder
{
public:
    static constexpr qsizetype maxSubnegotiation = 256;   // payload bytes after the option

    struct Item
    {
        enum Kind { Nothing, Data, Negotiation, Subnegotiation, Command };
        Kind kind = Nothing;       // Nothing: the bytes used began or continued a command
        QByteArrayView bytes;      // Data: data bytes (a view into the wire, or one 0xFF for
                                   // IAC IAC); Subnegotiation: the payload after the option,
                                   // unescaped, valid until the next call
        quint8 code = 0;           // Negotiation: WILL, WONT, DO or DONT; Command: the byte after IAC
        quint8 option = 0;         // Negotiation, Subnegotiation
    };

    // Reads one item from the start of `wire` and returns how many bytes it used: at least
    // one while `wire` is not empty and the decoder has not failed, else 0.
    qsizetype next(QByteArrayView wire, Item &item);
    bool failed() const { return m_failed; }

private:
    enum State { InData, AfterIac, AfterVerb, AfterSb, InSubnegotiation, AfterSubIac };
    State m_state = InData;
    quint8 m_verb = 0;
    quint8 m_subOption = 0;
    QByteArray m_payload;
    bool m_failed = false;
};

class Negotiator
{
public:
    static constexpr int maxAnswersPerOption = 16;

    enum class Side { Local, Remote };
    enum class State { No, Yes, WantYes };

    // The client's policy (see above); tests may build a peer with another.
    struct Policy
    {
        std::array<bool, 256> local{};
        std::array<bool, 256> remote{};
    };
    static Policy clientPolicy();

    explicit Negotiator(const Policy &policy = clientPolicy()) : m_policy(policy) {}

    // Asks the server to turn `option` on for `side`; empty when the option is on or asked
    // already, or the policy does not want it.
    QByteArray request(Side side, quint8 option);
    // The answer to a WILL, WONT, DO or DONT from the server; empty when none is due.
    QByteArray receive(quint8 verb, quint8 option);

    State state(Side side, quint8 option) const;
    bool enabled(Side side, quint8 option) const { return state(side, option) == State::Yes; }
    bool failed() const { return m_failed; }
    quint8 failedOption() const { return m_failedOption; }

private:
    struct Entry
    {
        State state = State::No;
        quint8 answers = 0;
    };
    Entry &entry(Side side, quint8 option);
    QByteArray answer(Side side, quint8 option, bool on);

    Policy m_policy;
    std::array<Entry, 256> m_local{};
    std::array<Entry, 256> m_remote{};
    bool m_failed = false;
    quint8 m_failedOption = 0;
};

class Client
{
public:
    static constexpr qsizetype maxIdleCommandBytes = 256 * 1024;

    enum class ComPortState { NotAsked, Pending, Accepted, Refused };
    enum class Failure { None, SubnegotiationTooLong, EndlessNegotiation, CommandFlood };

    struct Event
    {
        enum Kind { ComPortAccepted, ComPortRefused, ModemState, LineState, Reply, FlowSuspended, FlowResumed };
        Kind kind = ComPortAccepted;
        quint8 command = 0;   // Reply: the client's command it answers (1-5, 10-12)
        quint32 value = 0;    // ModemState, LineState: the state byte; Reply: its value (the
                              // speed for SET-BAUDRATE)
        bool operator==(const Event &) const = default;
    };

    struct Received
    {
        QByteArray data;
        QByteArray answer;
        QList<Event> events;
    };

    QByteArray start();
    Received receive(QByteArrayView wire);

    ComPortState comPortState() const;
    bool enabled(Negotiator::Side side, quint8 option) const { return m_negotiator.enabled(side, option); }
    std::optional<quint8> modemState() const { return m_modemState; }
    std::optional<quint8> lineState() const { return m_lineState; }
    bool flowSuspended() const { return m_flowSuspended; }
    Failure failure() const { return m_failure; }
    QString failureText() const;

private:
    // Returns whether the item changed anything (data, a state, a new notification).
    bool negotiate(const Decoder::Item &item, Received &out);
    bool comPort(QByteArrayView payload, Received &out);

    Decoder m_decoder;
    Negotiator m_negotiator;
    bool m_comPortAsked = false;
    std::optional<quint8> m_modemState;
    std::optional<quint8> m_lineState;
    bool m_flowSuspended = false;
    qsizetype m_idleBytes = 0;
    Failure m_failure = Failure::None;
    quint8 m_failedOption = 0;
};

} // namespace Telnet
