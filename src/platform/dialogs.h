#pragma once
// Message boxes and the common dialog, through one seam.
//
//   MsgBox(text, buttons, title)   a modal message box without icon; `text` separates lines by
//                                  CR alone. Returns MsgOk or MsgCancel. A long path or other
//                                  long run without blanks wraps inside the box (the Qt host
//                                  shows it with zero-width spaces as break opportunities, which
//                                  its copies leave out), so the box stays within the screen.
//   CommonDialog                   the one shared open/save/font/colour dialog. Its properties
//                                  keep their values from one use to the next. With CancelError
//                                  set, a cancelled dialog throws Platform::Error(errCancel).
//   DialogHost                     what actually shows them. The program installs the Qt
//                                  dialogs (platform/qtdialogs.h) at start-up as the default;
//                                  tests install a scripted host that records what was shown and
//                                  answers from a script, so no modal window ever appears.
//                                  Until a default is installed (a program or test without
//                                  windows), a fallback host answers: it writes the message's
//                                  title and text as a warning, answers MsgOk to an OK-only box
//                                  and MsgCancel to an OK/Cancel box (the safe answer), and
//                                  cancels every common dialog. Nothing ever blocks.
//
// This seam needs Qt Core only; the Qt host lives with the windows.
//
// On Linux the file dialogs are Qt's own: the open dialog lets a name that does not exist be
// typed unless Flags holds FlagFileMustExist, and the save dialog asks before replacing a
// file only when Flags holds FlagOverwritePrompt (the program asks its own question). The
// filter's "*.*" means every file, as it does on Windows. The font dialog takes DialogTitle
// (its own "ﾌｫﾝﾄ" when empty), starts on the family a stored name is drawn with and gives
// the stored name back when that family is kept, and offers no underline or strikeout. The
// colour dialog keeps its own title.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace Platform {

enum MsgBoxButtons : int { MsgOkOnly = 0, MsgOkCancel = 1 };
enum MsgBoxResult : int { MsgOk = 1, MsgCancel = 2 };

enum class FileDialogKind { Open, Save };

// CommonDialog::Flags bits the file dialogs honour; others are accepted and ignored.
enum CommonDialogFlags : int {
    FlagOverwritePrompt = 0x2,
    FlagHideReadOnly = 0x4,
    FlagFileMustExist = 0x1000,
};

class CommonDialog;

class DialogHost
{
public:
    virtual ~DialogHost() = default;
    virtual int messageBox(const QString &text, int buttons, const QString &title) = 0;
    // Each returns false when the operator cancelled; on success it updates the dialog's
    // FileName, font or Color properties.
    virtual bool fileDialog(CommonDialog &dialog, FileDialogKind kind) = 0;
    virtual bool fontDialog(CommonDialog &dialog) = 0;
    virtual bool colorDialog(CommonDialog &dialog) = 0;
};

// The host in use: the one a test installed with setDialogHost, else the default host, else
// the fallback host. setDialogHost(nullptr) restores the default. Hosts are not owned.
DialogHost &dialogHost();
void setDialogHost(DialogHost *host);
// The program's own host (the Qt dialogs); nullptr goes back to the fallback host.
void setDefaultDialogHost(DialogHost *host);

int MsgBox(const QString &text, int buttons = MsgOkOnly, const QString &title = QString());

class CommonDialog
{
public:
    QString DialogTitle;
    QString FileName;
    QString Filter;          // "text|pattern|text|pattern"
    int Flags = 0;
    bool CancelError = false;

    QString FontName;
    double FontSize = 9;
    bool FontBold = false;
    bool FontItalic = false;

    int32_t Color = 0;       // red + 256 * green + 65536 * blue

    void ShowOpen();
    void ShowSave();
    void ShowFont();
    void ShowColor();

    // The filter as Qt name filters: "text (pattern)" for each pair. Patterns separated by ';'
    // are separated by blanks, "*.*" becomes "*"; a text that already ends in its pattern in
    // parentheses ("設定ﾌｧｲﾙ(*.pkf)") is kept as it is.
    QStringList qtNameFilters() const;

private:
    void finish(bool accepted);
};

} // namespace Platform
