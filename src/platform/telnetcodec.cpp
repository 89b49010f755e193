/*
 * Encodes and decodes the Telnet byte stream for a serial line reached over the network, with the
 * COM port option's commands. On the way out, escape, negotiation and subnegotiation build the
 * framed bytes; lineSettings turns the Settings text and a handshake number into a LineSettings,
 * and lineCommands turns that into the commands the server needs. On the way in, Client::receive
 * feeds the wire to a Decoder, which returns one item at a time and keeps its state across calls.
 * Negotiation items go to a Negotiator that tracks each option's state per side, and COM port
 * replies become events. Client::start must run first so that a COM port option still off counts
 * as refused. Three bounds end a misbehaving server for good: an oversized subnegotiation, an
 * endless negotiation and a run of bytes that change nothing.
 */
#include "platform/telnetcodec.h"

#include "platform/commsetting.h"

#include <algorithm>
#include <cstring>

namespace Telnet {

namespace {

// The IAC code as a char, so it can be appended to byte arrays and put in byte literals.
constexpr char iacByte = char(IAC);

// Where the next IAC is in `bytes` from `from` on, or the size when there is none.
qsizetype nextIac(QByteArrayView bytes, qsizetype from)
{
    // Precondition: from is at most bytes.size(); memchr then scans only the part not yet
    // examined.
    const void *found = std::memchr(bytes.data() + from, IAC, size_t(bytes.size() - from));
    return found ? static_cast<const char *>(found) - bytes.data() : bytes.size();
}

// Copies data to out with each IAC doubled: A, IAC, B becomes A, IAC, IAC, B. A run with no IAC is
// appended in one piece.
void appendEscaped(QByteArray &out, QByteArrayView data)
{
    qsizetype from = 0;
    while (from < data.size()) {
        const qsizetype iac = nextIac(data, from);
        out.append(data.sliced(from, iac - from));
        if (iac == data.size())
            break;
        out.append(iacByte).append(iacByte);
        // Steps past the IAC that was just doubled, so the same byte is never doubled twice.
        from = iac + 1;
    }
}

// Relies on the four verbs having consecutive codes, with WILL the lowest and DONT the highest.
bool isVerb(quint8 byte)
{
    return byte >= WILL && byte <= DONT;
}

} // namespace

QByteArray escape(QByteArrayView data)
{
    QByteArray out;
    // The extra 8 bytes leave room for a few doubled IACs before the array has to grow.
    out.reserve(data.size() + 8);
    appendEscaped(out, data);
    return out;
}

QByteArray negotiation(Code verb, quint8 option)
{
    const char bytes[] = {iacByte, char(verb), char(option)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray subnegotiation(quint8 option, QByteArrayView payload)
{
    QByteArray out;
    out.reserve(payload.size() + 8);
    out.append(iacByte).append(char(SB));
    // The option byte is escaped like the payload. The closing IAC SE is appended unescaped, so it
    // stays the only place where the frame can end.
    appendEscaped(out, QByteArrayView(reinterpret_cast<const char *>(&option), 1));
    appendEscaped(out, payload);
    out.append(iacByte).append(char(SE));
    return out;
}

namespace ComPort {

// The payload is the command code followed by its value; both pass through subnegotiation's
// escaping.
QByteArray command(Command code, QByteArrayView value)
{
    QByteArray payload;
    payload.reserve(value.size() + 1);
    payload.append(char(code)).append(value);
    return subnegotiation(ComPortOption, payload);
}

QByteArray setBaudRate(quint32 baud)
{
    // Big-endian, most significant byte first: 9600 is sent as 00 00 25 80.
    const char value[] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
    return command(SetBaudRate, QByteArrayView(value, sizeof value));
}

namespace {

QByteArray oneByte(Command code, quint8 value)
{
    const char byte = char(value);
    return command(code, QByteArrayView(&byte, 1));
}

} // namespace

QByteArray setDataSize(quint8 bits) { return oneByte(SetDataSize, bits); }
QByteArray setParity(Parity parity) { return oneByte(SetParity, quint8(parity)); }
QByteArray setStopSize(StopSize stop) { return oneByte(SetStopSize, quint8(stop)); }
QByteArray setControl(Control control) { return oneByte(SetControl, quint8(control)); }
QByteArray setLineStateMask(quint8 mask) { return oneByte(SetLineStateMask, mask); }
QByteArray setModemStateMask(quint8 mask) { return oneByte(SetModemStateMask, mask); }
QByteArray purgeData(Purge purge) { return oneByte(PurgeData, quint8(purge)); }

// Every field the server cannot take gives nullopt rather than a throw; the caller decides what
// that means.
std::optional<LineSettings> lineSettings(const QString &settings, int handshaking)
{
    const std::optional<CommSetting> fields = splitCommSetting(settings);
    if (!fields)
        return std::nullopt;
    LineSettings line;

    const QString &baud = fields->baud;
    // At most 10 digits, so toULongLong cannot overflow: 9999999999 fits in 64 bits, and the range
    // check below then keeps it within 32 bits.
    if (baud.isEmpty() || baud.size() > 10
        || !std::all_of(baud.begin(), baud.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qulonglong speed = baud.toULongLong();
    if (speed == 0 || speed > 0xFFFFFFFFull)   // 0 would ask for the speed instead of setting it
        return std::nullopt;
    line.baudRate = quint32(speed);

    // Parity letters are accepted in either case, but the data and stop fields must match exactly.
    const QString parity = fields->parity.toUpper();
    if (parity == u"N")
        line.parity = Parity::None;
    else if (parity == u"O")
        line.parity = Parity::Odd;
    else if (parity == u"E")
        line.parity = Parity::Even;
    else if (parity == u"M")
        line.parity = Parity::Mark;
    else if (parity == u"S")
        line.parity = Parity::Space;
    else
        return std::nullopt;

    const QString &data = fields->data;
    if (data.size() != 1 || data.at(0) < u'5' || data.at(0) > u'8')
        return std::nullopt;
    // A single digit from 5 to 8: "7" gives 7.
    line.dataSize = quint8(data.at(0).unicode() - u'0');

    const QString &stop = fields->stop;
    if (stop == u"1")
        line.stopSize = StopSize::One;
    else if (stop == u"1.5")
        line.stopSize = StopSize::OneAndHalf;
    else if (stop == u"2")
        line.stopSize = StopSize::Two;
    else
        return std::nullopt;

    switch (handshaking) {
    case 0:
        line.flowControl = Control::NoFlow;
        break;
    case 1:
        line.flowControl = Control::XonXoff;
        break;
    case 2:
        line.flowControl = Control::Hardware;
        break;
    // The option has one control value, so "both" goes out as hardware flow control and
    // handshakeNarrowed records that XON/XOFF was left out.
    case 3:
        line.flowControl = Control::Hardware;
        line.handshakeNarrowed = true;
        break;
    default:
        return std::nullopt;
    }
    return line;
}

QByteArray lineCommands(const LineSettings &line)
{
    // Sends each setting as its own subnegotiation, in the order baud, data size, parity, stop
    // size, flow control.
    return setBaudRate(line.baudRate) + setDataSize(line.dataSize) + setParity(line.parity)
        + setStopSize(line.stopSize) + setControl(line.flowControl);
}

} // namespace ComPort

// ---------------------------------------------------------------------------------------------

qsizetype Decoder::next(QByteArrayView wire, Item &item)
{
    // Static, so the one-byte view returned for a doubled IAC stays valid after the call returns.
    static const char ff = iacByte;
    item = Item();
    // Once failed, the decoder consumes nothing and returns only Nothing items.
    if (m_failed)
        return 0;
    qsizetype i = 0;
    while (i < wire.size()) {
        const quint8 byte = quint8(wire[i]);
        switch (m_state) {
        // A run of data ends at the next IAC or at the end of wire and is returned as one Data
        // item viewing the wire.
        case InData:
            if (byte != IAC) {
                const qsizetype end = nextIac(wire, i);
                item.kind = Item::Data;
                item.bytes = wire.sliced(i, end - i);
                return end;
            }
            m_state = AfterIac;
            ++i;
            break;
        case AfterIac:
            ++i;
            if (byte == IAC) {
                m_state = InData;
                item.kind = Item::Data;
                item.bytes = QByteArrayView(&ff, 1);
                return i;
            }
            if (isVerb(byte)) {
                m_verb = byte;
                m_state = AfterVerb;
                break;
            }
            if (byte == SB) {
                m_state = AfterSb;
                break;
            }
            // Any other byte after an IAC is a two-byte command such as NOP or GA.
            m_state = InData;
            item.kind = Item::Command;
            item.code = byte;
            return i;
        case AfterVerb:
            ++i;
            m_state = InData;
            item.kind = Item::Negotiation;
            item.code = m_verb;
            item.option = byte;
            return i;
        case AfterSb:
            ++i;
            m_subOption = byte;
            m_payload.clear();
            // Reserving one byte beyond the limit lets the overflow be detected without growing
            // the array.
            m_payload.reserve(maxSubnegotiation + 1);
            m_state = InSubnegotiation;
            break;
        case InSubnegotiation: {
            const qsizetype end = nextIac(wire, i);
            // Appends at most room bytes, so the payload reaches at most maxSubnegotiation + 1. If
            // the limit were 4 and 10 payload bytes came with no IAC, room would be 5, the payload
            // size would reach 5 and the decoder would fail, having consumed i + 5.
            const qsizetype room = maxSubnegotiation + 1 - m_payload.size();
            m_payload.append(wire.sliced(i, std::min(end - i, room)));
            if (m_payload.size() > maxSubnegotiation) {
                m_failed = true;
                return std::min(end, i + room);
            }
            i = end;
            // When the IAC was found it is consumed here. When the wire ends first, the state
            // stays InSubnegotiation and the payload grows on the next call.
            if (i < wire.size()) {
                m_state = AfterSubIac;
                ++i;
            }
            break;
        }
        case AfterSubIac:
            if (byte == IAC) {
                ++i;
                m_payload.append(iacByte);
                if (m_payload.size() > maxSubnegotiation) {
                    m_failed = true;
                    return i;
                }
                m_state = InSubnegotiation;
                break;
            }
            if (byte == SE) {
                ++i;
                m_state = InData;
                item.kind = Item::Subnegotiation;
                item.option = m_subOption;
                item.bytes = m_payload;
                return i;
            }
            // The subnegotiation never ended: it is dropped, and this IAC starts a command.
            m_payload.clear();
            // i is not advanced, so this same byte is read again as the byte that follows an IAC.
            m_state = AfterIac;
            break;
        }
    }
    // Reached when the wire ends in the middle of a sequence: the item stays Nothing, every byte
    // counts as consumed, and the state carries over to the next call.
    return i;
}

// ---------------------------------------------------------------------------------------------

Negotiator::Policy Negotiator::clientPolicy()
{
    Policy policy;
    // Locally the client offers Binary, Suppress Go Ahead and the COM port option; from the server
    // it accepts only Binary and Suppress Go Ahead. Every other option is refused.
    policy.local[Binary] = policy.local[SuppressGoAhead] = policy.local[ComPortOption] = true;
    policy.remote[Binary] = policy.remote[SuppressGoAhead] = true;
    return policy;
}

Negotiator::Entry &Negotiator::entry(Side side, quint8 option)
{
    return side == Side::Local ? m_local[option] : m_remote[option];
}

Negotiator::State Negotiator::state(Side side, quint8 option) const
{
    return side == Side::Local ? m_local[option].state : m_remote[option].state;
}

QByteArray Negotiator::answer(Side side, quint8 option, bool on)
{
    Entry &e = entry(side, option);
    // Bounds the replies per option and side. One reply too many fails the whole negotiator,
    // records the option and sends nothing further.
    if (e.answers >= maxAnswersPerOption) {
        m_failed = true;
        m_failedOption = option;
        return {};
    }
    ++e.answers;
    if (side == Side::Local)
        return negotiation(on ? WILL : WONT, option);
    return negotiation(on ? DO : DONT, option);
}

QByteArray Negotiator::request(Side side, quint8 option)
{
    const bool wanted = side == Side::Local ? m_policy.local[option] : m_policy.remote[option];
    Entry &e = entry(side, option);
    // Asks only from the No state and only for options the policy wants, so calling start again
    // sends no duplicate requests.
    if (m_failed || !wanted || e.state != State::No)
        return {};
    e.state = State::WantYes;
    return negotiation(side == Side::Local ? WILL : DO, option);
}

QByteArray Negotiator::receive(quint8 verb, quint8 option)
{
    if (m_failed || !isVerb(verb))
        return {};
    // WILL and WONT speak of the server's side, DO and DONT of the client's.
    const Side side = (verb == WILL || verb == WONT) ? Side::Remote : Side::Local;
    const bool on = verb == WILL || verb == DO;
    const bool wanted = side == Side::Local ? m_policy.local[option] : m_policy.remote[option];
    Entry &e = entry(side, option);
    switch (e.state) {
    case State::No:
        if (!on)
            return {};   // already off: nothing to answer
        if (!wanted)
            return answer(side, option, false);
        e.state = State::Yes;
        return answer(side, option, true);
    case State::Yes:
        if (on)
            return {};   // already on
        e.state = State::No;
        return answer(side, option, false);
    // Answers to the client's own requests are not counted against maxAnswersPerOption.
    case State::WantYes:
        // The answer to the client's request: agreed or refused, and never answered.
        e.state = on ? State::Yes : State::No;
        return {};
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

QByteArray Client::start()
{
    using Side = Negotiator::Side;
    QByteArray out = m_negotiator.request(Side::Local, Binary);
    out += m_negotiator.request(Side::Remote, Binary);
    out += m_negotiator.request(Side::Local, SuppressGoAhead);
    out += m_negotiator.request(Side::Remote, SuppressGoAhead);
    out += m_negotiator.request(Side::Local, ComPortOption);
    // From here on, a COM port option back in the No state reads as Refused rather than NotAsked.
    m_comPortAsked = true;
    return out;
}

Client::ComPortState Client::comPortState() const
{
    switch (m_negotiator.state(Negotiator::Side::Local, ComPortOption)) {
    case Negotiator::State::Yes:
        return ComPortState::Accepted;
    case Negotiator::State::WantYes:
        return ComPortState::Pending;
    case Negotiator::State::No:
        break;
    }
    return m_comPortAsked ? ComPortState::Refused : ComPortState::NotAsked;
}

Client::Received Client::receive(QByteArrayView wire)
{
    Received out;
    out.data.reserve(wire.size());
    qsizetype pos = 0;
    while (pos < wire.size() && m_failure == Failure::None) {
        Decoder::Item item;
        // The decoder reports how many bytes it used; an item left incomplete at the end of wire
        // still consumes those bytes.
        const qsizetype used = m_decoder.next(wire.sliced(pos), item);
        pos += used;
        if (m_decoder.failed()) {
            m_failure = Failure::SubnegotiationTooLong;
            break;
        }
        // Bytes of items that change nothing, such as commands, repeated notifications and
        // replies, add up in m_idleBytes. Data or any change resets the count, and passing
        // maxIdleCommandBytes fails with CommandFlood.
        bool changed = false;
        switch (item.kind) {
        case Decoder::Item::Data:
            out.data.append(item.bytes);
            changed = true;
            break;
        case Decoder::Item::Negotiation:
            changed = negotiate(item, out);
            break;
        case Decoder::Item::Subnegotiation:
            if (item.option == ComPortOption)
                changed = comPort(item.bytes, out);
            break;
        case Decoder::Item::Command:   // NOP, GA, DM, BRK, ...: nothing for a serial line
        case Decoder::Item::Nothing:
            break;
        }
        if (m_failure != Failure::None)
            break;
        if (changed) {
            m_idleBytes = 0;
        } else {
            m_idleBytes += used;
            if (m_idleBytes > maxIdleCommandBytes)
                m_failure = Failure::CommandFlood;
        }
    }
    return out;
}

bool Client::negotiate(const Decoder::Item &item, Received &out)
{
    using Side = Negotiator::Side;
    const Side side = (item.code == WILL || item.code == WONT) ? Side::Remote : Side::Local;
    const Negotiator::State before = m_negotiator.state(side, item.option);
    // The COM port state is compared before and after, so an event is sent only on a real
    // transition.
    const ComPortState portBefore = comPortState();
    out.answer += m_negotiator.receive(item.code, item.option);
    if (m_negotiator.failed()) {
        m_failure = Failure::EndlessNegotiation;
        m_failedOption = m_negotiator.failedOption();
        return false;
    }
    const ComPortState portAfter = comPortState();
    if (portAfter != portBefore) {
        if (portAfter == ComPortState::Accepted) {
            m_comPortAsked = true;   // turned off later, it counts as refused
            out.events.append({Event::ComPortAccepted, 0, 0});
        } else if (portAfter == ComPortState::Refused) {
            out.events.append({Event::ComPortRefused, 0, 0});
        }
    }
    // A refused request changes nothing; the negotiator's own bound stops a server that
    // keeps asking.
    return m_negotiator.state(side, item.option) != before;
}

bool Client::comPort(QByteArrayView payload, Received &out)
{
    // The server's codes are the client's codes plus serverOffset; anything below the offset is
    // ignored.
    if (payload.isEmpty() || quint8(payload[0]) < ComPort::serverOffset)
        return false;
    const quint8 code = quint8(payload[0]) - ComPort::serverOffset;
    const QByteArrayView value = payload.sliced(1);
    switch (code) {
    case ComPort::NotifyModemState:
    case ComPort::NotifyLineState: {
        if (value.size() != 1)
            return false;
        const quint8 state = quint8(value[0]);
        const bool modem = code == ComPort::NotifyModemState;
        std::optional<quint8> &last = modem ? m_modemState : m_lineState;
        const bool changed = last != state;
        last = state;
        // The event is sent on every notification, but only a new value counts as a change, so
        // identical repeats count toward the flood bound.
        out.events.append({modem ? Event::ModemState : Event::LineState, 0, state});
        return changed;
    }
    case ComPort::FlowControlSuspend:
    case ComPort::FlowControlResume: {
        const bool suspend = code == ComPort::FlowControlSuspend;
        // A suspend or resume that repeats the current state sends no event.
        if (m_flowSuspended == suspend)
            return false;
        m_flowSuspended = suspend;
        out.events.append({suspend ? Event::FlowSuspended : Event::FlowResumed, 0, 0});
        return true;
    }
    case ComPort::SetBaudRate:
        if (value.size() != 4)
            return false;
        // The four value bytes are put back together big-endian, so 00 00 25 80 gives 9600.
        out.events.append({Event::Reply, code,
                           quint32(quint8(value[0])) << 24 | quint32(quint8(value[1])) << 16
                               | quint32(quint8(value[2])) << 8 | quint32(quint8(value[3]))});
        return false;
    case ComPort::SetDataSize:
    case ComPort::SetParity:
    case ComPort::SetStopSize:
    case ComPort::SetControl:
    case ComPort::SetLineStateMask:
    case ComPort::SetModemStateMask:
    case ComPort::PurgeData:
        if (value.size() != 1)
            return false;
        out.events.append({Event::Reply, code, quint8(value[0])});
        return false;
    default:   // SIGNATURE and codes no client command has
        return false;
    }
}

QString Client::failureText() const
{
    // Empty while nothing has failed; otherwise a Japanese description with the bound or the
    // option number filled in.
    switch (m_failure) {
    case Failure::None:
        break;
    case Failure::SubnegotiationTooLong:
        return QString::fromUtf8("サーバーが %1 ﾊﾞｲﾄを超える Telnet のサブネゴシエーションを送ってきました")
            .arg(Decoder::maxSubnegotiation);
    case Failure::EndlessNegotiation:
        return QString::fromUtf8("サーバーが Telnet のオプション %1 の交渉を終わりなく繰り返します")
            .arg(m_failedOption);
    case Failure::CommandFlood:
        return QString::fromUtf8("サーバーが ﾃﾞｰﾀのない Telnet のコマンドを %1 ﾊﾞｲﾄ以上続けて送ってきました")
            .arg(maxIdleCommandBytes);
    }
    return {};
}

} // namespace Telnet
