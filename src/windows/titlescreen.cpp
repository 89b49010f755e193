#include "windows/titlescreen.h"

#include "core/appstate.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "windows/logo.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

using namespace Qt::StringLiterals;

TitleScreen *f_Title = nullptr;

namespace {

using Platform::pixels;

int displayTimeMs = TitleScreen::DisplayTimeMs;

// A label placed by its twips rectangle, right-aligned as all the title's texts are.
QLabel *makeLabel(QWidget *parent, int left, int top, int width, int height)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(pixels(left), pixels(top), pixels(width), pixels(height));
    return label;
}

void setLook(QLabel *label, const QString &family, double pointSize, bool bold, const QColor &color)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
}

// Japanese fonts are taller than the ones the layout was drawn for: a label grows to show its
// whole text, and one that would then cover the label above it moves down.
void fitHeight(QLabel *label, int belowOf = 0)
{
    const int needed = label->heightForWidth(label->width());
    const int top = qMax(label->y(), belowOf);
    label->setGeometry(label->x(), top, label->width(), qMax(label->height(), needed));
}

} // namespace

TitleScreen::TitleScreen()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(App::Title);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    int clientHeight = pixels(2490);
    const int clientWidth = pixels(4815);

    Picture1 = new QLabel(this);
    const QPixmap logo = logoPixmap();
    Picture1->setPixmap(logo);
    Picture1->setGeometry(pixels(1830), pixels(690), qMax(pixels(2865), logo.width()),
                          qMax(pixels(675), logo.height()));

    Label1[2] = makeLabel(this, 2070, 1350, 2535, 285);
    setLook(Label1[2], u"ＭＳ Ｐゴシック"_s, 9.75, true, QColor(128, 0, 0));
    Label1[2]->setAutoFillBackground(true);

    Label1[3] = makeLabel(this, 2100, 1740, 2505, 165);
    setLook(Label1[3], u"ＭＳ ゴシック"_s, 8.25, false, QColor(64, 64, 64));

    Label1[4] = makeLabel(this, 960, 1890, 3645, 525);
    setLook(Label1[4], u"ＭＳ ゴシック"_s, 8.25, false, QColor(64, 64, 64));

    // Load: texts, then the display timer.
    Label1[2]->setText(versionLine(App::Major, App::Minor));
    Label1[3]->setText(App::CompanyName());
    Label1[4]->setText(App::LegalCopyright());
    fitHeight(Label1[2]);
    fitHeight(Label1[3], Label1[2]->geometry().bottom() + 1);
    fitHeight(Label1[4], Label1[3]->geometry().bottom() + 1);
    // Keep the margin below the notice that the layout has.
    clientHeight = qMax(clientHeight, Label1[4]->geometry().bottom() + 1 + pixels(2490 - 1890 - 525));
    resize(clientWidth, clientHeight);

    // Centred on the screen; the window has no frame, so its size is the client area's.
    const int top = Platform::Screen::Height() / 2 - Platform::twips(height()) / 2;
    const int left = Platform::Screen::Width() / 2 - Platform::twips(width()) / 2;
    move(pixels(left), pixels(top));

    m_Main1.flg_TitleEnd = 0;
    Timer1 = new QTimer(this);
    // A coarse timer may tick up to 5% early; the title stays at least its three seconds.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TitleScreen::Timer1_Timer);
    Timer1->setInterval(displayTimeMs);
    Timer1->start();
}

void TitleScreen::Show()
{
    if (!f_Title)
        f_Title = new TitleScreen;
    f_Title->show();
}

void TitleScreen::Unload()
{
    TitleScreen *title = f_Title;
    f_Title = nullptr;
    if (title) {
        title->close();
        delete title;
    }
}

void TitleScreen::setDisplayTime(int ms)
{
    displayTimeMs = qMax(0, ms);
}

int TitleScreen::displayTime()
{
    return displayTimeMs;
}

QString TitleScreen::versionLine(int major, int minor)
{
    return u"Ver."_s + QString::number(major) + u'.'
           + QString::number(minor) + u" /Lite Edition"_s;
}

void TitleScreen::Timer1_Timer()
{
    // Ticks once: the display time is over.
    Timer1->stop();
    m_Main1.flg_TitleEnd = 1;
}

void TitleScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A thin frame keeps the borderless window apart from a light desktop.
    QPainter painter(this);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
