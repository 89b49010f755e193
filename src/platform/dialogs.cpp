/*
 * Every message box and common dialog goes through the host chosen at each call: a test host
 * first, then the default host, then a built-in fallback that shows nothing. A cancelled dialog
 * becomes an errCancel error when CancelError is set. CommonDialog also turns its bar-separated
 * filter into Qt name filters.
 */
#include "platform/dialogs.h"

#include "platform/platformerror.h"

#include <QtDebug>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// One filter pattern list in Qt's form: blank-separated, and "*.*" matching every file.
QString qtPatterns(const QString &patterns)
{
    // SkipEmptyParts drops the empty piece a trailing or doubled ';' leaves, so "*.txt;" gives
    // only "*.txt".
    QStringList list = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString &p : list) {
        p = p.trimmed();
        if (p == u"*.*"_s)
            p = u"*"_s;
    }
    return list.join(u' ');
}

// Answers without showing anything, for programs and tests that have no windows.
class FallbackDialogHost final : public DialogHost
{
public:
    int messageBox(const QString &text, int buttons, const QString &title) override
    {
        qWarning().noquote() << "message box:" << title << "|" << text;
        // Any buttons value other than MsgOkCancel is treated as OK-only and gets MsgOk.
        return buttons == MsgOkCancel ? MsgCancel : MsgOk;
    }
    bool fileDialog(CommonDialog &, FileDialogKind) override { return false; }
    bool fontDialog(CommonDialog &) override { return false; }
    bool colorDialog(CommonDialog &) override { return false; }
};

FallbackDialogHost fallbackHost;
DialogHost *defaultHost = nullptr;
DialogHost *currentHost = nullptr;

} // namespace

DialogHost &dialogHost()
{
    if (currentHost)
        return *currentHost;
    return defaultHost ? *defaultHost : fallbackHost;
}

void setDialogHost(DialogHost *host)
{
    currentHost = host;
}

void setDefaultDialogHost(DialogHost *host)
{
    defaultHost = host;
}

int MsgBox(const QString &text, int buttons, const QString &title)
{
    return dialogHost().messageBox(text, buttons, title);
}

void CommonDialog::ShowOpen()
{
    finish(dialogHost().fileDialog(*this, FileDialogKind::Open));
}

void CommonDialog::ShowSave()
{
    finish(dialogHost().fileDialog(*this, FileDialogKind::Save));
}

void CommonDialog::ShowFont()
{
    finish(dialogHost().fontDialog(*this));
}

void CommonDialog::ShowColor()
{
    finish(dialogHost().colorDialog(*this));
}

QStringList CommonDialog::qtNameFilters() const
{
    QStringList filters;
    const QStringList parts = Filter.split(u'|');
    // Parts are taken two at a time, so a last text without a pattern is dropped: "A|*.a|B" gives
    // only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &text = parts.at(i);
        const QString &pattern = parts.at(i + 1);
        const QString patterns = qtPatterns(pattern);
        // The text is kept only when its pattern needed no change. "All(*.*)" with "*.*" still
        // gets " (*)" appended, because the pattern becomes "*".
        if (patterns == pattern && text.endsWith(u'(' + pattern + u')'))
            filters << text;
        else
            filters << text + u" ("_s + patterns + u')';
    }
    return filters;
}

void CommonDialog::finish(bool accepted)
{
    // An accepted dialog, or a cancel without CancelError, returns quietly.
    if (!accepted && CancelError)
        throw Error(errCancel, u"ｷｬﾝｾﾙが選択されました。"_s);
}

} // namespace Platform
