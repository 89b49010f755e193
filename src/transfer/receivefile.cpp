// The file-receive command: text from the line goes into the temporary receive file line by
// line until SUB arrives or the operator stops it, and is then saved under a chosen name.
#include "transfer/receivefile.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/richtextbox.h"
#include "platform/serialport.h"
#include "platform/textfile.h"
#include "platform/yield.h"
#include "serial/menustate.h"
#include "transfer/fileexist.h"
#include "transfer/receiverules.h"
#include "windows/mainwindow.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

using Platform::MsgBox;

namespace {

constexpr qint64 ProgressIntervalMs = 250;   // the status line changes at most four times a second

const QString SaveTitle = u"受信ﾌｧｲﾙの保存"_s;

// Sets the caret to the end, appends, and leaves the caret at the end (AppendAtEnd does all
// three). Nothing here asks the box for a position: that would put every pending append into
// the document and lay it out at once, for each read of a fast line, instead of once a frame.
void appendToMonitor(const QString &text)
{
    if (!f_cTxEd1)
        return;
    f_cTxEd1->Text1->AppendAtEnd(text);
}

class Progress
{
public:
    void start()
    {
        m_bytes = m_lines = 0;
        show();
    }
    void add(qint64 bytes, qint64 lines)
    {
        m_bytes += bytes;
        m_lines += lines;
        m_stale = true;
        if (m_clock.elapsed() >= ProgressIntervalMs)
            show();
    }
    // How long an idle wait may last before a change not yet shown is due; -1 for no limit.
    int idleWaitMs()
    {
        if (!m_stale)
            return -1;
        const qint64 left = ProgressIntervalMs - m_clock.elapsed();
        if (left <= 0) {
            show();
            return -1;
        }
        return int(left);
    }

private:
    void show()
    {
        p_StatusSet_sub(receiveProgressText(m_bytes, m_lines));
        m_stale = false;
        m_clock.start();
    }

    qint64 m_bytes = 0;
    qint64 m_lines = 0;
    bool m_stale = false;
    QElapsedTimer m_clock;
};

// Receives into `tmpPath` until SUB arrives (true) or the operator stops it (false). When the
// port fails (the device is lost), the unfinished line is written as it stands and the file
// closed, so the file holds everything received; `portFailed` is then set and the port's
// failure thrown on.
bool receiveInto(const QString &tmpPath, Platform::MSComm &port, bool &portFailed)
{
    AppState &s = m_Main1;
    Platform::TextFile file;
    file.OpenForAppend(tmpPath);
    ReceiveLines lines;
    const auto fromPort = [&](auto &&operation) {
        try {
            return operation();
        } catch (const Platform::Error &) {
            file.Write(std::exchange(lines.pending, QString()));
            file.Close();
            portFailed = true;
            throw;
        }
    };
    const auto waitingCount = [&] { return fromPort([&] { return port.InBufferCount(); }); };

    Progress progress;
    progress.start();
    for (;;) {
        if (waitingCount() > 0)
            Platform::DoEventsBusy();
        else
            Platform::DoEventsIdle(progress.idleWaitMs());   // the port's notification wakes it

        if (s.flg_Abort == 1) {
            file.Write(abortLine(lines));
            file.Close();
            return false;
        }
        const int waiting = waitingCount();
        if (waiting <= 0)
            continue;
        const QString chunk = fromPort([&] { return port.Input(); });
        const ReceivedPieces got = splitReceived(lines, chunk, s.Rcv_Term);
        // One write and one append per read give the same file and monitor text as one per
        // line, at a fraction of the cost on a fast line.
        const QString text = got.pieces.join(QString());
        file.Write(text);
        progress.add(std::min(waiting, Platform::MSComm::InputChunk), got.lines);
        if (got.endOfFile) {
            appendToMonitor(text + EOF_Mark + u"\r\n"_s);
            // What followed the mark in the same read is ordinary received text again.
            port.PushBack(chunk.mid(got.consumed));
            file.Close();
            return true;
        }
        if (!text.isEmpty())
            appendToMonitor(text);
    }
}

// A description as one line of the status bar.
QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(u"\r\n"_s, u" "_s);
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

void saveReceived(const QString &tmpPath)
{
    Platform::CommonDialog &dialog = f_Main1->CommonDialog1;
    dialog.DialogTitle = SaveTitle;
    dialog.FileName = App::path(u"新規.txt"_s);
    dialog.Filter = u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s;
    dialog.CancelError = true;
    dialog.ShowSave();
    const QString saved = dialog.FileName;
    if (p_FileExist_sub(saved) && !p_OverWriteAsk_sub(saved, SaveTitle))
        return;
    // Through a temporary file beside the destination: a failed copy leaves the old file whole.
    Platform::TextFile::FileCopy(tmpPath, saved);
}

} // namespace

void p_RevFile_sub()
{
    AppState &s = m_Main1;
    const QString question = u"    ﾌｧｲﾙの受信を行います。    \r\r     [OK]開始   [ｷｬﾝｾﾙ]ｷｬﾝｾﾙ"_s;
    if (MsgBox(question, Platform::MsgOkCancel, u"ﾌｧｲﾙ受信"_s) != Platform::MsgOk)
        return;

    s.flg_Abort = 0;
    const QString tmpPath = App::path(u"rv0f.tmp"_s);
    bool portFailed = false;
    try {
        Platform::MSComm &port = f_Main1->MSComm1;
        {
            Platform::TextFile empty;
            empty.OpenForOutput(tmpPath);
            empty.Close();
        }
        port.setInBufferCount(0);
        appendToMonitor(u"\r\nﾌｧｲﾙ受信中  中止するには[F2]ｷｰを押して下さい\r\n"_s);

        const bool endOfFile = receiveInto(tmpPath, port, portFailed);

        if (endOfFile) {
            appendToMonitor(u"\r\nﾌｧｲﾙ受信を終了しました。\r\n"_s);
            p_StatusSet_sub(QString());
            MsgBox(u"EOFを受信しました。ﾌｧｲﾙの受信を終了します。"_s, Platform::MsgOkOnly,
                   u"ﾌｧｲﾙの受信終了"_s);
            saveReceived(tmpPath);
        } else {
            appendToMonitor(u"\r\nﾌｧｲﾙ受信は中止されました。\r\n"_s);
            p_StatusSet_sub(u"ﾌｧｲﾙ受信は中止されました"_s);
            const QString text = s.req_CommEnd == 1
                ? u"ﾌｧｲﾙの受信は中止されました。通信モニター画面を閉じます。\r受信した内容を保存しますか？"_s
                : u"ﾌｧｲﾙの受信は中止されました。受信した内容を保存しますか？"_s;
            if (MsgBox(text, Platform::MsgOkCancel, u"ﾌｧｲﾙの受信中止"_s) == Platform::MsgOk)
                saveReceived(tmpPath);
        }
    } catch (const Platform::Error &e) {
        if (e.number() == Platform::errCancel) {
            appendToMonitor(u"\r\nﾌｧｲﾙ保存はｷｬﾝｾﾙされました。\r\n"_s);
            return;
        }
        // Said in the monitor, where what follows on the line may soon push it out of sight,
        // and held in the status line (in place of the progress) until the next command.
        const QString lead = u"「ﾌｧｲﾙ受信」ｴﾗｰ  ： "_s;
        QString kept;
        if (portFailed)
            kept = u"受信したﾃﾞｰﾀは %1 にあります。"_s.arg(tmpPath);
        appendToMonitor(u"\r\n"_s + lead + e.description()
                        + (kept.isEmpty() ? QString() : u"\r\n"_s + kept)
                        + u"\r\nﾌｧｲﾙ受信は中止されました。"_s);
        holdStatusNote(lead + oneLine(e.description())
                       + (kept.isEmpty() ? QString() : u" "_s + kept));
    }
}
