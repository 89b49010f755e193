#include "platform/serialport.h"

#include "platform/appinfo.h"
#include "platform/commsetting.h"
#include "platform/platformerror.h"
#include "platform/portinfo.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>
#include <optional>
#include <utility>
#include <cerrno>
#include <climits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// The line settings a "baud,parity,data,stop" string stands for.
struct LineSettings
{
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

constexpr qint32 baudRates[] = {
    50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 14400, 19200, 28800,
    38400, 56000, 57600, 115200, 128000, 230400, 256000, 460800, 500000, 576000, 921600,
    1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

Error invalid(const QString &description)
{
    return Error(errInvalidValue, description);
}

LineSettings parseSettings(const QString &text)
{
    const std::optional<CommSetting> split = splitCommSetting(text);
    if (!split)
        throw invalid(u"通信設定 \"%1\" の項目の数が正しくありません。"_s.arg(shortened(text)));
    const CommSetting &fields = *split;
    if (fields.baud.isEmpty() || fields.parity.isEmpty() || fields.data.isEmpty() || fields.stop.isEmpty())
        throw invalid(u"通信設定 \"%1\" に空の項目があります。"_s.arg(shortened(text)));

    LineSettings line;
    const Decimal baud = parseDecimal(fields.baud, BaudRateRules);
    line.baudRate = qint32(baud.value);
    if (!baud.ok() || std::find(std::begin(baudRates), std::end(baudRates), line.baudRate) == std::end(baudRates))
        throw invalid(u"ﾎﾞｰﾚｰﾄ %1 は使用できません。"_s.arg(shortened(fields.baud)));

    const QString parity = fields.parity.toUpper();
    if (parity == u"N")
        line.parity = QSerialPort::NoParity;
    else if (parity == u"E")
        line.parity = QSerialPort::EvenParity;
    else if (parity == u"O")
        line.parity = QSerialPort::OddParity;
    else if (parity == u"M")
        line.parity = QSerialPort::MarkParity;
    else if (parity == u"S")
        line.parity = QSerialPort::SpaceParity;
    else
        throw invalid(u"ﾊﾟﾘﾃｨｰ %1 は使用できません。"_s.arg(shortened(fields.parity)));

    const QString &data = fields.data;
    if (data == u"5")
        line.dataBits = QSerialPort::Data5;
    else if (data == u"6")
        line.dataBits = QSerialPort::Data6;
    else if (data == u"7")
        line.dataBits = QSerialPort::Data7;
    else if (data == u"8")
        line.dataBits = QSerialPort::Data8;
    else
        throw invalid(u"ﾃﾞｰﾀ長 %1 は使用できません。"_s.arg(shortened(data)));

    const QString &stop = fields.stop;
    if (stop == u"1")
        line.stopBits = QSerialPort::OneStop;
    else if (stop == u"2")
        line.stopBits = QSerialPort::TwoStop;
    else if (stop == u"1.5")
#ifdef Q_OS_WIN
        line.stopBits = QSerialPort::OneAndHalfStop;
#else
        // POSIX terminals have no 1.5 stop bits (Qt would quietly send 1). Two stop bits are
        // the safe stand-in: a receiver that expects 1.5 takes a longer stop as idle line.
        line.stopBits = QSerialPort::TwoStop;
#endif
    else
        throw invalid(u"ｽﾄｯﾌﾟﾋﾞｯﾄ %1 は使用できません。"_s.arg(shortened(stop)));
    return line;
}

QSerialPort::FlowControl flowControlFor(int handshaking)
{
    switch (handshaking) {
    case 1:
        return QSerialPort::SoftwareControl;
    case 2:
    case 3:
        // Qt has no mode for RTS/CTS and XON/XOFF together: "both" is Qt's hardware flow
        // control, and the software flags are added through the handle (addSoftwareFlow).
        return QSerialPort::HardwareControl;
    default:
        return QSerialPort::NoFlowControl;
    }
}

// Gives the line settings to the port; on an open port they take effect at once. Returns
// false (the port's error says why) when the device refuses the speed or stop bits.
bool applyLine(QSerialPort &port, const LineSettings &line)
{
    if (!port.setBaudRate(line.baudRate) || !port.setStopBits(line.stopBits))
        return false;
    // Some devices keep a framing of their own (a pseudo-terminal is always 8 bits without
    // parity, some USB adapters have no 5- or 6-bit frames): the driver quietly keeps what it
    // can do, and Qt, reading the setting back, calls that a failure. The open takes such a
    // device as it is, so a change on the open port does the same.
    port.setDataBits(line.dataBits);
    port.setParity(line.parity);
    return true;
}

QString dataBitsText(QSerialPort::DataBits bits)
{
    return QString::number(int(bits));
}

QString parityText(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::EvenParity: return u"E"_s;
    case QSerialPort::OddParity: return u"O"_s;
    case QSerialPort::MarkParity: return u"M"_s;
    case QSerialPort::SpaceParity: return u"S"_s;
    default: return u"N"_s;
    }
}

QString stopBitsText(QSerialPort::StopBits stop)
{
    switch (stop) {
    case QSerialPort::TwoStop: return u"2"_s;
    case QSerialPort::OneAndHalfStop: return u"1.5"_s;
    default: return u"1"_s;
    }
}

// The framing the open port's line has now, as the driver reports it; nothing where the
// system cannot say.
std::optional<LineSettings> lineOf(QSerialPort &port)
{
#ifdef Q_OS_UNIX
    termios tio;
    if (::tcgetattr(int(port.handle()), &tio) != 0)
        return std::nullopt;
    LineSettings line;
    switch (tio.c_cflag & CSIZE) {
    case CS5: line.dataBits = QSerialPort::Data5; break;
    case CS6: line.dataBits = QSerialPort::Data6; break;
    case CS7: line.dataBits = QSerialPort::Data7; break;
    default: line.dataBits = QSerialPort::Data8; break;
    }
    if (!(tio.c_cflag & PARENB))
        line.parity = QSerialPort::NoParity;
#ifdef CMSPAR
    else if (tio.c_cflag & CMSPAR)
        line.parity = (tio.c_cflag & PARODD) ? QSerialPort::MarkParity : QSerialPort::SpaceParity;
#endif
    else
        line.parity = (tio.c_cflag & PARODD) ? QSerialPort::OddParity : QSerialPort::EvenParity;
    line.stopBits = (tio.c_cflag & CSTOPB) ? QSerialPort::TwoStop : QSerialPort::OneStop;
    return line;
#else
    Q_UNUSED(port);
    return std::nullopt;
#endif
}

// The fields of `asked` that `taken` differs in: data bits, parity, stop bits.
QList<SettingNotTaken> differences(const LineSettings &asked, const LineSettings &taken)
{
    QList<SettingNotTaken> out;
    if (asked.dataBits != taken.dataBits)
        out.append({SettingNotTaken::DataBits, dataBitsText(asked.dataBits), dataBitsText(taken.dataBits)});
    if (asked.parity != taken.parity)
        out.append({SettingNotTaken::Parity, parityText(asked.parity), parityText(taken.parity)});
    if (asked.stopBits != taken.stopBits)
        out.append({SettingNotTaken::StopBits, stopBitsText(asked.stopBits), stopBitsText(taken.stopBits)});
    return out;
}

QString labelFor(const QString &path, int port)
{
    const QString com = u"COM%1"_s.arg(port);
    return path == com ? path : u"%1 (%2)"_s.arg(path, com);
}

// Why the port refused an operation, in Japanese. Qt gives no error number, only its own
// classification (and English text, which the program never shows).
QString reasonFor(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return systemErrorText(ENOENT);
    case QSerialPort::PermissionError: return systemErrorText(EACCES);
    case QSerialPort::ResourceError: return systemErrorText(EIO);
    case QSerialPort::WriteError: return u"書き込みに失敗しました"_s;
    case QSerialPort::ReadError: return u"読み込みに失敗しました"_s;
    case QSerialPort::UnsupportedOperationError: return u"デバイスがこの設定に対応していません"_s;
    case QSerialPort::TimeoutError: return u"時間切れになりました"_s;
    default: return u"デバイスが要求を受け付けません"_s;
    }
}

#ifdef Q_OS_UNIX
// What stands at `path`, without opening it (opening a serial device raises its modem lines):
// 0 for a character device, else the error number that says why it cannot be a port (the
// stat failure, EISDIR for a folder, ENOTTY for a file, FIFO or socket).
int statDevice(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return S_ISCHR(st.st_mode) ? 0 : ENOTTY;
}

// Why a device that QSerialPort could not open refuses, learnt by opening it once more
// without waiting (O_NONBLOCK) and without making it the controlling terminal, and closing it
// at once: the error number of the open, ENOTTY for a device that is not a terminal, 0 when
// it opens as a terminal (what failed was then Qt's own lock file or setup).
int probeDevice(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int code = ::isatty(fd) ? 0 : ENOTTY;
    ::close(fd);
    return code;
}
#endif

// A device the user may not open: what to do about it. On Debian the serial devices belong
// to the group dialout; membership takes effect with the next login.
QString accessAdvice(const QString &label)
{
    QString user = currentUserName();
    if (user.isEmpty())
        user = u"<ユーザー名>"_s;
    return u"ﾎﾟｰﾄ %1 にアクセスする権限がありません。\n"
                             u"シリアルﾎﾟｰﾄを使うには、ユーザー %2 を dialout グループに加えてから、"
                             u"いったんログアウトしてログインし直してください。Debian では次のコマンドです:\n"
                             u"    sudo adduser %2 dialout\n"
                             u"（または sudo usermod -aG dialout %2）"_s
        .arg(label, user);
}

// The failure of opening `label`, from the system's error number `code` (0 when there is
// none) and what Qt said.
Error openFailure(const QString &label, int code, QSerialPort::SerialPortError qtError)
{
    if (code == 0) {
        if (qtError == QSerialPort::PermissionError)
            code = EBUSY;   // the device opens, but its lock is held: another program uses it
        else if (qtError == QSerialPort::DeviceNotFoundError)
            code = ENOENT;
    }
    switch (code) {
    case ENOENT:
        return Error(errPortOpen, u"ﾎﾟｰﾄ %1 が見つかりません。"_s.arg(label));
    case EACCES:
    case EPERM:
        return Error(errPortOpen, accessAdvice(label));
    case EBUSY:
        return Error(errPortOpen, u"ﾎﾟｰﾄ %1 は他のプログラムが使用中です。"_s.arg(label));
    case 0:
        return Error(errPortOpen, u"ﾎﾟｰﾄ %1 を開けません（%2）。"_s.arg(label, reasonFor(qtError)));
    default:
        return Error(errPortOpen, u"ﾎﾟｰﾄ %1 を開けません（%2）。"_s.arg(label, systemErrorText(code)));
    }
}

// Adds XON/XOFF in both directions to the flow control Qt has set on the open port. Qt
// clears these flags whenever it sets hardware flow control, so this follows every change Qt
// makes to the line. Returns the system's error number, 0 on success.
int addSoftwareFlow(QSerialPort &port)
{
#ifdef Q_OS_UNIX
    const int fd = int(port.handle());
    termios tio;
    if (::tcgetattr(fd, &tio) != 0)
        return errno;
    if ((tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF) && !(tio.c_iflag & IXANY))
        return 0;
    tio.c_iflag |= IXON | IXOFF;
    tio.c_iflag &= ~tcflag_t(IXANY);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0 ? 0 : errno;
#else
    // On Windows the device control block holds both; Qt 6.4 offers no way to set them
    // together there, so "both" runs as RTS/CTS.
    Q_UNUSED(port);
    return 0;
#endif
}

int clampedCount(qint64 n)
{
    return int(std::clamp<qint64>(n, 0, INT_MAX));
}

} // namespace

MSComm::MSComm(QObject *parent)
    : ModemLines(parent)
    , m_settings(u"9600,N,8,1"_s)
{
    // The far end times the break: a precise timer keeps it near BreakMs.
    m_breakTimer.setSingleShot(true);
    m_breakTimer.setTimerType(Qt::PreciseTimer);
    m_breakTimer.setInterval(BreakMs);
    m_breakTimer.callOnTimeout(this, &MSComm::endBreak);
}

MSComm::~MSComm()
{
    stopBreak();
    if (m_port && m_port->isOpen())
        m_port->close();
}

#ifndef Q_OS_WIN
// The entry ports/COM<n> of the application folder, which names the device of port n.
static QFileInfo portLink(int port)
{
    return QFileInfo(QDir(App::folder()).filePath(u"ports/COM%1"_s.arg(port)));
}
#endif

bool MSComm::linkedPort(int port)
{
#ifdef Q_OS_WIN
    Q_UNUSED(port);
    return false;
#else
    const QFileInfo link = portLink(port);
    return link.isSymLink() || link.exists();
#endif
}

QString MSComm::devicePathFor(int port)
{
#ifdef Q_OS_WIN
    return u"COM%1"_s.arg(port);
#else
    // A link in the application folder names the device; QSerialPort gets the real path, so
    // its lock file is the same whichever name the device is opened by.
    const QFileInfo link = portLink(port);
    if (link.isSymLink()) {
        const QFileInfo target(link.symLinkTarget());
        return target.exists() ? target.canonicalFilePath() : target.absoluteFilePath();
    }
    if (link.exists())
        return link.canonicalFilePath();
    return u"/dev/ttyS%1"_s.arg(port - 1);
#endif
}

QString MSComm::portLabel() const
{
    return labelFor(m_open ? m_openPath : devicePath(), m_commPort);
}

void MSComm::setCommPort(int port)
{
    if (m_open)
        throw invalid(u"ﾎﾟｰﾄを開いている間はﾎﾟｰﾄ番号を変更できません。"_s);
    if (port < 1 || port > 255)
        throw invalid(u"ﾎﾟｰﾄ番号 %1 は使用できません。"_s.arg(port));
    m_commPort = port;
}

void MSComm::setInBufferSize(int size)
{
    // The port is read into memory without limit; the size is kept only to be read back.
    if (size < 1)
        throw invalid(u"受信バッファのｻｲｽﾞ %1 は使用できません。"_s.arg(size));
    m_inBufferSize = size;
}

void MSComm::setSettings(const QString &settings)
{
    const LineSettings line = parseSettings(settings);
    if (m_open && !m_lost) {
        if (!applyLine(*m_port, line)) {
            const QString reason = reasonFor(m_port->error());
            // Back to what the port had, so the line and Settings agree.
            applyLine(*m_port, parseSettings(m_settings));
            addSoftwareFlowIfBoth();
            throw invalid(u"通信設定 \"%1\" をﾎﾟｰﾄ %2 に設定できません（%3）。"_s
                              .arg(settings, portLabel(), reason));
        }
        addSoftwareFlowIfBoth();
    }
    m_settings = settings;
    readBackLine();
}

void MSComm::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        throw invalid(u"ﾊﾝﾄﾞｼｪｲｸ %1 は使用できません。"_s.arg(mode));
    if (m_open && !m_lost) {
        if (!m_port->setFlowControl(flowControlFor(mode))) {
            const QString reason = reasonFor(m_port->error());
            m_port->setFlowControl(flowControlFor(m_handshaking));
            addSoftwareFlowIfBoth();
            throw invalid(u"ﾊﾝﾄﾞｼｪｲｸ %1 をﾎﾟｰﾄ %2 に設定できません（%3）。"_s
                              .arg(mode)
                              .arg(portLabel(), reason));
        }
        if (mode == 3) {
            if (const int code = addSoftwareFlow(*m_port)) {
                m_port->setFlowControl(flowControlFor(m_handshaking));
                addSoftwareFlowIfBoth();
                throw invalid(u"ﾊﾝﾄﾞｼｪｲｸ %1 をﾎﾟｰﾄ %2 に設定できません（%3）。"_s
                                  .arg(mode)
                                  .arg(portLabel(), systemErrorText(code)));
            }
        }
    }
    m_handshaking = mode;
    readBackLine();
}

void MSComm::readBackLine()
{
    if (!m_open || m_lost || !m_port || !m_port->isOpen())
        return;
    const std::optional<LineSettings> taken = lineOf(*m_port);
    m_notTaken = taken ? differences(parseSettings(m_settings), *taken) : QList<SettingNotTaken>();
}

void MSComm::addSoftwareFlowIfBoth()
{
    // Qt rewrites the terminal settings with every change it makes; the software half of
    // "both" goes back on after each one.
    if (m_handshaking == 3 && m_port && m_port->isOpen())
        addSoftwareFlow(*m_port);
}

bool MSComm::PortOpen() const
{
    return m_open;
}

void MSComm::setPortOpen(bool open)
{
    if (!open) {
        const bool wasOpen = m_open;
        stopBreak();
        if (m_port && m_port->isOpen())
            m_port->close();
        m_port.reset();
        m_open = false;
        m_openPath.clear();
        discardReceived();
        m_lost = false;
        m_lossReported = false;
        m_notTaken.clear();
        resetModemLines();
        if (wasOpen)
            Q_EMIT linkChanged();
        return;
    }

    if (m_open)
        throw Error(errPortAlreadyOpen, u"ﾎﾟｰﾄ %1 は既に開いています。"_s.arg(portLabel()));
    const QString path = devicePath();
    const QString label = labelFor(path, m_commPort);
#ifdef Q_OS_UNIX
    // Folders, files and FIFOs are refused before anything opens them.
    if (const int code = statDevice(path))
        throw openFailure(label, code, QSerialPort::NoError);
#endif

    install(openDevice(path, label), path);
}

std::unique_ptr<QSerialPort> MSComm::openDevice(const QString &path, const QString &label) const
{
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(path);
    // Before the open these are only stored; the open sets them all on the device.
    applyLine(*port, parseSettings(m_settings));
    port->setFlowControl(flowControlFor(m_handshaking));

    if (!port->open(QIODevice::ReadWrite)) {
        // Qt 6.4 keeps no error number, and the lock file, TIOCEXCL (EBUSY) and the device's
        // own permissions all come back as one permission error: the device is asked again
        // once Qt has let go of it.
        const QSerialPort::SerialPortError qtError = port->error();
        port.reset();
#ifdef Q_OS_UNIX
        const int code = probeDevice(path);
#else
        const int code = 0;
#endif
        throw openFailure(label, code, qtError);
    }
    if (m_handshaking == 3) {
        if (const int code = addSoftwareFlow(*port)) {
            port->close();
            throw Error(errPortOpen, u"ﾎﾟｰﾄ %1 にﾊﾝﾄﾞｼｪｲｸ 3 を設定できません（%2）。"_s
                                         .arg(label, systemErrorText(code)));
        }
    }

    return port;
}

void MSComm::install(std::unique_ptr<QSerialPort> port, const QString &path)
{
    connect(port.get(), &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) { onError(error); });
    m_port = std::move(port);
    m_open = true;
    m_openPath = path;
    m_openedViaLink = linkedPort(m_commPort);
    discardReceived();
    m_lost = false;
    m_lossReported = false;
    readBackLine();
    resetModemLines();
    applyLinesAtOpen(*this, m_dtrOnOpen, m_rtsOnOpen);
    Q_EMIT linkChanged();
}

bool MSComm::reopen()
{
    if (!m_open || !m_lost)
        return false;
    // A number opened through a link whose link has gone (the virtual device removes its
    // link when it stops) waits for a link again instead of trying /dev/ttyS<n-1>.
    if (m_openedViaLink && !linkedPort(m_commPort))
        return false;
    const QString path = devicePath();
    const QString label = labelFor(path, m_commPort);
    std::unique_ptr<QSerialPort> port;
    try {
#ifdef Q_OS_UNIX
        if (statDevice(path) != 0)
            return false;
#endif
        port = openDevice(path, label);
    } catch (const Error &) {
        return false;
    }
    if (m_port && m_port->isOpen())
        m_port->close();
    m_port.reset();
    install(std::move(port), path);
    return true;
}

void MSComm::requireOpen() const
{
    if (!m_open)
        throw Error(errPortNotOpen, u"ﾎﾟｰﾄが開いていません。"_s);
}

void MSComm::throwIfLost()
{
    if (!m_lost || m_lossReported)
        return;
    m_lossReported = true;
    throw Error(errPortIo, u"ﾎﾟｰﾄ %1 との接続が切れました。"_s.arg(portLabel()));
}

int MSComm::InBufferCount()
{
    requireOpen();
    const qsizetype waiting = waitingCount();
    if (waiting == 0)
        throwIfLost();
    return clampedCount(waiting);
}

void MSComm::setInBufferCount(int count)
{
    requireOpen();
    if (count != 0)
        throw invalid(u"受信バッファの量に %1 は設定できません (0 で消去します)。"_s.arg(count));
    discardReceived();
    // What arrived but was not read from the driver yet goes as well.
    if (!m_lost)
        m_port->clear(QSerialPort::Input);
}

QString MSComm::Input()
{
    requireOpen();
    if (!m_pushedBack.isEmpty()) {
        m_pushedBackBytes = 0;
        return std::exchange(m_pushedBack, QString());
    }
    const qsizetype n = std::min<qsizetype>(waitingCount(), InputChunk);
    if (n == 0) {
        throwIfLost();
        return QString();
    }
    QString text = m_decoder.decode(QByteArray::fromRawData(m_received.constData() + m_receivedPos, n));
    m_receivedPos += n;
    if (m_receivedPos == m_received.size()) {
        m_received.clear();
        m_receivedPos = 0;
        // A lead byte at the very end of a lost device's data will never get its trail byte.
        if (m_lost)
            text += m_decoder.flush();
    }
    return text;
}

void MSComm::PushBack(const QString &text)
{
    requireOpen();
    if (text.isEmpty())
        return;
    m_pushedBack.prepend(text);
    m_pushedBackBytes += Cp932::encode(text).size();
}

void MSComm::Output(const QString &text)
{
    OutputBytes(Cp932::encode(text));
}

void MSComm::OutputBytes(const QByteArray &bytes)
{
    requireOpen();
    throwIfLost();
    if (m_lost || bytes.isEmpty())
        return;
    if (m_breakTimer.isActive()) {
        m_heldOutput.append(bytes);
        return;
    }
    // Qt keeps the bytes and writes them out as the device takes them (the event loop's write
    // notification), so this never blocks.
    if (m_port->write(bytes) != bytes.size())
        throw Error(errPortIo, u"ﾎﾟｰﾄ %1 に送信できません（%2）。"_s.arg(portLabel(), reasonFor(m_port->error())));
}

int MSComm::OutBufferCount()
{
    requireOpen();
    throwIfLost();
    if (m_lost)
        return 0;
    qint64 pending = m_port->bytesToWrite();
    pending += m_heldOutput.size();
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
    // Bytes the driver holds but has not put on the line yet; not every device can say.
    int queued = 0;
    if (::ioctl(m_port->handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        pending += queued;
#endif
    return clampedCount(pending);
}

void MSComm::setOutBufferCount(int count)
{
    requireOpen();
    if (count != 0)
        throw invalid(u"送信バッファの量に %1 は設定できません (0 で消去します)。"_s.arg(count));
    // Empties Qt's write buffer and flushes the driver's output queue (tcflush TCOFLUSH).
    m_heldOutput.clear();
    if (!m_lost)
        m_port->clear(QSerialPort::Output);
}

void MSComm::discardReceived()
{
    m_received.clear();
    m_receivedPos = 0;
    m_pushedBack.clear();
    m_pushedBackBytes = 0;
    m_decoder.reset();
}

void MSComm::appendReceived(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Input moves a read position instead of cutting the front off the buffer; the taken
    // part is dropped here once it is at least as long as what is left, so each byte is
    // moved at most a bounded number of times however the reads and takes interleave.
    if (m_receivedPos > 0 && m_receivedPos >= m_received.size() - m_receivedPos) {
        m_received.remove(0, m_receivedPos);
        m_receivedPos = 0;
    }
    m_received.append(bytes);
}

void MSComm::onReadyRead()
{
    if (!m_port || m_lost)
        return;
    appendReceived(m_port->readAll());
    Q_EMIT activity();
}

void MSComm::onError(int error)
{
    // A modem line the device lacks or refuses says nothing about the device being there.
    if (m_inModemCall)
        return;
    if (!m_open || m_lost || !m_port || !m_port->isOpen())
        return;
    // A read or write failure is a loss only when the device really is gone: Qt also calls
    // a transient "try again" on a full output queue a resource error.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError
         || error == QSerialPort::WriteError)
        && deviceGone()) {
        markLost();
    }
}

bool MSComm::deviceGone() const
{
#ifdef Q_OS_UNIX
    // A hung-up terminal (USB adapter unplugged, pseudo-terminal master closed) polls as
    // POLLHUP or POLLERR; its reads return 0 for ever, which Qt 6.4 reports as a read error
    // with a stale errno and then retries endlessly.
    pollfd pfd = {};
    pfd.fd = int(m_port->handle());
    pfd.events = POLLIN | POLLOUT;
    if (::poll(&pfd, 1, 0) < 0)
        return false;
    return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || !QFileInfo::exists(m_openPath);
#else
    return true;
#endif
}

void MSComm::markLost()
{
    m_lost = true;
    stopBreak();
    // What Qt has read but not handed on yet stays readable.
    appendReceived(m_port->readAll());
    // Closing from inside Qt's own notification is left to the event loop; a read error that
    // repeats before then is ignored above.
    QMetaObject::invokeMethod(this, &MSComm::releaseLostDevice, Qt::QueuedConnection);
    Q_EMIT activity();
    Q_EMIT linkChanged();
}

void MSComm::releaseLostDevice()
{
    // Closing drops the notifiers, the descriptor and the lock file; PortOpen stays true until
    // the program closes the link itself.
    if (m_lost && m_port && m_port->isOpen())
        m_port->close();
}

ModemLink MSComm::modemLink() const
{
    if (!m_open)
        return ModemLink::Closed;
    return m_lost || !m_port || !m_port->isOpen() ? ModemLink::Lost : ModemLink::Open;
}

template <typename Call>
int MSComm::modemCall(Call call)
{
    // Qt keeps the last error until it is cleared: cleared first, so what is read afterwards
    // is this call's, and cleared again, so it does not reach later error handling.
    QSerialPort &port = *m_port;
    const bool outer = m_inModemCall;
    m_inModemCall = true;
    if (port.error() != QSerialPort::NoError)
        port.clearError();
    call(port);
    const QSerialPort::SerialPortError error = port.error();
    if (error != QSerialPort::NoError)
        port.clearError();
    m_inModemCall = outer;
    return int(error);
}

ModemLineResult MSComm::setOutputLine(ModemLine line, bool on)
{
    if (modemLink() != ModemLink::Open)
        return ModemLineResult::NotOpen;
    // Qt refuses RTS under hardware flow control as well, with an error of its own.
    if (line == ModemLine::Rts && handshakeDrivesRts())
        return ModemLineResult::HandshakeDrivesRts;
    m_requestedLines.setFlag(line, on);
    bool done = false;
    // Qt reads the lines before it sets one (to signal a change) and may fail that read on
    // a device that takes the setting: the setting's own result decides.
    const int error = modemCall([&](QSerialPort &port) {
        done = line == ModemLine::Dtr ? port.setDataTerminalReady(on) : port.setRequestToSend(on);
    });
    if (done) {
        Q_EMIT modemLinesChanged();
        return ModemLineResult::Done;
    }
    if (error == QSerialPort::UnsupportedOperationError) {
        m_modemLinesSupported = false;
        return ModemLineResult::NotSupported;
    }
    return ModemLineResult::Failed;
}

ModemLineResult MSComm::setDtr(bool on)
{
    return setOutputLine(ModemLine::Dtr, on);
}

ModemLineResult MSComm::setRts(bool on)
{
    return setOutputLine(ModemLine::Rts, on);
}

std::optional<ModemLineSet> MSComm::readModemLines()
{
    if (modemLink() != ModemLink::Open)
        return std::nullopt;
    QSerialPort::PinoutSignals pins;
    if (modemCall([&](QSerialPort &port) { pins = port.pinoutSignals(); }) != QSerialPort::NoError)
        return std::nullopt;
    ModemLineSet lines;
    lines.setFlag(ModemLine::Dtr, pins.testFlag(QSerialPort::DataTerminalReadySignal));
    lines.setFlag(ModemLine::Rts, pins.testFlag(QSerialPort::RequestToSendSignal));
    lines.setFlag(ModemLine::Cts, pins.testFlag(QSerialPort::ClearToSendSignal));
    lines.setFlag(ModemLine::Dsr, pins.testFlag(QSerialPort::DataSetReadySignal));
    lines.setFlag(ModemLine::Dcd, pins.testFlag(QSerialPort::DataCarrierDetectSignal));
    lines.setFlag(ModemLine::Ri, pins.testFlag(QSerialPort::RingIndicatorSignal));
    return lines;
}

ModemLineResult MSComm::sendBreak()
{
    if (modemLink() != ModemLink::Open)
        return ModemLineResult::NotOpen;
    if (m_breakTimer.isActive())
        return ModemLineResult::BreakRunning;
    bool done = false;
    const int error = modemCall([&](QSerialPort &port) { done = port.setBreakEnabled(true); });
    if (!done) {
        return error == QSerialPort::UnsupportedOperationError ? ModemLineResult::NotSupported
                                                                : ModemLineResult::Failed;
    }
    m_breakTimer.start();
    return ModemLineResult::Done;
}

void MSComm::endBreak()
{
    if (modemLink() != ModemLink::Open) {
        m_heldOutput.clear();
        return;
    }
    modemCall([](QSerialPort &port) { port.setBreakEnabled(false); });
    // Qt only appends to its write buffer here; the event loop writes it out.
    if (!m_heldOutput.isEmpty())
        m_port->write(std::exchange(m_heldOutput, QByteArray()));
}

void MSComm::stopBreak()
{
    const bool wasOn = m_breakTimer.isActive();
    m_breakTimer.stop();
    m_heldOutput.clear();
    if (wasOn && modemLink() == ModemLink::Open)
        modemCall([](QSerialPort &port) { port.setBreakEnabled(false); });
}

void MSComm::resetModemLines()
{
    m_breakTimer.stop();
    m_heldOutput.clear();
    m_requestedLines = {};
    m_modemLinesSupported = true;
}

} // namespace Platform
