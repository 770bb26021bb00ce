#pragma once
// One archived session in a window of its own: the table with the live
// table's ten columns and texts, a chart of a chosen quantity, the
// statistics window over the session, and export to the protocol
// spreadsheet (the same export routine as the main window's) and to CSV.

#include <QPointer>
#include <QThread>
#include <QWidget>

#include "archive/location.h"

#include <memory>
#include <optional>

class QComboBox;
class QCustomPlot;
class QCPGraph;
class QLabel;
class QPushButton;
class QTableView;
class TFStat;
class TAssessmentPanel;
class QTabWidget;

namespace tns {
struct ExcelRefs;
namespace archive {
struct LoadedSession;
}
} // namespace tns

class TFArchiveSession : public QWidget {
    Q_OBJECT
public:
    // The archive's location lets the assessment read the session again.
    explicit TFArchiveSession(std::shared_ptr<tns::archive::LoadedSession> session,
                              std::optional<tns::archive::Location> archive = std::nullopt, QWidget* parent = nullptr);
    ~TFArchiveSession() override;

    QComboBox* ComboBoxQuantity = nullptr;
    QPushButton* ButtonStat = nullptr;
    QPushButton* ButtonExcel = nullptr;
    QPushButton* ButtonCsv = nullptr;
    QLabel* LabelState = nullptr;
    QCustomPlot* ChartSession = nullptr;
    QCPGraph* SeriesSession = nullptr;
    QTableView* GridSession = nullptr;
    TFStat* FStat = nullptr; // made on first use
    QTabWidget* PagesSession = nullptr; // the measurements, the assessment
    TAssessmentPanel* PanelAssessment = nullptr;

    void ComboBoxQuantityChange();
    void ButtonStatClick();
    void ButtonExcelClick();
    // Writes the CSV to path off the GUI thread; an empty path asks for one.
    void ButtonCsvClick(const QString& path = QString());

    const tns::archive::LoadedSession& session() const { return *session_; }

signals:
    void csvWritten(bool ok, const QString& text);

private:
    QString timeText(qsizetype row) const;

    std::shared_ptr<tns::archive::LoadedSession> session_;
    std::unique_ptr<tns::ExcelRefs> excelRefs_;
    QPointer<QThread> csvThread_; // waited for when the window goes
};
