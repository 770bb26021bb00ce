/*
 * Restores the options window's controls and the main window's page, views and logger quantity
 * from QSettings when constructed, then writes each later change back under the same key. One
 * table per kind of control pairs a key with a pointer to a TFOptions member, so restore and watch
 * walk the same lists. A stored value is applied only if it has the kind and range it was written
 * with; otherwise the control keeps its start value. Each write restarts a 300 ms single-shot
 * timer that syncs, and the destructor flushes what is pending.
 */
#include "app/remembered_settings.h"

#include "ui/logger/logger_page.h"
#include "ui/options/form_options.h"
#include "app/form_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <optional>

namespace tns::app {

namespace {

// A value is taken only when it is of the kind and range it was written as;
// anything else (a hand-edited or damaged entry) keeps the start value.
std::optional<bool> readBool(const QSettings& s, const QString& key)
{
    // A bool may come back as a native bool or as the text "true" or "false"; any other text, such
    // as "1", is refused.
    const QVariant v = s.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<int> readInt(const QSettings& s, const QString& key, int min, int max)
{
    bool ok = false;
    // Parsed from text, so a stored 12 and "12" both pass, while "12a" fails ok and out-of-range
    // numbers give none.
    const int n = s.value(key).toString().toInt(&ok);
    if (!ok || n < min || n > max)
        return std::nullopt;
    return n;
}

std::optional<QString> readText(const QSettings& s, const QString& key, const QRegularExpression& form)
{
    const QVariant v = s.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString t = v.toString();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    return t;
}

// A level is free text; only its length and printable characters are checked.
const QRegularExpression& levelForm()
{
    // Up to 32 characters, none of them control codes 0x00–0x1f or 0x7f; an empty level is
    // accepted.
    static const QRegularExpression re(QStringLiteral("^[^\\x00-\\x1f\\x7f]{0,32}$"));
    return re;
}

// A time field's text, blanks kept: "08:30", " 8:30", "  :  ".
const QRegularExpression& timeForm()
{
    static const QRegularExpression re(QStringLiteral("^[ 0-9]{2}:[ 0-9]{2}$"));
    return re;
}

struct Switch {
    const char* key;
    QCheckBox* TFOptions::*box;
};
struct Level {
    const char* key;
    QLineEdit* TFOptions::*edit;
};
struct Slider {
    const char* key;
    QSlider* TFOptions::*slider;
};
struct Time {
    const char* key;
    ui::TimeMaskEdit* TFOptions::*edit;
};

constexpr Switch kSwitches[] = {
    {"options/airEnabled", &TFOptions::CheckBoxT},     {"options/humidityEnabled", &TFOptions::CheckBoxRH},
    {"options/globeEnabled", &TFOptions::CheckBoxV},   {"options/sound", &TFOptions::CheckBoxBeep},
    {"options/dailyWindow", &TFOptions::CheckBoxTimer},
};
constexpr Level kLevels[] = {
    {"options/airMin", &TFOptions::EditTmin},       {"options/airMax", &TFOptions::EditTmax},
    {"options/humidityMin", &TFOptions::EditRHmin}, {"options/humidityMax", &TFOptions::EditRHmax},
    {"options/globeMin", &TFOptions::EditVmin},     {"options/globeMax", &TFOptions::EditVmax},
};
// The maximum before the minimum: a pair read back has max > min, so the
// two sliders never push each other aside on the way.
constexpr Slider kSliders[] = {
    {"options/yMax", &TFOptions::TrackBarYMax},
    {"options/yMin", &TFOptions::TrackBarYMin},
    {"options/points", &TFOptions::TrackBarXKol},
    {"options/interval", &TFOptions::TrackBarInterv},
};
constexpr Time kTimes[] = {
    {"options/dailyStart", &TFOptions::MaskEditTimeN},
    {"options/dailyEnd", &TFOptions::MaskEditTimeK},
};

const QString kPage = QStringLiteral("view/page");
const QString kLiveView = QStringLiteral("view/live");
const QString kLoggerView = QStringLiteral("view/logger");
const QString kLoggerQuantity = QStringLiteral("view/loggerQuantity");

} // namespace

RememberedSettings::RememberedSettings(QSettings& settings, TFMain& main, TFOptions& options, QObject* parent)
    : QObject(parent), settings_(settings), main_(main), options_(options)
{
    // Writes come in bursts while a slider is dragged; one sync after them.
    syncTimer_.setSingleShot(true);
    // While a slider is dragged each write restarts the timer, so the file is synced once, 300 ms
    // after the last move.
    syncTimer_.setInterval(300);
    connect(&syncTimer_, &QTimer::timeout, this, [this] { settings_.sync(); });
    restore();
    watch();
}

RememberedSettings::~RememberedSettings()
{
    // Stops the pending sync and syncs now, so the last changes are not lost at exit.
    flush();
}

void RememberedSettings::flush()
{
    syncTimer_.stop();
    settings_.sync();
}

void RememberedSettings::restore()
{
    if (settings_.status() != QSettings::NoError) {
        qWarning("tns-monitor: the settings in %s cannot be read; starting with the start values",
                 qPrintable(settings_.fileName()));
        // Nothing is restored; cleanPending_ makes the first later write clear the whole store
        // first.
        fellBack_ = true;
        cleanPending_ = true;
        return;
    }
    restoreOptions();
    restoreViews();
}

void RememberedSettings::restoreOptions()
{
    for (const Switch& s : kSwitches)
        if (const auto v = readBool(settings_, QLatin1String(s.key)))
            (options_.*s.box)->setChecked(*v);
    for (const Level& l : kLevels)
        if (const auto v = readText(settings_, QLatin1String(l.key), levelForm()))
            (options_.*l.edit)->setText(*v);
    for (const Time& t : kTimes)
        if (const auto v = readText(settings_, QLatin1String(t.key), timeForm()))
            (options_.*t.edit)->setTimeText(*v);

    const auto yMax = readInt(settings_, QStringLiteral("options/yMax"), 1, 100);
    const auto yMin = readInt(settings_, QStringLiteral("options/yMin"), 0, 99);
    // A pair that does not keep max above min was not written by us.
    if (yMax && yMin && *yMax > *yMin) {
        options_.TrackBarYMax->setValue(*yMax);
        options_.TrackBarYMin->setValue(*yMin);
    } else if (yMax && !yMin && *yMax > options_.TrackBarYMin->value()) {
        options_.TrackBarYMax->setValue(*yMax);
    } else if (yMin && !yMax && *yMin < options_.TrackBarYMax->value()) {
        options_.TrackBarYMin->setValue(*yMin);
    }
    // Only points and interval here, each checked against its slider's own minimum and maximum;
    // the y pair was handled above.
    for (const Slider& s : {kSliders[2], kSliders[3]}) {
        QSlider* slider = options_.*s.slider;
        if (const auto v = readInt(settings_, QLatin1String(s.key), slider->minimum(), slider->maximum()))
            slider->setValue(*v);
    }
}

void RememberedSettings::restoreViews()
{
    QTabWidget* pages = main_.pageControl();
    QTabBar* views = main_.tabSet();
    // A stored page outside 0..count-1, or none at all, keeps the current page.
    const int page = readInt(settings_, kPage, 0, pages->count() - 1).value_or(pages->currentIndex());
    const int liveView = readInt(settings_, kLiveView, 0, 1).value_or(0);
    const int loggerView = readInt(settings_, kLoggerView, 0, 1).value_or(0);

    // Each page keeps its own view: choose it on that page, then the page.
    if (liveView != 0) {
        // The tab bar shows the active page's view, so the page is chosen first and the view set
        // on it; view 0 needs no step.
        pages->setCurrentIndex(0);
        views->setCurrentIndex(liveView);
    }
    if (loggerView != 0) {
        pages->setCurrentIndex(1);
        views->setCurrentIndex(loggerView);
    }
    // The remembered page goes last, so the tab bar ends up showing that page's own view.
    pages->setCurrentIndex(page);

    // Skipped when there is no logger page; the index must lie within the combo box's current
    // items.
    if (QComboBox* quantity = main_.loggerPage() ? main_.loggerPage()->ComboBoxZ : nullptr)
        if (const auto v = readInt(settings_, kLoggerQuantity, 0, quantity->count() - 1))
            quantity->setCurrentIndex(*v);
}

void RememberedSettings::watch()
{
    for (const Switch& s : kSwitches) {
        QCheckBox* box = options_.*s.box;
        const QString key = QLatin1String(s.key);
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { write(key, on); });
    }
    for (const Level& l : kLevels) {
        QLineEdit* edit = options_.*l.edit;
        const QString key = QLatin1String(l.key);
        connect(edit, &QLineEdit::textChanged, this, [this, key](const QString& text) { write(key, text); });
    }
    for (const Time& t : kTimes) {
        ui::TimeMaskEdit* edit = options_.*t.edit;
        const QString key = QLatin1String(t.key);
        connect(edit, &QLineEdit::textChanged, this, [this, key, edit] { write(key, edit->text()); });
    }
    for (const Slider& s : kSliders) {
        QSlider* slider = options_.*s.slider;
        const QString key = QLatin1String(s.key);
        connect(slider, &QSlider::valueChanged, this, [this, key](int v) { write(key, v); });
    }
    // A reset to start values drops every stored option, so the next start also begins from them.
    connect(&options_, &TFOptions::startValuesRestored, this, [this] { forgetOptions(); });

    connect(main_.pageControl(), &QTabWidget::currentChanged, this, [this](int page) { write(kPage, page); });
    // The view tabs mirror the active page's view, also right after a change of page.
    connect(main_.tabSet(), &QTabBar::currentChanged, this,
            [this](int view) { write(main_.pageControl()->currentIndex() == 0 ? kLiveView : kLoggerView, view); });
    if (QComboBox* quantity = main_.loggerPage() ? main_.loggerPage()->ComboBoxZ : nullptr)
        connect(quantity, &QComboBox::currentIndexChanged, this, [this](int i) {
            // An index of -1 (no current item) is not stored.
            if (i >= 0)
                write(kLoggerQuantity, i);
        });
}

void RememberedSettings::write(const QString& key, const QVariant& value)
{
    // Done once, on the first write after an unreadable start, so no unreadable entry is kept.
    if (cleanPending_) {
        // What could not be read is replaced, not merged with.
        settings_.clear();
        cleanPending_ = false;
    }
    settings_.setValue(key, value);
    syncTimer_.start();
}

void RememberedSettings::forgetOptions()
{
    // After a reset the options are as at a first start: nothing stored.
    settings_.remove(QStringLiteral("options"));
    syncTimer_.start();
}

} // namespace tns::app
