#include "settings/commsettingsdialog.h"

#include "core/appstate.h"
#include "core/commlink.h"
#include "platform/combobox.h"
#include "platform/dialogs.h"
#include "platform/fittedlabel.h"
#include "platform/platformerror.h"
#include "serial/portassign.h"
#include "serial/portlist.h"
#include "settings/commsettingsrules.h"
#include "settings/settingsfile.h"
#include "transfer/fileexist.h"
#include "windows/mainwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

Stng1Dialog *f_Stng1 = nullptr;

namespace {

const QString OpenTitle = u"設定ﾌｧｲﾙを開く"_s;
const QString SaveErrorTitle = u"設定ﾌｧｲﾙを保存"_s;
const QString Filter = u"設定ﾌｧｲﾙ(*.pkf)|*.pkf"_s;

// The label of each box, in box order: Label1(4) is the port's.
constexpr std::array<int, 5> labelOfBox{4, 0, 1, 2, 3};

// The entries of the five lists, in box order.
const std::array<QStringList, 5> &lists()
{
    static const std::array<QStringList, 5> entries{
        QStringList{u"1"_s, u"2"_s, u"3"_s},
        QStringList{u"1200"_s, u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s},
        QStringList{u"偶数"_s, u"なし"_s, u"奇数"_s},
        QStringList{u"6"_s, u"7"_s, u"8"_s},
        QStringList{u"1"_s, u"1.5"_s, u"2"_s},
    };
    return entries;
}

// Selects the entry that equals `value` exactly; a value that is no entry becomes the text.
void showValue(Platform::ComboBox *box, const QString &value)
{
    const int index = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
    if (index < 0)
        box->setText(value);
}

Platform::CommonDialog &commonDialog()
{
    static Platform::CommonDialog own;
    return f_Main1 ? f_Main1->CommonDialog1 : own;
}

// Shows the file dialog prepared in `dialog`; the chosen path, or empty text when the operator
// cancelled or the dialog failed (the failure is reported under `errorTitle`).
QString askFile(Platform::CommonDialog &dialog, bool save, const QString &errorTitle)
{
    try {
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
        return dialog.FileName;
    } catch (const Platform::Error &e) {
        if (e.number() != Platform::errCancel)
            Platform::MsgBox(u"ｴﾗｰ ："_s + e.description(), Platform::MsgOkOnly, errorTitle);
        return QString();
    }
}

} // namespace

Stng1Dialog::Stng1Dialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"通信設定"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    QFont labelFont(u"ＭＳ ゴシック"_s);
    labelFont.setPointSize(9);
    labelFont.setStyleHint(QFont::TypeWriter);
    labelFont.setFixedPitch(true);

    // Rows top to bottom, one box each.
    const std::array<QString, 5> captions{u"ﾎﾟｰﾄ      :"_s, u"ﾎﾞｰﾚｰﾄ    :"_s, u"ﾊﾟﾘﾃｨｰ    :"_s,
                                          u"ﾃﾞｰﾀ長    :"_s, u"ｽﾄｯﾌﾟﾋﾞｯﾄ :"_s};
    auto *rows = new QGridLayout;
    for (int row = 0; row < 5; ++row) {
        QLabel *label = new QLabel(captions[row], this);
        label->setFont(labelFont);
        Label1[labelOfBox[row]] = label;
        Combo1[row] = new Platform::ComboBox(this);
        Combo1[row]->setObjectName(u"Combo1_%1"_s.arg(row));
        label->setBuddy(Combo1[row]);
        // The port's row has the device label under its box.
        const int gridRow = row == 0 ? 0 : row + 1;
        rows->addWidget(label, gridRow, 0);
        rows->addWidget(Combo1[row], gridRow, 1);
    }
    // Under the label and the box both, two lines high whatever it says, cut with "…" beyond
    // (the whole text is its tool tip): the dialog keeps its size while a number is typed.
    PortInfo = new Platform::FittedLabel(2, this);
    PortInfo->setObjectName(u"PortInfo"_s);
    PortInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PortInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    rows->addWidget(PortInfo, 1, 0, 1, 2);

    Frame1 = new QGroupBox(u"ﾊﾝﾄﾞｼｪｲｸ"_s, this);
    auto *hand = new QVBoxLayout(Frame1);
    const std::array<QString, 4> handCaptions{u"なし"_s, u"Xon/Xoff"_s, u"RTS/CTS"_s, u"RTS/CTS,Xon/Xoff"_s};
    for (int i = 0; i < 4; ++i) {
        Option1[i] = new QRadioButton(handCaptions[i], Frame1);
        hand->addWidget(Option1[i]);
    }

    const std::array<QString, 2> termFrames{u"送信ﾀｰﾐﾈｰﾀ"_s, u"受信ﾀｰﾐﾈｰﾀ"_s};
    for (int f = 0; f < 2; ++f) {
        Frame2[f] = new QGroupBox(termFrames[f], this);
        auto *side = new QHBoxLayout(Frame2[f]);
        auto &options = f == 0 ? Option2 : Option3;
        options[0] = new QRadioButton(u"CR/LF"_s, Frame2[f]);
        options[1] = new QRadioButton(u"CR"_s, Frame2[f]);
        side->addWidget(options[0]);
        side->addWidget(options[1]);
    }

    const std::array<QString, 4> buttonCaptions{u"OK"_s, u"Cancel"_s, u"読み出し"_s, u"保存"_s};
    for (int i = 0; i < 4; ++i) {
        Command1[i] = new QPushButton(buttonCaptions[i], this);
        // Enter in a box picks no button by itself.
        Command1[i]->setAutoDefault(false);
    }
    connect(Command1[0], &QPushButton::clicked, this, &Stng1Dialog::confirm);
    connect(Command1[1], &QPushButton::clicked, this, &Stng1Dialog::reject);
    connect(Command1[2], &QPushButton::clicked, this, &Stng1Dialog::readSettings);
    connect(Command1[3], &QPushButton::clicked, this, &Stng1Dialog::saveSettings);

    auto *top = new QHBoxLayout;
    top->addLayout(rows);
    top->addWidget(Frame1);
    auto *terms = new QHBoxLayout;
    terms->addWidget(Frame2[0]);
    terms->addWidget(Frame2[1]);
    auto *buttons = new QHBoxLayout;
    for (int i : {2, 3, 0, 1})
        buttons->addWidget(Command1[i]);
    auto *all = new QVBoxLayout(this);
    // A fixed dialog: its controls have one place each, and nothing would fill a larger window.
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addLayout(top);
    all->addLayout(terms);
    all->addLayout(buttons);

    // The port first, then straight to OK and Cancel; the rest in screen order, the file
    // buttons last.
    QList<QWidget *> order{Combo1[0], Command1[0], Command1[1], Combo1[1], Combo1[2], Combo1[3], Combo1[4]};
    for (QRadioButton *b : Option1)
        order << b;
    for (QRadioButton *b : Option2)
        order << b;
    for (QRadioButton *b : Option3)
        order << b;
    order << Command1[2] << Command1[3];
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    Serial::assignPortNumbers();
    m_devices = Platform::serialDevices();
    connect(Combo1[0], &QComboBox::currentTextChanged, this, &Stng1Dialog::showPortInfo);

    f_Stng1 = this;
    // The load: show the state; a fresh dialog always starts with Cancel enabled.
    p_SettingToCtrl_sub();
    Command1[1]->setEnabled(true);
    Combo1[0]->setFocus();
}

Stng1Dialog::~Stng1Dialog()
{
    if (f_Stng1 == this)
        f_Stng1 = nullptr;
}

void p_ShowStng1_sub()
{
    Stng1Dialog dialog(f_Main1);
    dialog.exec();
}

void Stng1Dialog::p_SettingToCtrl_sub()
{
    const AppState &s = m_Main1;

    adjustSize();
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    const SettingsShown shown = settingsShown(s.Comm_Port, s.Comm_Setting, s.Comm_HndShake);

    if (!m_listsFilled) {
        for (int box = 0; box < 5; ++box) {
            for (const QString &entry : lists()[box])
                Combo1[box]->AddItem(entry);
        }
        // Numbers given to adapters (or linked by hand) beyond the fixed entries.
        for (const Platform::PortLinkInfo &link : Platform::linksIn(Serial::portsFolder())) {
            const QString entry = QString::number(link.number);
            if (Combo1[0]->findText(entry, Qt::MatchExactly) < 0)
                Combo1[0]->AddItem(entry);
        }
        for (int i = 0; i < Combo1[0]->ListCount(); ++i)
            Combo1[0]->setItemData(i, portText(int(Platform::parseDecimal(Combo1[0]->List(i), PortNumberRules).value)),
                                   Qt::ToolTipRole);
        m_listsFilled = true;
    }

    showValue(Combo1[0], shown.port);
    showValue(Combo1[1], shown.baud);
    showValue(Combo1[2], shown.parity);
    showValue(Combo1[3], shown.data);
    showValue(Combo1[4], shown.stop);

    showPortInfo();

    Option1[shown.handshake]->setChecked(true);
    Option2[terminatorIsCr(s.Snd_Term) ? 1 : 0]->setChecked(true);
    Option3[terminatorIsCr(s.Rcv_Term) ? 1 : 0]->setChecked(true);

    if (shown.replaced.isEmpty())
        return;
    if (isVisible())
        Platform::MsgBox(replacedMessage(shown.replaced), Platform::MsgOkOnly, u"通信設定"_s);
    else
        m_replacedPending = shown.replaced;
}

void Stng1Dialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_replacedPending.isEmpty())
        return;
    // Once the show is done: a box opened inside the show event would come up over a dialog
    // that is not on the screen yet.
    QMetaObject::invokeMethod(this, [this] {
        const QStringList replaced = std::exchange(m_replacedPending, {});
        if (!replaced.isEmpty() && isVisible())
            Platform::MsgBox(replacedMessage(replaced), Platform::MsgOkOnly, u"通信設定"_s);
    }, Qt::QueuedConnection);
}

QString Stng1Dialog::portText(int number) const
{
    return Serial::portSummary(Serial::describePort(number, m_devices));
}

void Stng1Dialog::showPortInfo()
{
    // The number as the link will take it from the box (OK stores the box's text trimmed).
    const Platform::Decimal number = Platform::parseDecimal(Combo1[0]->Text().trimmed(), PortNumberRules);
    PortInfo->setFullText(number.ok() && number.value >= 1 && number.value <= 255 ? portText(int(number.value))
                                                                                  : QString());
}

bool Stng1Dialog::boxesStorable()
{
    std::array<QString, 5> texts;
    std::array<QString, 5> names;
    for (int box = 0; box < 5; ++box) {
        texts[box] = Combo1[box]->Text().trimmed();
        // The label's caption without the padding and the colon: "ﾊﾟﾘﾃｨｰ", "ﾃﾞｰﾀ長", ...
        names[box] = Label1[labelOfBox[box]]->text().remove(u':').trimmed();
    }
    int first = -1;
    const QString refusal = boxesRefusal(texts, names, &first);
    if (refusal.isEmpty())
        return true;
    Platform::MsgBox(refusal, Platform::MsgOkOnly, u"通信設定"_s);
    if (first >= 0)
        Combo1[first]->setFocus();
    return false;
}

void Stng1Dialog::p_CtrlToSetting_sub()
{
    AppState &s = m_Main1;
    std::array<QString, 5> text;
    for (int box = 0; box < 5; ++box)
        text[box] = Combo1[box]->Text().trimmed();

    s.Comm_Port = text[0];
    s.Comm_Setting = joinCommSetting({text[1], parityLetter(text[2]), text[3], text[4]});
    for (int i = 0; i < 4; ++i) {
        if (Option1[i]->isChecked()) {
            s.Comm_HndShake = QString::number(i);
            break;
        }
    }
    s.Snd_Term = Option2[0]->isChecked() ? 0 : 1;
    s.Rcv_Term = Option3[0]->isChecked() ? 0 : 1;
}

QString Stng1Dialog::p_OpenSettingName_sub()
{
    Platform::CommonDialog &dialog = commonDialog();
    dialog.DialogTitle = OpenTitle;
    dialog.FileName = m_Main1.Stng_FileName;
    dialog.Filter = Filter;
    dialog.Flags = Platform::FlagFileMustExist | Platform::FlagHideReadOnly;
    dialog.CancelError = true;
    return askFile(dialog, false, OpenTitle);
}

QString Stng1Dialog::p_SaveSettingName_sub()
{
    Platform::CommonDialog &dialog = commonDialog();
    dialog.DialogTitle = u"ﾌｧｲﾙを保存"_s;
    dialog.FileName = m_Main1.Stng_FileName;
    dialog.Filter = Filter;
    dialog.Flags = Platform::FlagHideReadOnly;
    dialog.CancelError = true;
    return askFile(dialog, true, SaveErrorTitle);
}

void Stng1Dialog::reject()
{
    // After a read or a save the state has changed already: only OK leaves the dialog.
    if (Command1[1]->isEnabled())
        QDialog::reject();
}

void Stng1Dialog::confirm()
{
    // Nothing is stored that the dialog could not show again.
    if (!boxesStorable())
        return;
    p_CtrlToSetting_sub();
    accept();
}

void Stng1Dialog::readSettings()
{
    try {
        const QString path = p_OpenSettingName_sub();
        if (path.isEmpty())
            return;
        if (const QString refusal = readRefusal(path); !refusal.isEmpty()) {
            Platform::MsgBox(refusal, Platform::MsgOkOnly, OpenTitle);
            return;
        }
        m_Main1.Stng_FileName = path;
        p_SettingFileLoad_sub();
        p_SettingToCtrl_sub();
        Command1[1]->setEnabled(false);
    } catch (const Platform::Error &) {
        // The button's work ends here; what was done stays done.
    }
}

void Stng1Dialog::saveSettings()
{
    if (!boxesStorable())
        return;
    try {
        const QString path = p_SaveSettingName_sub();
        if (path.isEmpty())
            return;
        if (p_FileExist_sub(path) && !p_OverWriteAsk_sub(path, u"名前を付けて保存"_s))
            return;
        m_Main1.Stng_FileName = path;
        p_CtrlToSetting_sub();
        p_SettingFileSave_sub();
        Command1[1]->setEnabled(false);
    } catch (const Platform::Error &) {
        // The button's work ends here; what was done stays done.
    }
}
