// File send: the operator chooses a text file, and it goes out on the line in blocks of at
// most 512 characters, one block in the transmit buffer at a time, followed by SUB.

#include "transfer/sendfile.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/cp932codec.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/serialport.h"
#include "platform/textfile.h"
#include "platform/yield.h"
#include "serial/menustate.h"
#include "transfer/fileexist.h"
#include "transfer/sendrules.h"
#include "transfer/transmitwait.h"
#include "windows/mainwindow.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

using Platform::MsgBox;

namespace {

const QString &title()
{
    static const QString t = u"ﾌｧｲﾙ送信"_s;
    return t;
}

// The status line's progress is shown at most this often.
constexpr qint64 progressIntervalMs = 250;

// The file's progress in the status line, throttled.
class Progress
{
public:
    explicit Progress(qint64 total) : m_total(total)
    {
        m_clock.start();
        show();
    }
    void add(qint64 bytes)
    {
        m_sent += bytes;
        if (m_shown.elapsed() >= progressIntervalMs)
            show();
    }

private:
    void show()
    {
        p_StatusSet_sub(sendProgressText(m_sent, m_total, m_clock.elapsed()));
        m_shown.start();
    }
    qint64 m_total;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_shown;
};

} // namespace

int16_t p_SndFileExec_sub(const QString &path)
{
    AppState &s = m_Main1;
    Platform::MSComm &comm = f_Main1->MSComm1;
    Platform::RichTextBox *text = f_cTxEd1->Text1;

    comm.setOutBufferCount(0);
    text->AppendAtEnd(u"\r\n"_s + u"ﾌｧｲﾙ送信中 中止するには[F2]ｷｰを押して下さい。"_s
                      + u"\r\n"_s);
    s.flg_Abort = 0;

    Platform::TextFile file;
    try {
        file.OpenForInput(path);
        Progress progress(Platform::TextFile::FileLen(path));

        bool atEnd = false;      // the end of the file was met while filling a block
        bool lastSent = false;   // the block that carries SUB went out
        while (!atEnd) {
            QString block;
            for (int counter = 1; counter <= SndBlockSize; ++counter) {
                if (file.Eof()) {
                    atEnd = true;
                    break;
                }
                block += file.InputChar();
                Platform::DoEventsBusy();
            }
            const QString lineText = sndLineText(block, s.Snd_Term);
            QByteArray line = Cp932::encode(lineText);
            // The file's bytes this block stands for: LF is one byte and never part of a
            // double-byte character.
            const qint64 fileBytes = line.size() + (block.size() - lineText.size());
            QString display = block;
            if (atEnd) {
                line += '\x1A';
                display += EOF_Mark;
            }

            // One block in the transmit buffer at a time: the next goes only once it is empty.
            if (!waitTransmitEmpty(comm, s.flg_Abort))
                break;
            comm.OutputBytes(line);
            text->AppendAtEnd(display);
            progress.add(fileBytes);
            lastSent = atEnd;
        }
        file.Close();
        p_StatusSet_sub(QString());

        // Completion only when the block with SUB went out: F2 during the wait for it stops
        // the send like any other block.
        if (lastSent) {
            text->AppendAtEnd(u"\r\n"_s + u"ﾌｧｲﾙ送信が完了しました。"_s + u"\r\n"_s);
            MsgBox(u"    ﾌｧｲﾙ送信が完了しました。    "_s, Platform::MsgOkOnly, title());
            return 1;
        }
        if (s.flg_Abort == 1) {
            text->AppendAtEnd(u"\r\n"_s + u"ﾌｧｲﾙ送信は中止されました。"_s + u"\r\n"_s);
            MsgBox(s.req_CommEnd == 1 ? u"ﾌｧｲﾙの送信は中止されました。通信モニター画面を閉じます。"_s
                                      : u"ﾌｧｲﾙの送信は中止されました。"_s,
                   Platform::MsgOkOnly, title());
        }
        return 1;
    } catch (const Platform::Error &e) {
        try {
            file.Close();
        } catch (const Platform::Error &) {
        }
        p_StatusSet_sub(QString());
        text->AppendAtEnd(u"「ﾌｧｲﾙ送信」ｴﾗｰ:"_s + e.description() + u"\r"_s
                          + u"ﾌｧｲﾙ送信は中止されました。"_s + u"\r\n"_s);
        return 0;
    }
}

void p_SndFile_sub()
{
    try {
        Platform::CommonDialog &dialog = f_Main1->CommonDialog1;
        dialog.DialogTitle = u"ﾌｧｲﾙを送信"_s;
        dialog.Filter = u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s;
        dialog.CancelError = true;
        dialog.ShowOpen();
        const QString path = dialog.FileName;

        // Anything but a readable regular file (a FIFO, a device, a folder) is refused here,
        // before a byte is read, saying what the path is.
        if (const QString refusal = readRefusal(path); !refusal.isEmpty()) {
            MsgBox(refusal, Platform::MsgOkOnly, title());
            return;
        }
        if (MsgBox(u"ﾌｧｲﾙを送信します。"_s + QChar(u'\r') + path, Platform::MsgOkCancel, title())
            != Platform::MsgOk)
            return;

        p_SndFileExec_sub(path);

        Platform::RichTextBox *text = f_cTxEd1->Text1;
        text->setFocus();
        text->setSelStart(text->Length());
        text->setSelText(u"\r\n"_s);
    } catch (const Platform::Error &) {
        // A cancelled dialog, or a port that failed before the transfer began: nothing to say.
    }
}
