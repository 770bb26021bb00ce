#pragma once
// Zooming and scrolling the logger chart along its time axis with the left
// mouse button, as the help text tells the user: a rectangle drawn from top
// left to bottom right zooms into its span; one drawn the other way round
// goes back to the whole download; any other drag scrolls. The value axis
// stays where the options window put it.

#include <QObject>
#include <QPoint>

#include <functional>

class QCustomPlot;
class QRubberBand;

namespace tns::ui {

class ChartMouse : public QObject {
    Q_OBJECT
public:
    // onView(true): back to the automatic span; onView(false): the user has
    // chosen a span of their own (zoomed or scrolled).
    ChartMouse(QCustomPlot* plot, std::function<void(bool automatic)> onView);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Gesture { None, Undecided, ZoomIn, ZoomOut, Scroll };

    QCustomPlot* plot_;
    std::function<void(bool)> onView_;
    QRubberBand* band_ = nullptr;
    Gesture gesture_ = Gesture::None;
    QPoint start_;
    QPoint last_;
};

} // namespace tns::ui
