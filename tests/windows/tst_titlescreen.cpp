/*
 * Tests the title screen, a single global instance created by TitleScreen::Show and reachable
 * through f_Title until TitleScreen::Unload clears it. Show resets flg_TitleEnd in the shared
 * state and starts a timer that ticks once and sets the flag back to 1, while the window itself
 * stays up until it is unloaded. The tests cover the version text, that timer, and the layout,
 * with twips converted at 15 per pixel.
 */
#include "windows/titlescreen.h"

#include "core/appstate.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class tst_TitleScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once, before any title screen is created, for the font families the layout test
        // expects.
        Platform::installFontSubstitutes();
    }

    void cleanup()
    {
        // Each test leaves the screen loaded; unloading must also clear the global pointer.
        TitleScreen::Unload();
        QCOMPARE(f_Title, nullptr);
    }

    void versionLine_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("expected");
        // The minor number is printed as it is, without padding, as in 1.0 and 2.15.
        QTest::newRow("1.0") << 1 << 0 << u"Ver.1.0 /Lite Edition"_s;
        QTest::newRow("2.15") << 2 << 15 << u"Ver.2.15 /Lite Edition"_s;
        QTest::newRow("10.3") << 10 << 3 << u"Ver.10.3 /Lite Edition"_s;
    }

    void versionLine()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, expected);
        QCOMPARE(TitleScreen::versionLine(major, minor), expected);
    }

    void loadShowsTheTextsAndStartsThreeSeconds()
    {
        // Starts at 1 so the test can show that Show resets it to 0.
        m_Main1.flg_TitleEnd = 1;
        TitleScreen::Show();
        QVERIFY(f_Title);
        QVERIFY(f_Title->isVisible());
        QCOMPARE(m_Main1.flg_TitleEnd, int16_t(0));
        QCOMPARE(f_Title->Label1[2]->text(), u"Ver.1.0 /Lite Edition"_s);
        QCOMPARE(f_Title->Label1[3]->text(), App::CompanyName());
        QCOMPARE(f_Title->Label1[4]->text(), App::LegalCopyright());
        QCOMPARE(f_Title->Timer1->interval(), 3000);
        // A coarse timer could end the display time up to 5% early.
        QCOMPARE(f_Title->Timer1->timerType(), Qt::PreciseTimer);
        QVERIFY(f_Title->Timer1->isActive());
    }

    void displayTimeEndsOnceAndNeverEarly()
    {
        // A shortened display time, so the test need not wait three seconds.
        constexpr int shortTime = 300;
        // Applies to the timer made by the next Show, and is put back right after so later tests
        // get the default.
        TitleScreen::setDisplayTime(shortTime);
        m_Main1.flg_TitleEnd = 1;
        TitleScreen::Show();
        TitleScreen::setDisplayTime(TitleScreen::DisplayTimeMs);
        // Started after the window's timer, so it can only understate the time shown.
        QElapsedTimer shown;
        shown.start();
        qint64 endedAt = -1;
        // Only the first timeout is recorded.
        connect(f_Title->Timer1, &QTimer::timeout, this, [&] {
            if (endedAt < 0)
                endedAt = shown.elapsed();
        });
        QCOMPARE(f_Title->Timer1->interval(), shortTime);
        QCOMPARE(m_Main1.flg_TitleEnd, int16_t(0));

        // Waits up to 10 s for the timeout to set the flag.
        QTRY_COMPARE_WITH_TIMEOUT(m_Main1.flg_TitleEnd, int16_t(1), 10000);
        QVERIFY2(endedAt >= shortTime, qPrintable(QString::number(endedAt)));
        QVERIFY(!f_Title->Timer1->isActive());   // it ticked once and stopped
        QVERIFY(f_Title->isVisible());           // the start-up unloads it, not the timer
    }

    void layoutAndLook()
    {
        TitleScreen::Show();
        TitleScreen *t = f_Title;
        // 4815 / 15 = 321 pixels wide; the height may grow past 2490 / 15 = 166.
        QCOMPARE(t->width(), 4815 / 15);
        QVERIFY(t->height() >= 2490 / 15);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(t->x() + t->width() / 2 - screen.width() / 2) <= 1);
        QVERIFY(qAbs(t->y() + t->height() / 2 - screen.height() / 2) <= 1);
        QCOMPARE(t->palette().color(QPalette::Window), QColor(Qt::white));

        QVERIFY(t->Picture1->pixmap().size() == QSize(192, 46));
        QCOMPARE(t->Picture1->pos(), QPoint(1830 / 15, 690 / 15));
        QVERIFY(t->rect().contains(t->Picture1->geometry()));

        // The three texts share the right edge at 4605 twips and are right-aligned.
        for (int i : {2, 3, 4}) {
            QLabel *label = t->Label1[i];
            // 4605 / 15 = 307, so the last pixel column of each text is 306.
            QCOMPARE(label->geometry().right() + 1, 4605 / 15);
            QVERIFY(label->alignment() & Qt::AlignRight);
            // Each shows its whole text, inside the window.
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
            QVERIFY(t->rect().contains(label->geometry()));
        }
        // 2070 / 15 = 138, 1350 / 15 = 90 and 1740 / 15 = 116.
        QCOMPARE(t->Label1[2]->x(), 2070 / 15);
        QCOMPARE(t->Label1[2]->y(), 1350 / 15);
        QCOMPARE(t->Label1[3]->y(), 1740 / 15);
        // No text covers another.
        QVERIFY(t->Label1[2]->geometry().bottom() < t->Label1[3]->y());
        QVERIFY(t->Label1[3]->geometry().bottom() < t->Label1[4]->y());

        const QFont version = t->Label1[2]->font();
        QVERIFY(version.bold());
        QCOMPARE(version.pointSizeF(), 9.75);
        QCOMPARE(version.family(), u"ＭＳ Ｐゴシック"_s);
        QCOMPARE(t->Label1[2]->palette().color(QPalette::WindowText), QColor(128, 0, 0));
        for (int i : {3, 4}) {
            QCOMPARE(t->Label1[i]->font().family(), u"ＭＳ ゴシック"_s);
            QCOMPARE(t->Label1[i]->font().pointSizeF(), 8.25);
            QVERIFY(!t->Label1[i]->font().bold());
            QCOMPARE(t->Label1[i]->palette().color(QPalette::WindowText), QColor(64, 64, 64));
            QVERIFY(!t->Label1[i]->autoFillBackground());
        }
    }
};

QTEST_MAIN(tst_TitleScreen)
#include "tst_titlescreen.moc"
