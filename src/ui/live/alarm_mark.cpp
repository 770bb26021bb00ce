#include "ui/live/alarm_mark.h"

#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QVariant>

namespace tns::ui {

namespace {

constexpr char kMarked[] = "tnsAlarmMark";
constexpr char kDigitColour[] = "tnsDigitColour";
constexpr int kFieldMargin = 1; // of the field above and below the digits

// The band of the read-out that the digits take, with a little room. The
// two read-outs of a panel stand closer than a line of their face is high,
// so a field over the whole label would cover the bottom of the one above.
QRegion digitBand(const QLabel* readout)
{
    const QFontMetrics fm(readout->font());
    const QRect digits = fm.tightBoundingRect(QStringLiteral("0123456789-.,"));
    // The line is centred in the label; the digits stand on its baseline.
    const int baseline = (readout->height() - fm.height()) / 2 + fm.ascent();
    return QRegion(0, baseline + digits.top() - kFieldMargin, QWIDGETSIZE_MAX,
                   digits.height() + 2 * kFieldMargin);
}

} // namespace

void setAlarmMark(QLabel* readout, bool on)
{
    if (hasAlarmMark(readout) == on)
        return;
    QPalette pal = readout->palette();
    if (on) {
        const QColor digits = pal.color(QPalette::WindowText);
        readout->setProperty(kDigitColour, digits);
        pal.setColor(QPalette::Window, digits);
        // Dark digits on a light field (yellow), light ones on a dark field (red).
        pal.setColor(QPalette::WindowText, qGray(digits.rgb()) > 128 ? QColor(Qt::black) : QColor(Qt::white));
    } else {
        pal.setColor(QPalette::WindowText, readout->property(kDigitColour).value<QColor>());
    }
    readout->setPalette(pal);
    readout->setAutoFillBackground(on);
    if (on)
        readout->setMask(digitBand(readout));
    else
        readout->clearMask();
    readout->setProperty(kMarked, on);
}

bool hasAlarmMark(const QLabel* readout)
{
    return readout->property(kMarked).toBool();
}

} // namespace tns::ui
