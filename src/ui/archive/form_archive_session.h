#pragma once
// One archived session in a window of its own: the table with the live
// table's ten columns and texts, a chart of a chosen quantity, the
// statistics window over the session, and export to the protocol
// spreadsheet (the same export routine as the main window's) and saving
// as a workbook or CSV. Times show with their dates.
// A live session opened through the reader is not read whole: the chart
// draws from the archive's summary and the table reads the rows in sight;
// the statistics and the exports read the whole session when first asked.

#include "archive/location.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTabWidget;

namespace tns {
class LiveStore;
namespace archive {
class Reader;
struct LoadedSession;
} // namespace archive
} // namespace tns

namespace tns::ui {
class AssessmentPanel;
struct ExcelRefs;
class SessionChart;
} // namespace tns::ui

// Makes the statistics window over a session's values; the session window
// owns what it makes and keeps the values alive while it lives.
using StatisticsWindowMaker = std::function<QWidget*(const tns::LiveStore& values)>;

namespace tns::ui {

class FormArchiveSession : public QWidget {
    Q_OBJECT
public:
    // The reader (which must outlive the window) serves a live session
    // opened without its rows; the archive's location lets the assessment
    // read the session again.
    explicit FormArchiveSession(std::shared_ptr<tns::archive::LoadedSession> session,
                                tns::archive::Reader* reader = nullptr,
                                std::optional<tns::archive::Location> archive = std::nullopt,
                                QWidget* parent = nullptr);
    ~FormArchiveSession() override;

    QComboBox* ComboBoxQuantity = nullptr;
    QPushButton* ButtonStat = nullptr;
    QPushButton* ButtonExcel = nullptr;
    QPushButton* ButtonSave = nullptr;
    QLabel* LabelState = nullptr;
    tns::ui::SessionChart* ChartSession = nullptr;
    QTableView* GridSession = nullptr;
    QWidget* FStat = nullptr; // made on first use
    StatisticsWindowMaker makeStatistics; // none: the button does nothing
    QTabWidget* PagesSession = nullptr; // the measurements, the assessment
    AssessmentPanel* PanelAssessment = nullptr;

    void ComboBoxQuantityChange();
    void ButtonStatClick();
    void ButtonExcelClick();
    // Saves the session off the GUI thread, as a workbook or as CSV by the
    // path's suffix; an empty path asks for one (the workbook offered first).
    void ButtonSaveClick(const QString& path = QString());

    const tns::archive::LoadedSession& session() const { return *session_; }

signals:
    void fileWritten(bool ok, const QString& text);

private:
    QString timeText(qsizetype row) const;
    // Runs `then` once every row of the session is in memory.
    void withValues(std::function<void()> then);

    std::shared_ptr<tns::archive::LoadedSession> session_;
    tns::archive::Reader* reader_;
    std::unique_ptr<tns::ui::ExcelRefs> excelRefs_;
    std::vector<std::function<void()>> afterValues_;
    std::optional<tns::archive::Location> archive_;
    QPointer<QThread> saveThread_; // waited for when the window goes
};

} // namespace tns::ui
