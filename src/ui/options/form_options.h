#pragma once
// The options window: critical levels and their tone, the scale sliders, the
// measuring interval and the daily measuring window. The settings live only
// in these controls; the live code asks for their values at the moment it
// needs them, and the sliders push their values out as they move.

#include "core/option_values.h"

#include <QLineEdit>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tns::ui {

// A time field with the mask 90:00 (optional first hour digit, then three
// required digits). Its text keeps the blanks of unfilled places, as the
// field shows them: "  :  " when empty, " 8:30" for an hour typed without
// its leading zero. QLineEdit::text() would drop them.
class TimeMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TimeMaskEdit(QWidget* parent = nullptr);
    QString text() const;
    // Puts back a text that text() gave, blanks included.
    void setTimeText(const QString& text);

protected:
    // A typed blank fills a place with a blank, as the shown '_' suggests.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tns::ui

class TFOptions : public QWidget {
    Q_OBJECT
public:
    explicit TFOptions(QWidget* parent = nullptr);

    // Group "Критические уровни".
    QGroupBox* GroupBoxLevels = nullptr;
    QCheckBox* CheckBoxT = nullptr;
    QLineEdit* EditTmin = nullptr;
    QLineEdit* EditTmax = nullptr;
    QCheckBox* CheckBoxRH = nullptr;
    QLineEdit* EditRHmin = nullptr;
    QLineEdit* EditRHmax = nullptr;
    QCheckBox* CheckBoxV = nullptr;
    QLineEdit* EditVmin = nullptr;
    QLineEdit* EditVmax = nullptr;
    QCheckBox* CheckBoxBeep = nullptr;

    // Group "Масштаб".
    QGroupBox* GroupBoxScale = nullptr;
    QSlider* TrackBarYMax = nullptr;
    QSlider* TrackBarYMin = nullptr;
    QSlider* TrackBarXKol = nullptr;
    QLabel* StaticTextYMax = nullptr;
    QLabel* StaticTextYMin = nullptr;
    QLabel* StaticTextXKol = nullptr;

    // Group "Интервал".
    QGroupBox* GroupBoxInterval = nullptr;
    QSlider* TrackBarInterv = nullptr;
    QLabel* LabelInterv = nullptr;

    // Group "Таймер".
    QGroupBox* GroupBoxTimer = nullptr;
    QCheckBox* CheckBoxTimer = nullptr;
    tns::ui::TimeMaskEdit* MaskEditTimeN = nullptr;
    tns::ui::TimeMaskEdit* MaskEditTimeK = nullptr;

    QPushButton* ButtonClose = nullptr;
    // Puts every control back to its start value.
    QPushButton* ButtonDefaults = nullptr;

    // Handlers.
    void TrackBarYMaxChange();
    void TrackBarYMinChange();
    void TrackBarXKolChange();
    void TrackBarIntervChange();
    void ButtonCloseClick();
    void ButtonDefaultsClick();

    // Whether a level field holds a number the checks can compare.
    static bool levelReadable(const QLineEdit* edit);

    // The levels, the sound and the daily window as they stand now.
    tns::OptionValues values() const;

signals:
    // The logger chart's vertical bounds.
    void loggerYMaxChanged(int value);
    void loggerYMinChanged(int value);
    // The width of the live charts, in points.
    void windowPointsChanged(int points);
    // The measuring interval; a running interval timer starts its count anew.
    void intervalChanged(int msec);
    // Every control is back at its start value.
    void startValuesRestored();
    // A watch switch, a level or the sound switch has changed.
    void levelsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLevels();
    void buildScale();
    void buildInterval();
    void buildTimer();
    void markLevel(QLineEdit* edit);
};
