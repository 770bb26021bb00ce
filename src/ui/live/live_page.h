#pragma once
// The live page: six charts, each with its panel of big read-outs, the live
// table and the Start button. The main window runs the measuring (timers,
// meter, status bar) and hands each measurement here; the page shows it,
// checks the critical levels as it goes and clears what it shows.

#include "core/live_store.h"
#include "core/measurement.h"
#include "core/quantities.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCustomPlot;
class QLabel;
class QPushButton;

namespace tns {
struct LevelWatch;
struct OptionValues;
} // namespace tns

namespace tns::ui {

class LiveCharts;
class LiveTableModel;
class LongTableView;
class Tone;

class LivePage : public QWidget {
    Q_OBJECT
public:
    // The rows go into store, which must outlive the page.
    explicit LivePage(LiveStore& store, QWidget* parent = nullptr);
    ~LivePage() override;

    // One cycle's measurement, which the page's owner has just appended to
    // the store (`read`: its values as read): a row of the table, the nine
    // read-outs in their fixed order with each watched quantity checked right
    // after its own read-out (a tone when it is out and sound is on), the
    // table kept at its end, the charts scrolled to the newest point.
    void showMeasurement(const ReadValues& read, const OptionValues& options);
    // The series start afresh at X = 0 and the read-outs show "0.0"; the
    // table keeps every row.
    void clear();

    // The watch switches, the levels or the sound switch have changed. A
    // level counts from the next cycle on; a mark goes at once when its
    // watch or the sound is switched off.
    void showLevels(const OptionValues& options);

    // Whether a tone can be heard now (an audio output exists); the system's
    // answer unless a test says otherwise.
    void setSoundOutputProbe(std::function<bool()> probe);

    // The Start button's caption: "Стоп" while a run goes on, else "Старт".
    void showRunning(bool running);

    // Receives a lasting condition the user should know of (no sound
    // device while an alarm sounds), said once; an empty text when it is over.
    void setNoticeSink(std::function<void(const QString&)> sink);

    bool tableVisible() const;
    void setTableVisible(bool visible);

    // The width of the charts in points; it applies from the next cycle on.
    void setWindowPoints(int points);

    // The warning tone of the critical levels, made on first use.
    Tone& tone();

    int WindowPoints = 100;

    // ---- Controls ----------------------------------------------------------
    QPushButton* ButtonStartStop = nullptr;
    LongTableView* StringGridD = nullptr; // a window onto LiveTable
    LiveTableModel* LiveTable = nullptr;  // StringGridD's model over the store

    // Charts (the quantities they draw are in live_page.cpp).
    QCustomPlot* Chart1 = nullptr; // tрад
    QCustomPlot* Chart2 = nullptr; // tвт, tтр
    QCustomPlot* Chart3 = nullptr; // W
    QCustomPlot* Chart4 = nullptr; // ТНС, WBGT
    QCustomPlot* Chart5 = nullptr; // RH
    QCustomPlot* Chart6 = nullptr; // tв, tш

    // Read-outs.
    QLabel* Label21 = nullptr; // tв
    QLabel* Label22 = nullptr; // tш
    QLabel* Label23 = nullptr; // RH
    QLabel* Label25 = nullptr; // ТНС
    QLabel* Label26 = nullptr; // WBGT
    QLabel* Label27 = nullptr; // tвт
    QLabel* Label28 = nullptr; // tтр
    QLabel* Label29 = nullptr; // tрад
    QLabel* Label30 = nullptr; // W

private:
    void buildPanels();
    void buildTable();
    // A watched reading against its levels: with sound on, a tone when it is
    // out of range, and the read-out marked while that tone cannot be heard.
    void alarmIfOut(float value, QLabel* readout, const LevelWatch& watch, bool sound);

    LiveStore& store_;
    std::unique_ptr<LiveCharts> charts_;
    std::array<QLabel*, kColumnCount> readouts_{}; // by column; none for the time
    Tone* tone_ = nullptr;
    bool toldNoSound_ = false;   // a missing sound device is said once
    std::function<void(const QString&)> noticeSink_;
    std::function<bool()> soundOutput_;
};

} // namespace tns::ui
