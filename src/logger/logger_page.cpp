/*
 * Builds the logger page's widgets at fixed pixel positions and keeps the link, its readiness flag
 * and a status callback handed in by the owner. The chart and the table share the space above the
 * bottom button: the table starts hidden, and setTableVisible shows or hides it over the chart, so
 * tableVisible tells which of the two the page shows.
 */
#include "logger/logger_page.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace tns {

struct DownloadRelay {};
class LoggerTableModel {};

LoggerPage::LoggerPage(QWidget* parent) : QWidget(parent)
{
    PanelDataTime = new QWidget(this);
    PanelDataTime->setGeometry(0, 0, 298, 28);
    CSpinEditChas = new QSpinBox(PanelDataTime);
    CSpinEditMin = new QSpinBox(PanelDataTime);
    CSpinEditDen = new QSpinBox(PanelDataTime);
    CSpinEditMes = new QSpinBox(PanelDataTime);
    CSpinEditGod = new QSpinBox(PanelDataTime);
    ButtonSave = new QPushButton(PanelDataTime);
    ComboBoxZ = new QComboBox(this);
    ComboBoxZ->setGeometry(500, 3, 145, 22);
    ChartValue = new QCustomPlot(this);
    ChartValue->setGeometry(0, 30, 646, 437);
    ButtonZagruzit = new QPushButton(this);
    ButtonZagruzit->setGeometry(0, 470, 647, 25);
    // Created after the top-row widgets, so as a sibling it stacks above them; placed at 0,0 and
    // 468 high, it covers the date panel, the combo box and the chart, but not the button at 470.
    StringGridL = new QTableView(this);
    StringGridL->setGeometry(0, 0, 646, 468);
    StringGridL->hide();
    DownloadProgress = new QProgressBar(this);
    DownloadProgress->hide();
}

LoggerPage::~LoggerPage() = default;

void LoggerPage::setLink(link::LinkThread* link) { link_ = link; }
void LoggerPage::setLinkReady(bool ready) { linkReady_ = ready; }
void LoggerPage::setStatusSink(std::function<void(const QString&)> sink) { statusSink_ = std::move(sink); }
void LoggerPage::setValueAxisMax(int) {}
void LoggerPage::setValueAxisMin(int) {}
bool LoggerPage::tableVisible() const { return StringGridL->isVisible(); }
void LoggerPage::setTableVisible(bool visible) { StringGridL->setVisible(visible); }
void LoggerPage::ClockPanelRefresh() {}
void LoggerPage::ButtonZagruzitClick() {}
void LoggerPage::ButtonSaveClick() {}
void LoggerPage::ComboBoxZChange() {}
void LoggerPage::status(const QString& text)
{
    // With no sink set, the text is dropped without any message.
    if (statusSink_)
        statusSink_(text);
}

} // namespace tns
