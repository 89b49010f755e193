/*
 * Builds the display settings dialog, keeps a working copy of the four colours in m_colors, and
 * paints that copy onto the preview labels through their palettes. chooseColor puts one colour
 * into the copy from the shared colour dialog. confirm copies it into Gmn_Color, applies it to the
 * monitor and rewrites the settings file, while Cancel leaves the state untouched. The constructor
 * sets f_GmnSt, and the destructor clears it only while it still points at this dialog.
 */
#include "settings/displaysettingsdialog.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "settings/displayrules.h"
#include "settings/displaysettings.h"
#include "settings/settingsfile.h"
#include "windows/mainwindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

GmnStDialog *f_GmnSt = nullptr;

namespace {

const QString SampleText = u"ABCDEFG . : ; /"_s;

// Only one role changes on a copy of the widget's palette; the other roles keep their values.
void setColorRole(QWidget *w, QPalette::ColorRole role, int32_t value)
{
    QPalette p = w->palette();
    p.setColor(role, Platform::colorFromValue(value));
    w->setPalette(p);
}

} // namespace

GmnStDialog::GmnStDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u"画面の設定"_s);
    // p_ShowGmnSt_sub holds the dialog on its stack, so deleting it on close would free an object
    // the dialog does not own.
    setAttribute(Qt::WA_DeleteOnClose, false);

    const QFont sampleFont(u"ＭＳ Ｐゴシック"_s, 12);

    Frame1 = new QGroupBox(u"サンプル"_s, this);
    Label1 = new QLabel(Frame1);
    Label1->setAutoFillBackground(true);
    Label1->setMinimumSize(220, 60);
    Label2 = new QLabel(SampleText, Label1);
    Label2->setFont(sampleFont);
    // Label2 sits inside Label1, so colour 0 is previewed on colour 1 as the monitor shows it.
    Label2->setAutoFillBackground(false);   // Label1's colour shows behind the letters
    auto *onLabel1 = new QVBoxLayout(Label1);
    onLabel1->addWidget(Label2);
    Label3 = new QLabel(SampleText, Frame1);
    Label3->setFont(sampleFont);
    Label3->setAutoFillBackground(true);
    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(Label1);
    frameLayout->addWidget(Label3);

    Combo1 = new QComboBox(this);
    Combo1->setFont(sampleFont);
    // The entries are added in colour order, so chooseColor can use entry i as colour i.
    for (int i = 0; i < colourElementCount; ++i)
        Combo1->addItem(colourElementName(i));
    Combo1->setCurrentIndex(0);
    Command2 = new QPushButton(u"色の選択"_s, this);
    Command1[0] = new QPushButton(u"OK"_s, this);
    Command1[1] = new QPushButton(u"ｷｬﾝｾﾙ "_s, this);
    Command1[0]->setDefault(true);

    auto *grid = new QGridLayout(this);
    // A fixed dialog: its controls have one place each, and nothing would fill a larger window.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(Frame1, 0, 0, 3, 1);
    auto *choice = new QHBoxLayout;
    choice->addWidget(Combo1);
    choice->addWidget(Command2);
    grid->addLayout(choice, 0, 1);
    // The stretchable middle row pushes the OK and Cancel buttons to the bottom of the dialog.
    grid->setRowStretch(1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Command1[0]);
    buttons->addWidget(Command1[1]);
    grid->addLayout(buttons, 2, 1, Qt::AlignRight | Qt::AlignBottom);

    connect(Command2, &QPushButton::clicked, this, [this] { chooseColor(); });
    connect(Command1[0], &QPushButton::clicked, this, [this] { confirm(); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { reject(); });

    // The copy is taken once, at construction; changes to the state while the dialog is open do
    // not reach it.
    m_colors = m_Main1.Gmn_Color;
    showColors();

    adjustSize();
    // The dialog is centred on the primary screen's full geometry; with no screen it stays where
    // it was placed.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    f_GmnSt = this;
}

GmnStDialog::~GmnStDialog()
{
    // A dialog built after this one keeps its own pointer.
    if (f_GmnSt == this)
        f_GmnSt = nullptr;
}

void p_ShowGmnSt_sub()
{
    // With no monitor there is nothing to preview or apply, so no dialog opens.
    if (!f_cTxEd1)
        return;
    GmnStDialog dialog(f_Main1);
    dialog.exec();
}

void GmnStDialog::showColors()
{
    setColorRole(Label2, QPalette::WindowText, m_colors[0]);
    setColorRole(Label1, QPalette::Window, m_colors[1]);
    setColorRole(Label3, QPalette::WindowText, m_colors[2]);
    setColorRole(Label3, QPalette::Window, m_colors[3]);
}

void GmnStDialog::chooseColor()
{
    Platform::CommonDialog &dialog = f_Main1->CommonDialog1;
    try {
        // A cancel arrives as an errCancel error and returns without a message, leaving the
        // preview as it was.
        dialog.CancelError = true;
        dialog.ShowColor();
    } catch (const Platform::Error &e) {
        if (e.number() != Platform::errCancel)
            Platform::MsgBox(u"ｴﾗｰ ："_s + e.description(), Platform::MsgOkOnly,
                             u"色の選択"_s);
        return;
    }
    // Entry i of the list is colour i; with no entry selected the choice is not used.
    const int entry = Combo1->currentIndex();
    if (entry < 0 || entry >= colourElementCount)
        return;
    m_colors[size_t(entry)] = dialog.Color;
    showColors();
}

void GmnStDialog::confirm()
{
    // The state is set first, because p_ColorApply_sub and p_SettingFileSave_sub both read
    // Gmn_Color.
    m_Main1.Gmn_Color = m_colors;
    p_ColorApply_sub();
    p_SettingFileSave_sub();
    accept();
}
