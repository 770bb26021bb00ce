#pragma once
// The chart of an archived session: one quantity over the session's rows,
// drawn per pixel column as the lowest and highest value that falls there,
// so that a year of measurements draws as fast as an hour and a spike of one
// measurement shows at every zoom. The wheel zooms around the pointer, a
// drag pans.
//
// The columns come from a source (the archive's summary through the reader,
// or values held in memory), asked whenever the view changes; until they
// come, the columns at hand are drawn where they now fall, so panning and
// zooming never wait for the archive.

#include "archive/summary.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace tns::ui {

class SessionChart : public QWidget {
    Q_OBJECT
public:
    explicit SessionChart(QWidget* parent = nullptr);

    // Asked for the columns of rows [x0, x1) over `width` pixel columns;
    // answers through setColumns with the same ticket, at once or later.
    using Request = std::function<void(double x0, double x1, int width, int ticket)>;
    // A column's time for the axis; longSpan: the view spans more than a day.
    using TimeText = std::function<QString(const archive::ColumnExtremes& column, bool longSpan)>;

    // A session of `rows` rows, shown whole.
    void setSource(qint64 rows, Request request, TimeText timeText);
    void setColumns(int ticket, std::vector<archive::ColumnExtremes> columns);
    // Asks again for the view as it is (the quantity changed).
    void refresh();

    void setView(double x0, double x1);
    double viewFrom() const { return x0_; }
    double viewTo() const { return x1_; }
    qint64 rows() const { return rows_; }
    // Pixel columns of the plot.
    int plotWidth() const;
    // The columns drawn, and whether they are those of the view as it is.
    const std::vector<archive::ColumnExtremes>& columns() const { return columns_; }
    bool upToDate() const { return drawnTicket_ == ticket_; }

signals:
    // The columns of the view as it is have come and are drawn.
    void columnsArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Asked {
        double x0, rowsPerColumn;
        qint64 blockRows;
    };
    QRect plotRect() const;
    void ask();
    void fitValues();
    double rowsPerPixel() const;

    qint64 rows_ = 0;
    double x0_ = 0, x1_ = 1;
    Request request_;
    TimeText timeText_;
    int ticket_ = 0; // of the last request
    int drawnTicket_ = -1; // of the columns drawn
    bool waiting_ = false; // a request is on its way
    bool again_ = false; // the view changed meanwhile
    std::map<int, Asked> asked_;
    std::vector<archive::ColumnExtremes> columns_;
    Asked drawn_{0, 1, 1};
    double low_ = 0, high_ = 1;
    bool dragging_ = false;
    double dragRow_ = 0;
};

} // namespace tns::ui
