/*
 * Turns left-button drags on the plot into time-axis gestures through an event filter. A press
 * arms an undecided gesture; the first move past the threshold fixes it by direction, and later
 * moves either scroll the x axis or size the rubber band. The release applies a zoom or reports
 * the automatic view through onView_. gesture_ carries the state between events, and None means no
 * press is being followed.
 */
#include "ui/logger/chart_mouse.h"

#include <qcustomplot.h>

#include <QMouseEvent>
#include <QRubberBand>

#include <cstdlib>

namespace tns::ui {

namespace {
// A press that moves less than this is a click, not a gesture.
constexpr int kDragThreshold = 6;
} // namespace

ChartMouse::ChartMouse(QCustomPlot* plot, std::function<void(bool)> onView)
    : QObject(plot), plot_(plot), onView_(std::move(onView))
{
    band_ = new QRubberBand(QRubberBand::Rectangle, plot_);
    plot_->installEventFilter(this);
}

bool ChartMouse::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // The press is swallowed; start_ and last_ both begin at the press point.
        gesture_ = Gesture::Undecided;
        start_ = last_ = e->position().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        if (gesture_ == Gesture::None)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const QPoint d = pos - start_;
        if (gesture_ == Gesture::Undecided) {
            if (std::abs(d.x()) < kDragThreshold && std::abs(d.y()) < kDragThreshold)
                return true;
            // Dragging from (100,50) to (110,58) gives d=(10,8), right and down, so ZoomIn;
            // (-10,8) is neither, so Scroll.
            if (d.x() > 0 && d.y() > 0)
                gesture_ = Gesture::ZoomIn;
            else if (d.x() < 0 && d.y() < 0)
                gesture_ = Gesture::ZoomOut;
            else
                gesture_ = Gesture::Scroll;
            if (gesture_ != Gesture::Scroll)
                band_->show();
        }
        if (gesture_ == Gesture::Scroll) {
            QCPAxis* x = plot_->xAxis;
            // Measured from the previous move, not from the press, so each event scrolls only by
            // its own step; dragging right shifts the range to lower keys.
            const double shift = x->pixelToCoord(last_.x()) - x->pixelToCoord(pos.x());
            x->moveRange(shift);
            plot_->replot(QCustomPlot::rpQueuedReplot);
            onView_(false);
        } else {
            band_->setGeometry(QRect(start_, pos).normalized());
        }
        last_ = pos;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || gesture_ == Gesture::None)
            return false;
        const Gesture g = gesture_;
        gesture_ = Gesture::None;
        band_->hide();
        const QPoint end = e->position().toPoint();
        // A release still Undecided is a click: swallowed, nothing changes.
        if (g == Gesture::ZoomIn) {
            const QRect r = QRect(start_, end).normalized();
            QCPAxis* x = plot_->xAxis;
            // A rectangle narrower than the threshold is dropped; the value axis is never touched.
            if (r.width() >= kDragThreshold) {
                x->setRange(x->pixelToCoord(r.left()), x->pixelToCoord(r.right()));
                plot_->replot(QCustomPlot::rpQueuedReplot);
                onView_(false);
            }
        } else if (g == Gesture::ZoomOut) {
            onView_(true);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace tns::ui
