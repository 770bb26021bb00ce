#pragma once
// The statistics window: a histogram of air temperature, humidity or globe
// temperature over the live series, with their smallest and largest value.
// It shows the series as they were at its last rebuild; new measurements
// change nothing until it is rebuilt.

#include "core/live_store.h"

#include <QWidget>

class QCustomPlot;
class QCPBars;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;

class TFStat : public QWidget {
    Q_OBJECT
public:
    // The store must outlive the window.
    explicit TFStat(const tns::LiveStore& store, QWidget* parent = nullptr);

    // ---- Controls --------------------------------------------------------
    QComboBox* ComboBoxStat = nullptr;
    QPushButton* ButtonStatReload = nullptr;
    QFrame* PanelMinMax = nullptr;
    QLabel* StaticTextMin = nullptr;
    QLabel* StaticTextMax = nullptr;
    QCustomPlot* ChartStat = nullptr;
    QCPBars* BarSeriesStat = nullptr;
    QPushButton* ButtonClose = nullptr;

    // Duct flow group; it lies below the client area.
    QGroupBox* m3c = nullptr;
    QRadioButton* RadioButtonXY = nullptr;
    QRadioButton* RadioButtonD = nullptr;
    QRadioButton* RadioButtonS = nullptr;
    QLineEdit* EditX = nullptr;
    QLineEdit* EditY = nullptr;
    QLineEdit* EditD = nullptr;
    QLineEdit* EditS = nullptr;
    QLabel* StaticTextP = nullptr;

    // ---- Handlers --------------------------------------------------------
    void FormShow();
    void ButtonStatReloadClick();
    void ComboBoxStatChange();
    void ButtonCloseClick();
    void RadioButtonXYClick();
    void RadioButtonDClick();
    void RadioButtonSClick();

    void ReloadStat();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTop();
    void buildChart();
    void buildFlowGroup();
    void ComboBoxStatEdited(const QString& text);
    void setSectionEdits(bool xy, bool d, bool s);

    const tns::LiveStore& store_;
};
