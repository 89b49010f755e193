#include "platform/qtdialogs.h"

#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

QPointer<QWidget> parentWindow;

// Message texts separate their lines by CR alone; a CR LF pair is one break too.
QString withLineBreaks(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

constexpr QChar zeroWidthSpace(0x200B);

// A message names paths and values that may be long and have no place where a line could
// break (a deep folder, a long file name). A long run of such characters gets invisible break
// opportunities (U+200B) after each path separator, and after every few characters where there
// is none, so the box wraps it instead of growing past the screen. Japanese text and blanks
// break lines by themselves. The box shows this text only; what it copies is the text itself.
QString withBreakOpportunities(const QString &text)
{
    constexpr qsizetype longRun = 32;   // shorter runs are left exactly as they are
    const auto breaksByItself = [](QChar c) { return c.isSpace() || c.unicode() >= 0x2E80; };

    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && !breaksByItself(text.at(end)))
            ++end;
        if (end - i <= longRun) {
            out += QStringView(text).mid(i, end - i);
        } else {
            qsizetype sinceBreak = 0;
            for (qsizetype k = i; k < end; ++k) {
                const QChar c = text.at(k);
                out += c;
                // Never between a character and a mark that belongs to it.
                const bool markFollows = k + 1 < end && text.at(k + 1).isMark();
                if ((c == u'/' || c == u'\\' || ++sinceBreak >= longRun) && !markFollows) {
                    out += zeroWidthSpace;
                    sinceBreak = 0;
                }
            }
        }
        if (end < text.size())
            out += text.at(end);
        i = end + 1;
    }
    return out;
}

// A message box whose copies hold the message as it was given, never the break opportunities
// added for showing it. Ctrl+C with nothing selected copies the whole message, as message
// boxes do elsewhere. A part selected with the mouse is copied by the label itself (Ctrl+C,
// its context menu, the window system's selection); while the box is up, such a copy of a piece
// of the message is put back without the break opportunities.
class MessageBox final : public QMessageBox
{
public:
    MessageBox(QWidget *parent, const QString &text)
        : QMessageBox(parent), m_text(text)
    {
        setTextFormat(Qt::PlainText);
        setText(withBreakOpportunities(text));
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            const QString copied = clipboard->text(mode);
            if (!copied.contains(zeroWidthSpace))
                return;
            const QString plain = QString(copied).remove(zeroWidthSpace);
            if (m_text.contains(plain))
                clipboard->setText(plain, mode);
        });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(m_text);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString m_text;
};

// Qt sizes the file list's columns for English cells ("128.88 GB", "mp3Folder"); Japanese
// ones ("700 バイト", "平文テキストドキュメント") are cut. The size, type and date columns fit
// their contents, the name column takes the rest, and the side bar is wide enough for the
// names of its places.
void fitFileDialogColumns(QFileDialog &dialog)
{
    if (auto *tree = dialog.findChild<QTreeView *>(u"treeView"_s)) {
        QHeaderView *header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (auto *sidebar = dialog.findChild<QListView *>(u"sidebar"_s)) {
        const int names = sidebar->sizeHintForColumn(0);
        if (names > 0)
            sidebar->setMinimumWidth(names + 2 * sidebar->frameWidth());
    }
}

class QtDialogHost final : public DialogHost
{
public:
    int messageBox(const QString &text, int buttons, const QString &title) override
    {
        MessageBox box(dialogParent(), withLineBreaks(text));
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(title.isEmpty() ? App::Title : title);
        QPushButton *ok = box.addButton(u"OK"_s, QMessageBox::AcceptRole);
        QPushButton *cancel = nullptr;
        if (buttons == MsgOkCancel)
            cancel = box.addButton(u"ｷｬﾝｾﾙ"_s, QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(cancel ? cancel : ok);
        box.exec();
        return cancel && box.clickedButton() == cancel ? MsgCancel : MsgOk;
    }

    bool fileDialog(CommonDialog &dialog, FileDialogKind kind) override
    {
        QFileDialog dlg(dialogParent(), dialog.DialogTitle);
        // Qt's own dialog, the one that speaks the program's language on every desktop.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        fitFileDialogColumns(dlg);
        dlg.setNameFilters(dialog.qtNameFilters());
        if (kind == FileDialogKind::Save) {
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            dlg.setOption(QFileDialog::DontConfirmOverwrite,
                          !(dialog.Flags & FlagOverwritePrompt));
        } else {
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode((dialog.Flags & FlagFileMustExist) ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
        }
        // The proposed name: a path opens its folder, a bare name is offered in the current one.
        const QString proposed = QDir::fromNativeSeparators(dialog.FileName);
        if (!proposed.isEmpty()) {
            const QFileInfo info(proposed);
            if (proposed.contains(u'/'))
                dlg.setDirectory(info.absolutePath());
            dlg.selectFile(info.fileName());
        }
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        dialog.FileName = QDir::toNativeSeparators(dlg.selectedFiles().constFirst());
        return true;
    }

    bool fontDialog(CommonDialog &dialog) override
    {
        QFont initial(dialog.FontName);
        initial.setPointSizeF(dialog.FontSize > 0 ? dialog.FontSize : 9);
        initial.setBold(dialog.FontBold);
        initial.setItalic(dialog.FontItalic);
        // A stored name such as "ＭＳ ゴシック" is not an installed family: it is drawn with the
        // family substituted for it. The dialog starts on that family, and when the operator
        // keeps it, the stored name is given back, so OK without a change changes nothing.
        const QString shownFamily = QFontInfo(initial).family();
        QFont start = initial;
        start.setFamily(shownFamily);
        QFontDialog dlg(start, dialogParent());
        dlg.setOption(QFontDialog::DontUseNativeDialog);
        dlg.setWindowTitle(dialog.DialogTitle.isEmpty() ? u"ﾌｫﾝﾄ"_s : dialog.DialogTitle);
        // Underline and strikeout are not offered: the monitor has no place to keep them.
        // Their group goes, and the sample beside it keeps the height the pair had.
        int effectsHeight = 0;
        for (QCheckBox *effect : dlg.findChildren<QCheckBox *>()) {
            effect->hide();
            if (auto *box = qobject_cast<QGroupBox *>(effect->parentWidget())) {
                effectsHeight = qMax(effectsHeight, box->sizeHint().height());
                box->hide();
            }
        }
        for (QGroupBox *box : dlg.findChildren<QGroupBox *>()) {
            if (!box->isHidden())
                box->setMinimumHeight(qMax(box->minimumHeight(), effectsHeight));
        }
        if (dlg.exec() != QDialog::Accepted)
            return false;
        const QFont chosen = dlg.selectedFont();
        dialog.FontName = chosen.family() == shownFamily ? dialog.FontName : chosen.family();
        dialog.FontSize = chosen.pointSizeF();
        dialog.FontBold = chosen.bold();
        dialog.FontItalic = chosen.italic();
        return true;
    }

    bool colorDialog(CommonDialog &dialog) override
    {
        QColorDialog dlg(colorFromValue(dialog.Color), dialogParent());
        dlg.setWindowTitle(u"色の設定"_s);
        if (dlg.exec() != QDialog::Accepted || !dlg.selectedColor().isValid())
            return false;
        dialog.Color = colorToValue(dlg.selectedColor());
        return true;
    }
};

QtDialogHost qtHost;

} // namespace

bool installQtTranslations()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(u"qtbase_ja"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void installQtDialogHost()
{
    setDefaultDialogHost(&qtHost);
}

void setDialogParent(QWidget *parent)
{
    parentWindow = parent;
}

QWidget *dialogParent()
{
    return parentWindow.data();
}

} // namespace Platform
