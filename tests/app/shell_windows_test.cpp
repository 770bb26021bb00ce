// The main window's menu toggles, views and logo timer, the help text and
// the embedded faces, on the offscreen platform without a meter.

#include "app/detection.h"
#include "app/form_main.h"
#include "app/secondary_windows.h"
#include "archive/location.h"
#include "archive/writer.h"
#include "core/measurement.h"
#include "core/number_text.h"
#include "core/option_values.h"
#include "core/status_texts.h"
#include "run/live_run.h"
#include "ui/archive/form_archive.h"
#include "ui/common/archive_notice.h"
#include "ui/common/fonts.h"
#include "ui/common/qt_translations.h"
#include "ui/common/resources.h"
#include "ui/common/status_bar.h"
#include "ui/live/live_page.h"
#include "ui/live/long_table_view.h"
#include "ui/tables/live_table_model.h"

#include "core/live_store.h"

#include <qcustomplot.h>

#include <QApplication>

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <memory>

// Each test function gets a fresh main window and four secondary windows: Qt Test calls init
// before every private slot and cleanup after it, so visibility, timer and status-bar state never
// carries over from one test to the next.
class ShellWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFMain> main_;
    // The secondary windows are owned here through unique_ptr; the main window only receives raw
    // pointers to them in setWindows.
    std::unique_ptr<TFStat> stat_;
    std::unique_ptr<TFOptions> options_;
    std::unique_ptr<TFLogo> logo_;
    std::unique_ptr<TFHelp> help_;

    // Maps a data row's window name to the object under test; any name other than the first three,
    // "FHelp" included, falls through to the help window.
    QWidget* windowOf(const QString& name)
    {
        if (name == u"FStat") return stat_.get();
        if (name == u"FOptions") return options_.get();
        if (name == u"FLogo") return logo_.get();
        return help_.get();
    }

private slots:
    // Runs once, before the first init, so resources are registered before any window is built.
    void initTestCase() { tns::ui::initResources(); }

    void init()
    {
        // The main window comes first because the statistics window is built from its live store.
        main_ = std::make_unique<TFMain>(nullptr);
        stat_ = std::make_unique<TFStat>(main_->liveStore());
        options_ = std::make_unique<TFOptions>();
        logo_ = std::make_unique<TFLogo>();
        help_ = std::make_unique<TFHelp>();
        // Hands the four windows to the main window so that its menu actions and timers act on
        // these very objects.
        main_->setWindows(stat_.get(), options_.get(), logo_.get(), help_.get());
        // Shown so that checks on the main window's visibility and on its children's visibility
        // mean something.
        main_->show();
    }

    void cleanup()
    {
        // Torn down in the reverse order of init: the statistics window, built from the main
        // window's live store, goes before the main window.
        help_.reset();
        logo_.reset();
        options_.reset();
        stat_.reset();
        main_.reset();
    }

    // Names are compared in menu-bar order as one list; captions are compared by index, so a swap
    // of two items fails both checks.
    void menuOrderAndCaptions()
    {
        const QList<QAction*> items = main_->menuBar()->actions();
        QStringList names, captions;
        for (QAction* a : items) {
            names << a->objectName();
            captions << a->text();
        }
        // "Архив" (ArchiveItem) beside "Настройки".
        QCOMPARE(names, (QStringList{"N1", "N5", "N8", "N6", "ArchiveItem", "N7", "N9"}));
        // Compared verbatim, including the two spaces before "Excel".
        QCOMPARE(captions.at(0), QStringLiteral("Передать данные в  Excel"));
        QCOMPARE(captions.at(1), QStringLiteral("Статистика"));
        // Only the quoted name is required in this caption; the rest of its text is left free.
        QVERIFY(captions.at(2).contains(QStringLiteral("\"КВЕРН\"")));
        QCOMPARE(captions.at(3), QStringLiteral("Настройки"));
        QCOMPARE(captions.at(4), QStringLiteral("Архив"));
        QCOMPARE(captions.at(5), QStringLiteral("?"));
        QCOMPARE(captions.at(6), QStringLiteral("Выход"));
    }

    void menuTogglesShowThenHide_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("statistics") << "N5" << "FStat";
        QTest::newRow("settings") << "N6" << "FOptions";
        QTest::newRow("maker") << "N8" << "FLogo";
        QTest::newRow("help") << "N7" << "FHelp";
    }
    // Three triggers (show, hide, show) prove the action toggles rather than only opening; the
    // window starts hidden because init shows only the main window.
    void menuTogglesShowThenHide()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        auto* a = main_->findChild<QAction*>(action);
        QVERIFY(a);
        QWidget* w = windowOf(window);
        QVERIFY(!w->isVisible());
        a->trigger();
        QVERIFY(w->isVisible());
        a->trigger();
        QVERIFY(!w->isVisible());
        a->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(main_->isVisible()); // the toggles never touch the main window
    }

    // Only visibility is checked: the exit action leaves the main window hidden.
    void exitClosesTheMainWindow()
    {
        main_->findChild<QAction*>(QStringLiteral("N9"))->trigger();
        QVERIFY(!main_->isVisible());
    }

    // Block numbers come from the document, so a line added or removed in the instructions moves
    // every later check.
    void helpTextIsTheInstructions()
    {
        QTextDocument* doc = help_->MemoHelp->document();
        QCOMPARE(doc->findBlockByNumber(0).text(),
                 QStringLiteral("                            ИНСТРУКЦИЯ ПОЛЬЗОВАТЕЛЯ"));
        QCOMPARE(doc->findBlockByNumber(37).text(),
                 QStringLiteral("кнопки \"Загрузить\". Время загрузки определяется количеством сохраненной "));
        QCOMPARE(doc->findBlockByNumber(1).text(), QString());
        // The pages on the archive, the assessment and tns-cli come after the instructions.
        QCOMPARE(doc->findBlockByNumber(38).text(), QStringLiteral("информации и может достигать 15 минут."));
        QStringList headings;
        // A heading is a block that starts with exactly fourteen spaces followed by a non-space at
        // index 14; body lines indented further are skipped, and the scan starts just after the
        // instructions' last block.
        for (QTextBlock b = doc->findBlockByNumber(39); b.isValid(); b = b.next())
            if (b.text().startsWith(QStringLiteral("              ")) && !b.text().at(14).isSpace())
                headings << b.text().trimmed();
        QCOMPARE(headings,
                 (QStringList{QStringLiteral("АРХИВ ИЗМЕРЕНИЙ"), QStringLiteral("ОЦЕНКА ТНС-ИНДЕКСА И ПРОТОКОЛ"),
                              QStringLiteral("КОМАНДНАЯ СТРОКА (tns-cli)")}));
        const int blocks = doc->blockCount();
        // The memo is editable; the check below shows an appended line survives the close button,
        // which only hides the window.
        QVERIFY(!help_->MemoHelp->isReadOnly());
        // Typed text stays until the window goes; hiding it keeps it.
        help_->show();
        help_->MemoHelp->appendPlainText(QStringLiteral("x"));
        help_->ButtonCloseHelp->click();
        QVERIFY(!help_->isVisible());
        QCOMPARE(help_->MemoHelp->document()->blockCount(), blocks + 1);
    }

    void logoClicksHideIt()
    {
        // The logo is shown again before each click, so every one of the three widgets must hide
        // it by itself; the text edit is clicked on its viewport, which is the widget that
        // receives a QTextEdit's mouse events.
        for (QWidget* w : {static_cast<QWidget*>(logo_->ImageKVERN), static_cast<QWidget*>(logo_->PanelAtributi),
                           logo_->Memo3->viewport()}) {
            logo_->show();
            QVERIFY(logo_->isVisible());
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY2(!logo_->isVisible(), qPrintable(w->objectName()));
        }
    }

    // The maker's details keep their specified faces and sizes, and no line
    // is cut: not in the face the machine gave, nor in DejaVu Serif, the
    // widest serif face a Linux desktop falls back to.
    void logoDetailsAreNeverCut()
    {
        // Expected pixel size and slant per memo; every memo is also expected to be bold.
        const struct {
            QTextEdit* memo;
            int pixelSize;
            bool italic;
        } memos[] = {
            {logo_->Memo1, 17, false}, {logo_->Memo2, 16, true}, {logo_->Memo3, 13, false}, {logo_->Memo4, 13, false}};
        for (const auto& m : memos) {
            QCOMPARE(m.memo->font().pixelSize(), m.pixelSize);
            QVERIFY(m.memo->font().bold());
            QCOMPARE(m.memo->font().italic(), m.italic);
            // If DejaVu Serif is not installed, QFont falls back to another face; the failure
            // message reports the face actually used via QFontInfo.
            QFont wide(QStringLiteral("DejaVu Serif"));
            wide.setPixelSize(m.pixelSize);
            wide.setBold(true);
            wide.setItalic(m.italic);
            for (const QFont& face : {m.memo->font(), wide}) {
                const QFontMetrics metrics(face);
                // Every line of the memo's plain text must fit the viewport width, not only the
                // longest, since the faces differ per glyph.
                for (const QString& line : m.memo->toPlainText().split(QLatin1Char('\n')))
                    QVERIFY2(metrics.horizontalAdvance(line) <= m.memo->viewport()->width(),
                             qPrintable(m.memo->objectName() + QStringLiteral(" in ") + QFontInfo(face).family()
                                        + QStringLiteral(": ") + line));
            }
        }
    }

    // The view tabs end where the specified tab set ends and are as wide as
    // their captions need in the face at hand, growing leftwards.
    void bothViewTabsReadWhole()
    {
        QTabBar* tabs = main_->tabSet();
        // QRect::right is inclusive, so the bar's right pixel is 544 + 112 - 1 = 655 wherever its
        // left edge lies.
        QCOMPARE(tabs->geometry().right(), 544 + 112 - 1);
        QCOMPARE(tabs->y(), 524);
        // Width may exceed 112 when captions need more; with the right edge fixed, the extra width
        // shows up on the left.
        QVERIFY(tabs->width() >= 112);
        const QFontMetrics fm(tabs->font());
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            QVERIFY2(r.left() >= 0 && r.right() < tabs->width(), qPrintable(tabs->tabText(i)));
            // Strictly wider than the caption's advance, so no tab text is elided.
            QVERIFY2(r.width() > fm.horizontalAdvance(tabs->tabText(i)), qPrintable(tabs->tabText(i)));
        }
        QCOMPARE(tabs->tabText(1), QStringLiteral("Данные"));
    }

    // The main window's timers keep their period: a coarse timer may fire a
    // twentieth of it early or late, every time.
    void timersKeepTheirPeriod()
    {
        // Each of the five main-window timers is checked for type only; the period timer's 20000
        // ms interval is checked below.
        QCOMPARE(main_->detection().timer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(main_->liveRun().intervalTimer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(main_->liveRun().periodTimer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(main_->windows().logoTimer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(main_->clockTimer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(main_->liveRun().periodTimer()->interval(), 20000);

        // The first tick never comes before one full period after the start
        // (a coarse timer's may come 5 % early). Without a meter the cycle
        // would end the run at once; only the ticks are looked at here.
        QTimer* interval = main_->liveRun().intervalTimer();
        // Removes the run's own slot, so a tick does not start a measuring cycle; only the lambda
        // below records the time.
        interval->disconnect(&main_->liveRun());
        interval->setInterval(400);
        QElapsedTimer clock;
        std::vector<qint64> ticks;
        connect(interval, &QTimer::timeout, this, [&] { ticks.push_back(clock.elapsed()); });
        clock.start();
        interval->start();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 10000);
        interval->stop();
        // One millisecond of slack for the elapsed-time reading: with the 400 ms interval a tick
        // at 399 ms passes, while a coarse timer firing 5 % early would come at 380 ms and fail.
        QVERIFY2(ticks.front() >= 399, qPrintable(QString::number(ticks.front())));
    }

    // Calls the timer's slot directly instead of waiting out its intervals: the first call shows
    // the logo and stretches the interval from 1000 to 10000 ms, the second closes it and stops
    // the timer even though the user already hid it.
    void logoTimerShowsThenClosesEvenAfterToggling()
    {
        QVERIFY(main_->windows().logoTimer()->isActive());
        QCOMPARE(main_->windows().logoTimer()->interval(), 1000);
        main_->windows().TimerLogoTimer();
        QVERIFY(logo_->isVisible());
        QCOMPARE(main_->windows().logoTimer()->interval(), 10000);
        QVERIFY(main_->windows().logoTimer()->isActive());
        main_->N8Click(); // the user hides it in between
        QVERIFY(!logo_->isVisible());
        main_->windows().TimerLogoTimer();
        QVERIFY(!logo_->isVisible());
        QVERIFY(!main_->windows().logoTimer()->isActive());
    }

    // The view tab set holds a current index per page: switching pages saves the live page's
    // choice and restores it on return.
    void eachPageKeepsItsOwnView()
    {
        QCOMPARE(main_->pageControl()->currentIndex(), 0);
        QCOMPARE(main_->tabSet()->currentIndex(), 0);
        QVERIFY(!main_->livePage()->StringGridD->isVisible());

        main_->tabSet()->setCurrentIndex(1); // "Данные" on the live page
        QVERIFY(main_->livePage()->StringGridD->isVisible());
        // The grid's size on the live page's data view is fixed.
        QCOMPARE(main_->livePage()->StringGridD->size(), QSize(646, 468));

        main_->statusPanels()->setText(3, QStringLiteral("message"));
        main_->pageControl()->setCurrentIndex(1);
        QCOMPARE(main_->tabSet()->currentIndex(), 0); // the logger page still shows its chart
        // On the logger page panel 3 shows a single space, not the live page's message.
        QCOMPARE(main_->statusPanels()->text(3), QStringLiteral(" "));

        main_->statusPanels()->setText(3, QStringLiteral("message"));
        main_->pageControl()->setCurrentIndex(0);
        QCOMPARE(main_->tabSet()->currentIndex(), 1);
        QVERIFY(main_->livePage()->StringGridD->isVisible());
        // Back on the live page, the message written there before the switch is shown again.
        QCOMPARE(main_->statusPanels()->text(3), QStringLiteral("message"));

        main_->tabSet()->setCurrentIndex(0);
        QVERIFY(!main_->livePage()->StringGridD->isVisible());
    }

    // 80000 rows at one second each reach 22:13:20, so every time in this run is distinct without
    // wrapping past midnight.
    void liveTableHoldsOnlyTheRowsInSight()
    {
        // A month's run: the table lays out the rows in sight, not every row,
        // so that a new row costs the same however many came before.
        constexpr int kRecords = 80000;
        for (int i = 0; i < kRecords; ++i) {
            main_->liveStore().append(tns::makeMeasurement({500, 250, 300}, QTime(0, 0).addSecs(i)));
            // Called once per record, as the live run would, so any cost that grew with the row
            // count would show up here.
            main_->livePage()->LiveTable->showAdded();
        }
        main_->tabSet()->setCurrentIndex(1);
        QTableView* t = main_->livePage()->StringGridD;
        QVERIFY(t->isVisible());
        QTRY_COMPARE(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());
        // Sizes from the view itself: the header above the rows takes the
        // height of whatever face the machine has.
        const int row = t->rowHeight(0);
        const int inSight = t->viewport()->height() / row;
        // The header has one section per model row, so this bounds the model's rows to those in
        // sight plus a part row.
        QVERIFY(t->verticalHeader()->count() <= inSight + 1);
        // The scroll bar spans every row; at its end the last record sits
        // above the empty last row.
        QCOMPARE(t->verticalScrollBar()->maximum() + t->verticalScrollBar()->pageStep(), kRecords + 1);
        auto textAt = [t](int y) { return t->indexAt(QPoint(5, y)).data().toString(); };
        // The y position of the model's last row, five pixels in, with the view scrolled to its
        // end.
        const int bottom = t->rowViewportPosition(t->model()->rowCount() - 1) + 5;
        QCOMPARE(textAt(bottom), QString());
        QCOMPARE(textAt(bottom - row), main_->livePage()->LiveTable->cellText(kRecords - 1, tns::ColTime));

        // A new row: still at the end, still only the rows in sight.
        main_->liveStore().append(tns::makeMeasurement({510, 250, 300}, QTime(23, 59, 59)));
        main_->livePage()->LiveTable->showAdded();
        main_->livePage()->StringGridD->scrollToBottom();
        QCOMPARE(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());
        QVERIFY(t->verticalHeader()->count() <= inSight + 1);
        QCOMPARE(textAt(bottom - row), QStringLiteral("23:59:59"));
        // Checked on the same row through its sibling in the RH column, so the row shown holds the
        // new record's values, not only its time.
        QCOMPARE(t->indexAt(QPoint(5, bottom - row)).siblingAtColumn(tns::ColRh).data().toString(), "51");

        // Dragged to the top: the first records.
        t->verticalScrollBar()->setValue(0);
        QCOMPARE(textAt(5), main_->livePage()->LiveTable->cellText(0, tns::ColTime));
        QCOMPARE(textAt(5 + row), main_->livePage()->LiveTable->cellText(1, tns::ColTime));
        // The keys move through the rows beyond those in sight.
        t->setFocus();
        // Starts two rows above the bottom with the view at the top; three Down presses must land
        // on record inSight, which lies beyond the rows visible at the top, so the rows in the
        // model follow the keys.
        t->setCurrentIndex(t->indexAt(QPoint(5, bottom - 2 * row)));
        const QString before = t->currentIndex().data().toString();
        QTest::keyClick(t, Qt::Key_Down);
        QTest::keyClick(t, Qt::Key_Down);
        QTest::keyClick(t, Qt::Key_Down);
        QVERIFY(t->currentIndex().data().toString() != before);
        QCOMPARE(t->currentIndex().data().toString(), main_->livePage()->LiveTable->cellText(inSight, tns::ColTime));
        // Ctrl+End jumps to the last record across the whole store.
        QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());
    }

    void liveRowsStayEighteenPixelsWhateverTheFace()
    {
        // A face taller than the rows: the table's rows keep their 18 pixels
        // (the text is cut, as in a string grid), on any machine.
        const QFont before = QApplication::font();
        QFont tall = before;
        tall.setPixelSize(40);
        QApplication::setFont(tall);
        tns::LiveStore store;
        tns::ui::LivePage page(store);
        QApplication::setFont(before);
        // Row height 18 and column width 61 stay as set despite the 40-pixel face.
        QCOMPARE(page.StringGridD->verticalHeader()->defaultSectionSize(), 18);
        QCOMPARE(page.StringGridD->horizontalHeader()->defaultSectionSize(), 61);
    }

    void eachChartDrawsTheQuantityOfItsReadoutInItsColour()
    {
        tns::ui::LivePage* page = main_->livePage();
        const tns::Words words{500, 250, 300};
        // The store gets the record and the page gets its values, as a cycle would; m is built
        // again from the same words and time to serve as the expected values.
        main_->liveStore().append(tns::makeMeasurement(words, QTime(12, 0)));
        page->showMeasurement(tns::readValues(words), tns::OptionValues{});
        const tns::Measurement m = tns::makeMeasurement(words, QTime(12, 0));
        // A chart and the read-out panel beside it: the same quantities, red
        // for the first of a chart, yellow for the second.
        const QColor red(255, 0, 0), yellow(255, 255, 0);
        // One chart graph and the readout label beside it, the store column both come from, and
        // their shared colour.
        struct Series {
            QCustomPlot* chart;
            int graph;
            QLabel* readout;
            int column;
            QColor colour;
        };
        const Series series[] = {
            {page->Chart1, 0, page->Label29, tns::ColRadiant, red},
            {page->Chart2, 0, page->Label27, tns::ColWetBulb, red},
            {page->Chart2, 1, page->Label28, tns::ColDewPoint, yellow},
            {page->Chart3, 0, page->Label30, tns::ColFlux, red},
            {page->Chart4, 0, page->Label25, tns::ColThc, red},
            {page->Chart4, 1, page->Label26, tns::ColWbgt, yellow},
            {page->Chart5, 0, page->Label23, tns::ColRh, red},
            {page->Chart6, 0, page->Label21, tns::ColAir, red},
            {page->Chart6, 1, page->Label22, tns::ColGlobe, yellow},
        };
        for (const Series& s : series) {
            const QString what = s.readout->objectName();
            QVERIFY2(s.graph < s.chart->graphCount(), qPrintable(what));
            const QCPGraph* g = s.chart->graph(s.graph);
            QCOMPARE(g->dataCount(), 1);
            // The graph's single point and the label text both derive from the same column value,
            // so a graph wired to the wrong column fails here.
            QCOMPARE(g->data()->constBegin()->value, m.value(s.column));
            QCOMPARE(s.readout->text(), tns::valueText(m.value(s.column)));
            QCOMPARE(g->pen().color(), s.colour);
            QCOMPARE(s.readout->palette().color(QPalette::WindowText), s.colour);
        }
        // Charts with one quantity carry one graph, the others two; an extra graph on any chart
        // fails.
        for (QCustomPlot* chart : {page->Chart1, page->Chart3, page->Chart5})
            QCOMPARE(chart->graphCount(), 1);
        for (QCustomPlot* chart : {page->Chart2, page->Chart4, page->Chart6})
            QCOMPARE(chart->graphCount(), 2);
    }

    void startLayout()
    {
        // The client area has a fixed size, and equal minimum and maximum sizes make the window
        // not resizable.
        QCOMPARE(main_->centralWidget()->size(), QSize(655, 542));
        QCOMPARE(main_->minimumSize(), main_->maximumSize());
        // Start is disabled until detection finds a meter; without one it stays so.
        QVERIFY(!main_->livePage()->ButtonStartStop->isEnabled());
        QCOMPARE(main_->livePage()->ButtonStartStop->text(), QStringLiteral("Старт"));
        QCOMPARE(main_->livePage()->ButtonStartStop->geometry(), QRect(0, 470, 646, 25));
        QVERIFY(main_->clearButton()->isVisible());
        QCOMPARE(main_->livePage()->WindowPoints, 100);
        // Only the detection and clock timers run at start; the run's timers wait for Start.
        QVERIFY(main_->detection().timer()->isActive());
        QVERIFY(!main_->liveRun().intervalTimer()->isActive());
        QVERIFY(!main_->liveRun().periodTimer()->isActive());
        QVERIFY(main_->clockTimer()->isActive());
        for (int panel = 0; panel < 4; ++panel)
            QCOMPARE(main_->statusPanels()->text(panel), QString());
        const tns::ui::LivePage* page = main_->livePage();
        for (QLabel* l : {page->Label21, page->Label22, page->Label23, page->Label25, page->Label26, page->Label27,
                          page->Label28, page->Label29, page->Label30}) {
            QCOMPARE(l->text(), QStringLiteral("0.0"));
            // right() is inclusive, so + 1 gives the exclusive right edge, 196 for every readout.
            QCOMPARE(l->geometry().right() + 1, 196);
        }
    }

    // Reply words are given as int and cast to 16 bits in the test; 65535 is the largest 16-bit
    // word.
    void readoutsShowTheLongestTextsWhole_data()
    {
        QTest::addColumn<int>("rh");
        QTest::addColumn<int>("air");
        QTest::addColumn<int>("globe");
        // Reply words whose values give the longest texts the display rule
        // makes: W 123307888, a dew point of -23332007182336 (the Magnus
        // fraction next to 1), six-digit indices and wet bulb with a tenth.
        QTest::newRow("hot globe, dry air") << 65535 << 0 << 65535;
        QTest::newRow("dew point next to its pole") << 13530 << 13796 << 0;
        QTest::newRow("indices") << 60138 << 65535 << 65535;
        QTest::newRow("wet bulb") << 41120 << 65278 << 0;
        QTest::newRow("wet bulb below zero") << 65535 << 0 << 0;
        QTest::newRow("no dew point") << 0 << 250 << 300;
    }
    void readoutsShowTheLongestTextsWhole()
    {
        QFETCH(int, rh);
        QFETCH(int, air);
        QFETCH(int, globe);
        const tns::Measurement m = tns::makeMeasurement(
            {static_cast<std::uint16_t>(rh), static_cast<std::uint16_t>(air), static_cast<std::uint16_t>(globe)},
            QTime(12, 0));
        const tns::ui::LivePage* page = main_->livePage();
        const std::pair<QLabel*, int> readouts[] = {
            {page->Label21, tns::ColAir},     {page->Label23, tns::ColRh},    {page->Label27, tns::ColWetBulb},
            {page->Label28, tns::ColDewPoint}, {page->Label22, tns::ColGlobe}, {page->Label25, tns::ColThc},
            {page->Label26, tns::ColWbgt},     {page->Label29, tns::ColRadiant}, {page->Label30, tns::ColFlux}};
        // The label texts are set directly from the display rule rather than through a measurement
        // cycle.
        for (const auto& [label, column] : readouts)
            label->setText(tns::valueText(m.value(column)));
        // Delivered twice so that events posted while the first batch is handled, such as a
        // further layout request, are also delivered before the geometry is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        for (const auto& [label, column] : readouts) {
            const QString what = label->objectName() + QLatin1Char(' ') + label->text();
            // Right edge where the layout puts it, the box as wide as the
            // label's own measure of its text, and inside its panel.
            QVERIFY2(label->geometry().right() + 1 == 196, qPrintable(what));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(what));
            QVERIFY2(label->parentWidget()->rect().contains(label->geometry()), qPrintable(what));
            // The captions stay clear of it.
            for (const QLabel* other : label->parentWidget()->findChildren<QLabel*>()) {
                const bool isReadout = std::any_of(std::begin(readouts), std::end(readouts),
                                                   [other](const auto& r) { return r.first == other; });
                if (!isReadout)
                    QVERIFY2(!other->geometry().intersects(label->geometry()),
                             qPrintable(what + QStringLiteral(" over ") + other->text()));
            }
        }
        // Whatever was shown before, a short text is back at full size.
        main_->ButtonClearClick();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        for (const auto& [label, column] : readouts) {
            QCOMPARE(label->text(), QStringLiteral("0.0"));
            // QFontInfo reports the size actually used, not only the one requested.
            QCOMPARE(QFontInfo(label->font()).pixelSize(), 24);
            QCOMPARE(label->geometry().right() + 1, 196);
        }
    }

    void windowsAreCentredOnTheScreen()
    {
        // The main window's size is final only once its menu bar is laid
        // out; it is centred on that size, as the help and about windows are.
        for (QWidget* w : {static_cast<QWidget*>(main_.get()), static_cast<QWidget*>(help_.get()),
                           static_cast<QWidget*>(logo_.get())}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const QPoint screen = w->screen()->availableGeometry().center();
            const QPoint centre = w->frameGeometry().center();
            // A frame the window system adds after the window was placed may
            // shift it by its own width, no more.
            const QMargins frame(w->geometry().left() - w->frameGeometry().left(),
                                 w->geometry().top() - w->frameGeometry().top(),
                                 w->frameGeometry().right() - w->geometry().right(),
                                 w->frameGeometry().bottom() - w->geometry().bottom());
            // A 4-pixel frame, for example, allows the centre to be 5 pixels off in each
            // direction.
            const int slack = 1 + std::max({frame.left(), frame.top(), frame.right(), frame.bottom()});
            QVERIFY2(qAbs(centre.x() - screen.x()) <= slack && qAbs(centre.y() - screen.y()) <= slack,
                     qPrintable(QStringLiteral("%1 at %2,%3, screen centre %4,%5")
                                    .arg(w->objectName())
                                    .arg(centre.x())
                                    .arg(centre.y())
                                    .arg(screen.x())
                                    .arg(screen.y())));
        }
        // The main window's height includes its menu bar, so it exceeds the 542-pixel client area.
        QVERIFY(main_->height() > 542); // the menu bar above the client area counts

        // The archive window, made on first use, likewise.
        QTemporaryDir dir;
        // The writer writes to a file in the temporary directory; parseLocation's result is
        // dereferenced, so the path must parse.
        tns::archive::Writer writer(*tns::archive::parseLocation(dir.filePath(QStringLiteral("a.sqlite"))));
        main_->setArchive(&writer);
        main_->ArchiveItemClick();
        // The archive window is made on the first click of its menu item.
        QWidget* archive = main_->windows().archiveWindow();
        QVERIFY(archive && archive->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(archive));
        const QPoint offCentre = archive->frameGeometry().center() - archive->screen()->availableGeometry().center();
        // Tolerance of 2 pixels plus twice the horizontal frame thickness in Manhattan distance,
        // covering both axes.
        QVERIFY2(offCentre.manhattanLength() <= 2 + 2 * (archive->frameGeometry().width() - archive->width()),
                 qPrintable(QStringLiteral("%1,%2 off the centre").arg(offCentre.x()).arg(offCentre.y())));
        archive->close();
        // Detached before the writer goes out of scope at the end of the function, so the main
        // window holds no pointer to a destroyed writer.
        main_->setArchive(nullptr);
    }

    void escapeClosesASecondaryWindowAndF1OpensTheHelp()
    {
        for (QWidget* w : {static_cast<QWidget*>(stat_.get()), static_cast<QWidget*>(options_.get()),
                           static_cast<QWidget*>(logo_.get()), static_cast<QWidget*>(help_.get())}) {
            // Each window is shown and activated before Esc, so the key reaches an active window
            // as it would from the user.
            w->show();
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w, Qt::Key_Escape);
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        }
        QVERIFY(main_->isVisible()); // Esc never ends the program

        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        // F1 on the main window opens the help.
        QTest::keyClick(main_.get(), Qt::Key_F1);
        QVERIFY(help_->isVisible());
        // F1 again opens it, never closes it.
        QTest::keyClick(help_.get(), Qt::Key_F1);
        QVERIFY(help_->isVisible());
    }

    void qtsOwnTextsAreRussian()
    {
        // The translation files must be installed; without them the test fails with that message
        // rather than comparing English texts.
        QVERIFY2(tns::ui::installQtTranslations(*QCoreApplication::instance()), "qt6-translations-l10n is missing");
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
        QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Yes | QDialogButtonBox::No);
        // Removes the mnemonic ampersand before comparing, since its placement may vary by locale.
        const auto caption = [&box](QDialogButtonBox::StandardButton b) { return box.button(b)->text().remove('&'); };
        QCOMPARE(caption(QDialogButtonBox::Save), QStringLiteral("Сохранить"));
        QCOMPARE(caption(QDialogButtonBox::Yes), QStringLiteral("Да"));
        QCOMPARE(caption(QDialogButtonBox::No), QStringLiteral("Нет"));
    }

    void panel3TextsStayWholeBesideANotice()
    {
        namespace t = tns::status_texts;
        // Every text the program can write to panel 3; each one must stay readable while a notice
        // shares the bar.
        const QStringList specified{t::searching(),       t::connected(),   t::notFound(),      t::detecting(),
                                    t::pressStart(),      t::noAnswer(),    t::noAnswerDaily(), t::waitingForStart(),
                                    t::readingChannels(), t::readingData(), t::blank(),         t::clockWriting(),
                                    t::clockWritten()};
        const QString path = QStringLiteral("/home/user/.local/share/tns-monitor/archive.sqlite");
        const QString failure = QStringLiteral("Архив %1: нет места на диске (database or disk is full). "
                                               "Ждут записи в памяти: 3; будут записаны позже")
                                    .arg(path);
        auto* panel3 = main_->findChild<QLabel*>(QStringLiteral("StatusPanel3"));
        QVERIFY(panel3);
        // What panel 3 can show at all: up to the page tabs over the bar's end.
        const int visibleRight = main_->tabSet()->x() - 2;
        // Room for text in panel 3: from its left edge to two pixels before the page tabs, less
        // both frames and the indent.
        const auto room = [&] { return visibleRight - panel3->x() - 2 * panel3->frameWidth() - panel3->indent(); };
        const QFontMetrics fm(panel3->font());
        main_->statusPanels()->setText(3, t::blank());
        using Status = tns::archive::Writer::Status;
        using tns::archive::Failure;
        tns::ui::StatusBar& bar = *main_->statusPanels();
        const Status full{
            tns::archive::Writer::Waiting, Failure::NoSpace, path, QStringLiteral("database or disk is full"), 3, 0};
        tns::ui::showArchiveStatus(bar, full);
        auto* notice = main_->findChild<QLabel*>(QStringLiteral("StatusPanelNotice"));
        QVERIFY(notice);

        // New: its condition in a few words; the place and the whole text in the tip.
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Архив: нет места на диске"));
        QCOMPARE(notice->toolTip(), failure);
        // Round 0 runs with the notice in words, round 1 with the short marker after the notice
        // timer has run out.
        for (int round = 0; round < 2; ++round) {
            for (const QString& text : specified) {
                main_->statusPanels()->setText(3, text);
                // A text wider than the room needs only to fill the room, so the check asks for
                // the smaller of the two widths.
                const int needed = std::min(fm.horizontalAdvance(text), room());
                QVERIFY2(panel3->contentsRect().width() - panel3->indent() >= needed, qPrintable(text));
                if (notice->isVisible()) {
                    QVERIFY2(notice->geometry().left() > panel3->geometry().right(), qPrintable(text));
                    QVERIFY2(notice->geometry().right() <= visibleRight, qPrintable(text));
                }
            }
            // Read: the words give way to a marker that keeps the whole text in its tip.
            main_->statusPanels()->noticeTimer()->setInterval(1);
            main_->statusPanels()->noticeTimer()->start();
            QTRY_VERIFY(!main_->statusPanels()->noticeTimer()->isActive());
            main_->statusPanels()->setText(3, t::pressStart());
            QVERIFY(notice->isVisible());
            QCOMPARE(notice->text(), QStringLiteral("!"));
            QCOMPARE(notice->toolTip(), failure);
        }
        // The same condition with another count says nothing new; another condition does.
        Status fuller = full;
        fuller.waiting = 4;
        tns::ui::showArchiveStatus(bar, fuller);
        QCOMPARE(notice->toolTip(), QString(failure).replace(QStringLiteral(": 3;"), QStringLiteral(": 4;")));
        QCOMPARE(notice->text(), QStringLiteral("!"));
        main_->statusPanels()->setText(3, t::blank());
        // A different failure counts as new and brings words back to the notice.
        tns::ui::showArchiveStatus(bar,
                                   Status{tns::archive::Writer::Waiting, Failure::Unreachable,
                                          QStringLiteral("postgresql://lab@db.example/tns"), QString(), 0, 0});
        QCOMPARE(notice->text(), QStringLiteral("Архив: сервер недоступен"));
        QVERIFY(notice->toolTip().contains(QStringLiteral("postgresql://lab@db.example/tns")));
        // A second condition while the first is new: both in words where
        // they fit, else the newest, or its condition alone.
        const QString noSound = t::noSoundDevice();
        main_->statusPanels()->showNotice(tns::ui::StatusBar::Notice::Sound, noSound);
        const QString both = QStringLiteral("Архив: сервер недоступен; ") + noSound;
        // Any of the three forms is accepted, since which one fits depends on the face's widths on
        // the machine.
        QVERIFY2(notice->text() == both || notice->text() == noSound
                     || notice->text() == QStringLiteral("Нет звукового устройства"),
                 qPrintable(notice->text()));
        // The tip lists both notices, the archive's text first, separated by a newline.
        QCOMPARE(notice->toolTip(), bar.noticeText(tns::ui::StatusBar::Notice::Archive) + '\n' + noSound);
        // An empty text withdraws the sound notice.
        main_->statusPanels()->showNotice(tns::ui::StatusBar::Notice::Sound, QString());
        // Over: the panel goes and panel 3 has the bar again.
        tns::ui::showArchiveStatus(bar, Status{tns::archive::Writer::Ready, Failure::None, QString(), QString(), 0, 0});
        QVERIFY(!notice->isVisible());
        QVERIFY(panel3->geometry().right() >= visibleRight);
    }

    void facesRegisteredOnlyWhenNoFamilyHasTheirName_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("missing");
        // Missing faces are returned in a fixed order, the drawing face before the readout face,
        // whatever order the installed names come in.
        const QString gost = tns::ui::kGostFace, readout = tns::ui::kReadoutFace;
        QTest::newRow("none installed") << QStringList{"DejaVu Sans"} << QStringList{gost, readout};
        QTest::newRow("both installed") << QStringList{"DejaVu Sans", readout, gost} << QStringList{};
        // A longer family name that contains a face's name counts as having it.
        QTest::newRow("names that contain them")
            << QStringList{"GOST type A Bold", "My Digital Readout Thick Upright"} << QStringList{};
        QTest::newRow("only the drawing face missing") << QStringList{readout} << QStringList{gost};
        QTest::newRow("only the read-out face missing") << QStringList{gost} << QStringList{readout};
        // Matching is case-sensitive: names that differ only in case do not count.
        QTest::newRow("case differs") << QStringList{"gost type a", "DIGITAL READOUT THICK UPRIGHT"}
                                      << QStringList{gost, readout};
        // The name must be whole within one family; parts spread over two do not count.
        QTest::newRow("split over two names") << QStringList{"GOST", "type A", readout} << QStringList{gost};
    }
    void facesRegisteredOnlyWhenNoFamilyHasTheirName()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, missing);
        QCOMPARE(tns::ui::missingFaces(installed), missing);
    }

    // Both embedded faces are registered with the font database, and the readout labels resolve to
    // the readout face in bold.
    void readoutsUseTheEmbeddedFaces()
    {
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(QStringLiteral("Digital Readout Thick Upright")));
        QVERIFY(families.contains(QStringLiteral("GOST type A")));
        QCOMPARE(QFontInfo(main_->livePage()->Label25->font()).family(),
                 QStringLiteral("Digital Readout Thick Upright"));
        QVERIFY(QFontInfo(main_->livePage()->Label25->font()).bold());
    }
};

// Builds the application object and runs the private slots in their declared order, with init and
// cleanup around each test function.
QTEST_MAIN(ShellWindowsTest)
#include "shell_windows_test.moc"
