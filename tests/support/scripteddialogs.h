#pragma once
// A dialog host for tests: no modal window ever appears. It records every message box and
// common dialog the code under test shows, and answers each one from a script the test writes
// beforehand.
//
//   ScriptedDialogs dialogs;                  // installs itself; its destructor puts the Qt
//                                             // dialogs back
//   dialogs.answerMessage(Platform::MsgCancel);  // the next dialog is a message box: Cancel
//   dialogs.answerFile("/tmp/out.txt");         // the next is a file dialog: this path
//   dialogs.cancelNext();                       // the next dialog, of any kind, is cancelled
//   ... run the code ...
//   QCOMPARE(dialogs.shown.size(), 3);
//   QCOMPARE(dialogs.shown[0].title, u"ﾌｧｲﾙ送信"_s);
//
// Answers are used one per dialog, in the order given. When the script has run out, a message
// box answers MsgOk and every common dialog is cancelled (with CancelError set, the caller sees
// error 32755). An answer meant for another kind of dialog than the one shown fails the running
// test and the dialog gets the default answer.

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

struct ShownDialog
{
    enum Kind { MessageBox, Open, Save, Font, Color };

    Kind kind = MessageBox;
    QString title;    // message box title, or the common dialog's DialogTitle
    QString text;     // message box text as passed (lines separated by CR), or the FileName
                      // a file dialog proposed, or the FontName a font dialog started with
    int buttons = 0;  // message boxes: MsgOkOnly or MsgOkCancel
    QString filter;   // file dialogs: the Filter
    int flags = 0;    // common dialogs: the Flags
    int32_t color = 0;  // colour dialogs: the Color it started from
};

class ScriptedDialogs : public Platform::DialogHost
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // Every dialog shown, oldest first.
    QList<ShownDialog> shown;

    void answerMessage(int result);                  // MsgOk or MsgCancel
    void answerFile(const QString &path);            // open or save dialog
    void answerFont(const QString &family, double size, bool bold = false, bool italic = false);
    void answerColor(int32_t color);                 // red + 256 * green + 65536 * blue
    void cancelNext();

    // Answers not used yet.
    int pendingAnswers() const { return int(m_script.size()); }
    // The message boxes' texts, in order; handy for a quick comparison.
    QStringList messageTexts() const;

    int messageBox(const QString &text, int buttons, const QString &title) override;
    bool fileDialog(Platform::CommonDialog &dialog, Platform::FileDialogKind kind) override;
    bool fontDialog(Platform::CommonDialog &dialog) override;
    bool colorDialog(Platform::CommonDialog &dialog) override;

private:
    struct Answer
    {
        enum Type { Message, File, Font, Color, Cancel };
        Type type = Cancel;
        int message = 0;
        QString path;
        QString family;
        double size = 0;
        bool bold = false;
        bool italic = false;
        int32_t color = 0;
    };
    // The next answer when it suits a dialog of `kind` (a cancel suits every kind); nothing
    // when the script is empty or the answer is for another kind: the dialog's default then.
    std::optional<Answer> next(ShownDialog::Kind kind, Answer::Type wanted);

    QList<Answer> m_script;
};
