/*
 * Stands in as the platform's dialog host while it lives. Each answer call appends to a queue.
 * Each dialog method first records what was shown in `shown`, then takes one answer through next()
 * and uses it only when its type fits; otherwise a message box gives MsgOk and a common dialog is
 * cancelled. Recording comes before the answer, so a dialog with no answer or the wrong one still
 * appears in `shown`.
 */
#include "scripteddialogs.h"

#include <QTest>

namespace {

const char *kindName(ShownDialog::Kind kind)
{
    switch (kind) {
    case ShownDialog::MessageBox: return "message box";
    case ShownDialog::Open: return "open dialog";
    case ShownDialog::Save: return "save dialog";
    case ShownDialog::Font: return "font dialog";
    case ShownDialog::Color: return "colour dialog";
    }
    // Reached only for a value outside the enum.
    return "dialog";
}

} // namespace

ScriptedDialogs::ScriptedDialogs()
{
    Platform::setDialogHost(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Sets the host to null rather than back to whatever was installed before this one.
    Platform::setDialogHost(nullptr);
}

void ScriptedDialogs::answerMessage(int result)
{
    Answer a;
    a.type = Answer::Message;
    a.message = result;
    m_script.append(a);
}

void ScriptedDialogs::answerFile(const QString &path)
{
    Answer a;
    a.type = Answer::File;
    a.path = path;
    m_script.append(a);
}

void ScriptedDialogs::answerFont(const QString &family, double size, bool bold, bool italic)
{
    Answer a;
    a.type = Answer::Font;
    a.family = family;
    a.size = size;
    a.bold = bold;
    a.italic = italic;
    m_script.append(a);
}

void ScriptedDialogs::answerColor(int32_t color)
{
    Answer a;
    a.type = Answer::Color;
    a.color = color;
    m_script.append(a);
}

void ScriptedDialogs::cancelNext()
{
    // A default Answer has type Cancel, which next() accepts for every kind of dialog.
    m_script.append(Answer{});
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const ShownDialog &d : shown) {
        if (d.kind == ShownDialog::MessageBox)
            texts << d.text;
    }
    return texts;
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::next(ShownDialog::Kind kind,
                                                             Answer::Type wanted)
{
    if (m_script.isEmpty())
        return std::nullopt;
    // The answer is taken off before it is checked, so one that does not fit is used up and the
    // following dialog gets the answer after it.
    const Answer a = m_script.takeFirst();
    if (a.type != wanted && a.type != Answer::Cancel) {
        const QByteArray message = QByteArray("ScriptedDialogs: a ") + kindName(kind)
                                   + " was shown where the script expected another kind of dialog";
        // qFail marks the running test as failed without leaving it; the dialog goes on with its
        // default answer.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return std::nullopt;
    }
    return a;
}

int ScriptedDialogs::messageBox(const QString &text, int buttons, const QString &title)
{
    ShownDialog d;
    d.kind = ShownDialog::MessageBox;
    d.title = title;
    d.text = text;
    d.buttons = buttons;
    shown.append(d);

    const std::optional<Answer> a = next(d.kind, Answer::Message);
    // A scripted message answer is returned as given, whatever buttons the box has.
    if (a && a->type == Answer::Message)
        return a->message;
    // A cancel where there is no Cancel button is the OK button, as Escape is.
    if (a && a->type == Answer::Cancel && buttons == Platform::MsgOkCancel)
        return Platform::MsgCancel;
    // No answer, one that did not fit, or a cancel on an OK-only box all end here.
    return Platform::MsgOk;
}

bool ScriptedDialogs::fileDialog(Platform::CommonDialog &dialog, Platform::FileDialogKind kind)
{
    ShownDialog d;
    d.kind = kind == Platform::FileDialogKind::Open ? ShownDialog::Open : ShownDialog::Save;
    d.title = dialog.DialogTitle;
    d.text = dialog.FileName;
    d.filter = dialog.Filter;
    d.flags = dialog.Flags;
    shown.append(d);

    const std::optional<Answer> a = next(d.kind, Answer::File);
    // On a cancel or no answer, FileName is left as proposed and false tells the caller the dialog
    // was cancelled.
    if (!a || a->type != Answer::File)
        return false;
    dialog.FileName = a->path;
    return true;
}

bool ScriptedDialogs::fontDialog(Platform::CommonDialog &dialog)
{
    ShownDialog d;
    d.kind = ShownDialog::Font;
    d.title = dialog.DialogTitle;
    d.text = dialog.FontName;
    d.flags = dialog.Flags;
    shown.append(d);

    const std::optional<Answer> a = next(d.kind, Answer::Font);
    if (!a || a->type != Answer::Font)
        return false;
    // Only the family, size, bold and italic are written; the dialog's other fields keep what the
    // caller set.
    dialog.FontName = a->family;
    dialog.FontSize = a->size;
    dialog.FontBold = a->bold;
    dialog.FontItalic = a->italic;
    return true;
}

bool ScriptedDialogs::colorDialog(Platform::CommonDialog &dialog)
{
    ShownDialog d;
    d.kind = ShownDialog::Color;
    d.title = dialog.DialogTitle;
    d.flags = dialog.Flags;
    d.color = dialog.Color;
    shown.append(d);

    const std::optional<Answer> a = next(d.kind, Answer::Color);
    if (!a || a->type != Answer::Color)
        return false;
    // The answer's value replaces Color only when a colour answer was scripted.
    dialog.Color = a->color;
    return true;
}
