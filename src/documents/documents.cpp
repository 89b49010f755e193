// The document commands: the monitor text started afresh, filled from a text file, saved
// under its name or a new one, and its selection saved to a file of its own. Files are CP932
// text with CR LF line ends; every save goes through a temporary file, so a failed save leaves
// the file that was there whole.

#include "documents/documents.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/textfile.h"
#include "platform/yield.h"
#include "transfer/fileexist.h"
#include "windows/mainwindow.h"

#include <QLocale>
#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

using Platform::MsgBox;

namespace {

const QString &documentFilter()
{
    static const QString f =
        u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s;
    return f;
}

QString defaultDocumentName()
{
    return App::path(u"新規.txt"_s);
}

// The shared common dialog, set up for a document command. Flags are cleared so that a
// setting left by another command (an overwrite prompt of the dialog's own) does not apply:
// the document commands ask their own question.
Platform::CommonDialog &documentDialog(const QString &title, const QString &fileName)
{
    Platform::CommonDialog &dialog = f_Main1->CommonDialog1;
    dialog.DialogTitle = title;
    dialog.FileName = fileName;
    dialog.Filter = documentFilter();
    dialog.Flags = 0;
    dialog.CancelError = true;
    return dialog;
}

void reportError(const Platform::Error &e, const QString &title)
{
    MsgBox(u"ｴﾗｰ ："_s + e.description(), Platform::MsgOkOnly, title);
}

// Characters a line of the file takes in the monitor: its own characters, one more for each
// lone LF in it (the monitor counts every line break as CR LF), and the CR LF after it.
qsizetype monitorLength(const QString &line)
{
    return line.size() + line.count(QChar(u'\n')) + 2;
}

// A file whose text would be larger than the monitor keeps is refused: loaded, its beginning
// would be dropped again at once, and saving it back would lose that beginning.
class TooLarge : public Platform::Error
{
public:
    TooLarge(const QString &path, qsizetype limit)
        : Platform::Error(Platform::errFile,
                          u"ﾌｧｲﾙ %1 の内容は通信モニター画面に入る %2 文字を超えるため、開けません。"_s
                              .arg(path, QLocale::c().toString(limit)))
    {
    }
};

// Shows the command's file dialog; false when the operator cancelled it.
bool showDialog(Platform::CommonDialog &dialog, Platform::FileDialogKind kind)
{
    try {
        if (kind == Platform::FileDialogKind::Open)
            dialog.ShowOpen();
        else
            dialog.ShowSave();
        return true;
    } catch (const Platform::Error &e) {
        if (e.number() != Platform::errCancel)
            reportError(e, dialog.DialogTitle);
        return false;
    }
}

// Whether the text of the file at `path` fits in `limit` characters of the monitor. The size
// in bytes settles most files: a character takes one or two bytes, and a line end one or two
// characters. Files in between are read through once, stopping as soon as they are too big;
// the program stays responsive meanwhile.
bool fitsInMonitor(const QString &path, qsizetype limit)
{
    const qint64 bytes = Platform::TextFile::FileLen(path);
    if (bytes == 0 || bytes * 2 + 2 <= limit)
        return true;
    if (bytes / 2 > limit)
        return false;
    Platform::TextFile file;
    file.OpenForInput(path);
    qsizetype total = 0;
    while (!file.Eof()) {
        total += monitorLength(file.LineInput(2 * limit + 2));
        if (total > limit)
            return false;
        Platform::DoEventsBusy();
    }
    return true;
}

// What the monitor is given in one piece while a file streams in: the pieces reach the screen
// together at most once a frame anyway, and each piece costs a little on its own.
constexpr qsizetype pieceLength = 64 * 1024;
constexpr int LoadShowMs = 12;

} // namespace

void p_OpenNewF_sub()
{
    if (!f_cTxEd1)
        return;
    f_cTxEd1->Text1->setText(QString());
    m_Main1.Doc_FileName = defaultDocumentName();
    f_cTxEd1->frmCaption(m_Main1.Doc_FileName);
}

void p_OpenF_sub()
{
    if (!f_cTxEd1)
        return;
    const QString title = u"ﾌｧｲﾙを開く"_s;
    Platform::CommonDialog &dialog = documentDialog(title, m_Main1.Doc_FileName);
    if (!showDialog(dialog, Platform::FileDialogKind::Open))
        return;   // cancelled: nothing changes
    const QString previousName = m_Main1.Doc_FileName;
    const QString path = dialog.FileName;
    m_Main1.Doc_FileName = path;

    QPointer<MonitorWindow> window = f_cTxEd1;
    Platform::RichTextBox *text = window->Text1;
    text->setSelStart(text->Length());
    Platform::TextFile file;
    try {
        // Opening refuses anything but a regular file before a byte is read.
        file.OpenForInput(path);
        const qsizetype limit = text->MaxLength();
        if (!fitsInMonitor(path, limit))
            throw TooLarge(path, limit);
        if (!window)
            return;   // the monitor went while the file was looked at

        // Lines go to the end of the monitor text, each followed by CR LF, and the program
        // stays responsive while they stream in. They are gathered into pieces; a line longer
        // than a piece goes in several.
        // Shown a little more often than a device's stream: a frame's worth of a file is far
        // more text than a frame's worth of a line, and putting it into the view takes part of
        // the frame, so the view still gets painted within every frame.
        const int interval = text->AppendInterval();
        text->setAppendInterval(LoadShowMs);
        const auto restore = qScopeGuard([&] {
            if (window)
                window->Text1->setAppendInterval(interval);
        });
        QString piece;
        qsizetype total = 0;
        const auto flush = [&] {
            if (window && !piece.isEmpty())
                window->Text1->AppendAtEnd(piece);
            piece.clear();
        };
        while (!file.Eof()) {
            QString line = file.LineInput(2 * limit + 2);
            total += monitorLength(line);
            if (total > limit) {
                // The file grew while it was read: stop before the monitor drops its own lines.
                flush();
                throw TooLarge(path, limit);
            }
            line += u"\r\n"_s;
            qsizetype from = 0;
            while (line.size() - from > pieceLength) {
                // Never between the two halves of a character or of the CR LF just added: a
                // CR and an LF that arrive apart would be two line breaks.
                qsizetype cut = from + pieceLength;
                if (line.at(cut - 1).isHighSurrogate() || (line.at(cut - 1) == u'\r' && line.at(cut) == u'\n'))
                    --cut;
                piece += QStringView(line).mid(from, cut - from);
                from = cut;
                flush();
                Platform::DoEventsBusy();
                if (!window)
                    return;
            }
            piece += QStringView(line).mid(from);
            if (piece.size() >= pieceLength)
                flush();
            Platform::DoEventsBusy();
            if (!window)
                return;   // the monitor went while the file was read
        }
        flush();
        file.Close();
        window->frmCaption(m_Main1.Doc_FileName);
    } catch (const Platform::Error &e) {
        // Refused, or failed part-way: the document stays what it was, so a later save cannot
        // put the monitor text in place of the file that could not be read.
        m_Main1.Doc_FileName = previousName;
        reportError(e, title);
    }
}

void p_SaveF_sub()
{
    if (!f_cTxEd1)
        return;
    const QString &name = m_Main1.Doc_FileName;
    if (!p_FileExist_sub(name)) {
        // Not saved yet (or no longer there): save as, with the document name proposed.
        m_Main1.req_SaveNewF = 1;
        return;
    }
    try {
        f_cTxEd1->Text1->SaveFile(name);
        f_cTxEd1->frmCaption(name);
    } catch (const Platform::Error &e) {
        reportError(e, u"上書き保存"_s);
    }
}

void p_SaveNewF_sub()
{
    if (!f_cTxEd1)
        return;
    const QString title = u"名前を付けて保存"_s;
    Platform::CommonDialog &dialog = documentDialog(title, m_Main1.Doc_FileName);
    if (!showDialog(dialog, Platform::FileDialogKind::Save))
        return;   // cancelled: nothing changes
    const QString path = dialog.FileName;
    try {
        if (p_FileExist_sub(path) && !p_OverWriteAsk_sub(path, title))
            return;
        f_cTxEd1->Text1->SaveFile(path);
        m_Main1.Doc_FileName = path;
        f_cTxEd1->frmCaption(path);
    } catch (const Platform::Error &e) {
        reportError(e, title);
    }
}

void p_SaveSelText_sub()
{
    if (!f_cTxEd1)
        return;
    const QString title = u"選択された内容を保存"_s;
    Platform::CommonDialog &dialog = documentDialog(title, defaultDocumentName());
    if (!showDialog(dialog, Platform::FileDialogKind::Save))
        return;   // cancelled: nothing changes
    const QString path = dialog.FileName;
    const QString selection = f_cTxEd1->Text1->SelText();
    try {
        if (p_FileExist_sub(path) && !p_OverWriteAsk_sub(path, title))
            return;
        Platform::TextFile::WriteAtomically(path, selection + u"\r\n"_s);
    } catch (const Platform::Error &e) {
        reportError(e, title);
    }
}
