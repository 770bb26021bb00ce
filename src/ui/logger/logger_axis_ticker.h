#pragma once
// Bottom-axis labels of the logger chart: the record times under the points.
// Each label comes from the records at its own address, so it stays right
// however many downloads lie interleaved on the axis. Labels are thinned so
// that they never overlap; the ones shown stay attached to the same points
// while the user scrolls, and more of them appear as the user zooms in.

#include <qcustomplot.h>

namespace tns {
class LoggerStore;
} // namespace tns

namespace tns::ui {

class LoggerAxisTicker : public QCPAxisTicker {
public:
    // axis tells the room there is (its width and label font).
    LoggerAxisTicker(const LoggerStore& store, QCPAxis* axis);

    // The addresses that get a label in the range, in pixels apart as the
    // axis shows them. Public so that it can be checked directly.
    QVector<double> labelledKeys(const QCPRange& range) const;

protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
    int getSubTickCount(double tickStep) override;

private:
    int labelSpan() const; // pixels a label needs, with a gap to the next one

    const LoggerStore& store_;
    QCPAxis* axis_;
};

} // namespace tns::ui
