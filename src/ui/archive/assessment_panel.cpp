/*
 * Builds the panel that assesses one archived session against a chosen work category, with a
 * verdict text, an hourly table and a chart. The session's samples are read once, through a reader
 * made on first use, and only when the panel is first shown or afterAssessed asks for them. Each
 * change of category, period or details reruns the assessment on a worker thread. A result reaches
 * showAssessment only if no newer request was made since; it then fills the views, enables
 * protocol and print, and emits assessed, which afterAssessed uses to run a one-shot action. The
 * destructor sets closing_ and waits for worker threads that are still running.
 */
#include "ui/archive/assessment_panel.h"

#include "archive/reader.h"
#include "report/report_texts.h"
#include "report/session_assessment.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace tns;
using namespace tns::ui;

namespace {

// The window follows the user's decimal separator; the rounding is the assessment's.
QString shown(double v, int decimals)
{
    // Decimal commas in numberText's result become the locale's separator, so "27,4" shows as
    // "27.4" where the point is used; the digits are not rounded again here.
    return report::numberText(v, decimals).replace(QLatin1Char(','), QLocale().decimalPoint());
}

// The millisecond values already hold the local clock's reading, so they are read as UTC: no
// time-zone shift is applied, and 08:00 in the archive shows as 08:00.
QDateTime wall(qint64 localMs)
{
    return QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC);
}

// Hour, from, to, count, mean, min, max, minutes above.
const char* const kHeaders[] = {"Час",         "С",           "По",           "Измерений",
                                "ТНС среднее", "ТНС минимум", "ТНС максимум", "Минут выше"};

} // namespace

AssessmentPanel::AssessmentPanel(const archive::SessionRow& session, std::optional<archive::Location> location,
                                 QWidget* parent)
    : QWidget(parent),
      session_(session),
      location_(std::move(location)),
      norms_(loadInstalledNorms())
{
    setObjectName(QStringLiteral("AssessmentPanel"));
    ComboBoxCategory = new QComboBox(this);
    // No category is taken for the user: the verdict waits for a choice.
    ComboBoxCategory->addItem(QStringLiteral("— выберите —"), QString());
    for (const WorkCategory& c : norms_.norms.categories)
        ComboBoxCategory->addItem(report::categoryText(c), c.code);
    // findData gives -1 for a saved code the installed norms lack, so that case falls back to the
    // placeholder; only a listed saved code is preselected.
    const int kept = ComboBoxCategory->findData(session_.notes.category);
    ComboBoxCategory->setCurrentIndex(kept > 0 ? kept : 0);
    EditFrom = new QDateTimeEdit(this);
    EditTo = new QDateTimeEdit(this);
    for (QDateTimeEdit* e : {EditFrom, EditTo}) {
        e->setTimeSpec(Qt::UTC); // the local clock's reading, as the assessment counts it
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        // They stay disabled until inputArrived sets their range from the samples.
        e->setEnabled(false);
    }
    ButtonWhole = new QPushButton(QStringLiteral("Весь сеанс"), this);
    // Enabled together with the edits, once there is a session period to return to.
    ButtonWhole->setEnabled(false);

    auto* choose = new QHBoxLayout;
    choose->addWidget(new QLabel(QStringLiteral("Категория работ:"), this));
    choose->addWidget(ComboBoxCategory);
    choose->addSpacing(12);
    choose->addWidget(new QLabel(QStringLiteral("Период с"), this));
    choose->addWidget(EditFrom);
    choose->addWidget(new QLabel(QStringLiteral("по"), this));
    choose->addWidget(EditTo);
    choose->addWidget(ButtonWhole);
    choose->addStretch(1);

    LabelVerdict = new QLabel(QStringLiteral("Чтение измерений ..."), this);
    LabelVerdict->setObjectName(QStringLiteral("LabelVerdict"));
    LabelVerdict->setWordWrap(true);
    LabelVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Eight columns, one per kHeaders entry; showAssessment rewrites column 7's header with the
    // category's upper limit.
    GridHours = new QTableWidget(0, int(std::size(kHeaders)), this);
    GridHours->setObjectName(QStringLiteral("GridHours"));
    QStringList heads;
    for (const char* h : kHeaders)
        heads << QString::fromUtf8(h);
    GridHours->setHorizontalHeaderLabels(heads);
    GridHours->verticalHeader()->setVisible(false);
    GridHours->verticalHeader()->setDefaultSectionSize(18);
    GridHours->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridHours->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    ChartThc = new QCustomPlot(this);
    ChartThc->setObjectName(QStringLiteral("ChartThc"));
    ChartThc->addGraph();
    ChartThc->graph(0)->setPen(QPen(Qt::red, 1));
    ChartThc->graph(0)->setAdaptiveSampling(true);
    ChartThc->graph(0)->setAntialiased(false);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    // UTC ticks, as in wall(), so the axis shows the local clock's reading unshifted.
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm\ndd.MM"));
    ChartThc->xAxis->setTicker(ticker);
    ChartThc->yAxis->setLabel(QStringLiteral("ТНС, °C"));
    // Dragging and wheel zoom act on the time axis only; the value axis is not moved by them.
    ChartThc->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    ChartThc->axisRect()->setRangeDrag(Qt::Horizontal);
    ChartThc->axisRect()->setRangeZoom(Qt::Horizontal);

    // ButtonSaveNotes, EditPressure and the other details widgets connected below are not created
    // anywhere above, so this call has to come before those connects.
    QWidget* about = buildDetails();

    ButtonProtocol = new QPushButton(QStringLiteral("Протокол (PDF)…"), this);
    ButtonPrint = new QPushButton(QStringLiteral("Печать…"), this);
    // A click before the assessment reads the session first (afterAssessed).
    ButtonProtocol->setEnabled(location_.has_value());
    ButtonPrint->setEnabled(location_.has_value());

    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(ChartThc);
    left->addWidget(GridHours);
    left->setSizes({260, 300});
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(about);
    split->setStretchFactor(0, 1);
    split->setSizes({600, 440});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choose);
    layout->addWidget(LabelVerdict);
    layout->addWidget(split, 1);

    // Every control that feeds the AssessChoice leads to reassess; running work is not stopped,
    // its result just goes stale through pending_.
    connect(ComboBoxCategory, &QComboBox::currentIndexChanged, this, &AssessmentPanel::ComboBoxCategoryChange);
    connect(EditFrom, &QDateTimeEdit::dateTimeChanged, this, &AssessmentPanel::PeriodChange);
    connect(EditTo, &QDateTimeEdit::dateTimeChanged, this, &AssessmentPanel::PeriodChange);
    connect(ButtonWhole, &QPushButton::clicked, this, &AssessmentPanel::ButtonWholeClick);
    connect(ButtonSaveNotes, &QPushButton::clicked, this, &AssessmentPanel::ButtonSaveNotesClick);
    connect(ButtonProtocol, &QPushButton::clicked, this, [this] { ButtonProtocolClick(); });
    connect(ButtonPrint, &QPushButton::clicked, this, &AssessmentPanel::ButtonPrintClick);
    connect(EditPressure, &QDoubleSpinBox::valueChanged, this, &AssessmentPanel::PeriodChange);
    // A unit change only redisplays the stored hPa value with signals blocked, so it does not
    // start an assessment by itself.
    connect(ComboBoxPressureUnit, &QComboBox::currentIndexChanged, this,
            [this] { setPressure(pressureHpa_, ComboBoxPressureUnit->currentIndex() == 1); });
    connect(ComboBoxWetBulb, &QComboBox::currentIndexChanged, this, &AssessmentPanel::PeriodChange);
    connect(CheckConditions, &QCheckBox::toggled, this, &AssessmentPanel::PeriodChange);

    // Without an archive, startReading never reads, so the reading message is replaced at once.
    if (!location_)
        LabelVerdict->setText(QStringLiteral("Архив не указан: оценка недоступна"));
}

void AssessmentPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showLaboratory(); // perhaps changed in another session's window
    // The registry first: the rows of a long session take a while.
    if (registry_.empty())
        listInstruments();
    // Only the first call reads; later shows return early in startReading.
    startReading();
}

// The session's rows are read when the assessment is first looked at or
// its protocol asked for, not when the session window opens: a year-long
// session takes most of a minute and a few hundred megabytes to read.
void AssessmentPanel::startReading()
{
    // readingStarted_ makes this one-shot, even if the read later fails.
    if (readingStarted_ || !location_)
        return;
    readingStarted_ = true;
    LabelVerdict->setText(QStringLiteral("Чтение измерений сеанса…"));
    // The read gets the same closing_ flag that the destructor sets.
    reader().readAssessInput(session_, closing_);
}

archive::Reader& AssessmentPanel::reader()
{
    // The reader and its connections are made once, on first use, so a panel that is never shown
    // creates no reader.
    if (!reader_) {
        reader_ = std::make_unique<archive::Reader>(*location_);
        connect(reader_.get(), &archive::Reader::assessInputRead, this,
                [this](qint64, std::shared_ptr<const archive::AssessInput> input, const QString& error) {
                    inputArrived(std::move(input), error);
                });
        connect(reader_.get(), &archive::Reader::notesSaved, this, [this](qint64, bool ok, const QString& error) {
            ButtonSaveNotes->setEnabled(true);
            if (ok) {
                // pendingNotes_ holds what was sent; it replaces the session's notes only after
                // the archive confirms the save.
                session_.notes = pendingNotes_;
                fillInstruments(session_.notes.instrument); // the kept one is now the chosen one
            }
            emit notesSaved(ok, ok ? QStringLiteral("Сведения сохранены в архиве") : error);
        });
        connect(reader_.get(), &archive::Reader::instrumentsListed, this, &AssessmentPanel::instrumentsArrived);
        connect(reader_.get(), &archive::Reader::instrumentSaved, this,
                [this](bool ok, qint64 id, const QString& error) {
                    // Both registry buttons come back whatever the outcome; a failure is reported
                    // through instrumentsListed, a success remembers the id and relists the
                    // registry.
                    for (QPushButton* b : {ButtonAddInstrument, ButtonEditInstrument})
                        b->setEnabled(true);
                    if (!ok) {
                        emit instrumentsListed(false, QStringLiteral("Прибор не сохранён в реестре: %1").arg(error));
                        return;
                    }
                    savedInstrument_ = id;
                    listInstruments();
                });
        connect(reader_.get(), &archive::Reader::protocolNumbered, this,
                [this](qint64 session, bool ok, const archive::ProtocolNumber& number, const QString& error) {
                    // Answers for any other session id are ignored.
                    if (session == session_.id)
                        protocolNumbered(ok, number, error);
                });
    }
    return *reader_;
}

void AssessmentPanel::afterAssessed(std::function<void()> then)
{
    if (!location_ || (input_ && input_->samples.empty()))
        return; // nothing will be assessed
    for (QPushButton* b : {ButtonProtocol, ButtonPrint})
        b->setEnabled(false);
    // The connection sits in a shared pointer that the slot holds, so the slot can disconnect
    // itself: then runs at most once, on the first assessed signal after this call.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &AssessmentPanel::assessed, this, [this, once, then = std::move(then)] {
        disconnect(*once);
        // The buttons come back only for a non-empty assessment with a chosen category; then is
        // skipped for an empty one.
        for (QPushButton* b : {ButtonProtocol, ButtonPrint})
            b->setEnabled(!assessment().empty() && categoryChosen());
        if (!assessment().empty())
            then();
    });
    // Starts the read if the panel was never shown; if the read is done already, this returns
    // early.
    startReading();
}

AssessmentPanel::~AssessmentPanel()
{
    // Set before the waits, so any read given this flag sees that the panel is closing.
    closing_->store(true);
    // A thread whose end has not reached the panel yet would never be
    // deleted by it: it goes with the panel.
    for (const QPointer<QThread>& t : threads_)
        if (t) {
            t->wait();
            delete t.data();
        }
}

void AssessmentPanel::runOff(std::function<void()> work, std::function<void()> done)
{
    // work runs on a new thread; done runs on the panel's thread after that thread finishes, and
    // is skipped once the panel is gone.
    QThread* t = QThread::create(std::move(work));
    QPointer<AssessmentPanel> self(this);
    connect(t, &QThread::finished, this, [self, t, done = std::move(done)] {
        // Each finished thread deletes itself; its QPointer in threads_ then turns null, and the
        // next runOff drops it.
        t->deleteLater();
        if (self)
            done();
    });
    std::erase_if(threads_, [](const QPointer<QThread>& p) { return p.isNull(); });
    threads_.emplace_back(t);
    t->start();
}

void AssessmentPanel::inputArrived(std::shared_ptr<const archive::AssessInput> input, const QString& error)
{
    // With nothing to assess there is no protocol, nor one asked for meanwhile.
    const auto nothing = [this](const QString& why) {
        LabelVerdict->setText(why);
        for (QPushButton* b : {ButtonProtocol, ButtonPrint})
            b->setEnabled(false);
    };
    // A null input means the read failed; the reader's error text is shown as it is.
    if (!input) {
        nothing(error);
        return;
    }
    input_ = std::move(input);
    if (input_->samples.empty()) {
        nothing(QStringLiteral("В сеансе нет измерений для оценки"));
        return;
    }
    const QDateTime first = wall(input_->samples.front().localMs),
                    last = wall(input_->samples.back().localMs).addSecs(1);
    for (QDateTimeEdit* e : {EditFrom, EditTo}) {
        // Signals are blocked while the ranges and values are set, so the reassess at the end is
        // the only assessment this starts.
        const QSignalBlocker quiet(e);
        e->setDateTimeRange(first, last);
        e->setEnabled(true);
    }
    {
        const QSignalBlocker a(EditFrom), b(EditTo);
        EditFrom->setDateTime(first);
        EditTo->setDateTime(last);
    }
    ButtonWhole->setEnabled(true);
    reassess();
}

void AssessmentPanel::ComboBoxCategoryChange()
{
    reassess();
}

void AssessmentPanel::PeriodChange()
{
    reassess();
}

void AssessmentPanel::ButtonWholeClick()
{
    if (!input_ || input_->samples.empty())
        return;
    // Blocked, so that setting both ends costs one assessment instead of two.
    const QSignalBlocker a(EditFrom), b(EditTo);
    EditFrom->setDateTime(EditFrom->minimumDateTime());
    EditTo->setDateTime(EditTo->maximumDateTime());
    reassess();
}

void AssessmentPanel::setPressure(double hPa, bool inMmHg)
{
    const QSignalBlocker quiet(EditPressure), quietUnit(ComboBoxPressureUnit);
    pressureHpa_ = hPa;
    ComboBoxPressureUnit->setCurrentIndex(inMmHg ? 1 : 0);
    // Both ranges cover the same pressures: 500 to 1100 hPa is about 375 to 825 mmHg at about
    // 1.333 hPa per mmHg.
    EditPressure->setRange(inMmHg ? 375.0 : 500.0, inMmHg ? 825.0 : 1100.0);
    EditPressure->setValue(inMmHg ? hPa / kHpaPerMmHg : hPa);
}

double AssessmentPanel::pressureHpa() const
{
    return ComboBoxPressureUnit->currentIndex() == 1 ? EditPressure->value() * kHpaPerMmHg : EditPressure->value();
}

bool AssessmentPanel::categoryChosen() const
{
    return norms_.norms.find(ComboBoxCategory->currentData().toString()) != nullptr;
}

void AssessmentPanel::reassess()
{
    if (!input_ || input_->samples.empty())
        return;
    // Before a category is chosen the numbers stand alone: no range, no verdict.
    WorkCategory none;
    none.lower = -1e9;
    none.upper = 1e9;
    const WorkCategory* c = norms_.norms.find(ComboBoxCategory->currentData().toString());
    // The hPa value is refreshed from the edit before it is copied into the choice.
    pressureHpa_ = pressureHpa();
    report::AssessChoice choice{c ? *c : none, std::nullopt, std::nullopt};
    choice.wetBulb = WetBulbMethod(ComboBoxWetBulb->currentData().toInt());
    choice.pressureHpa = pressureHpa_;
    choice.pressureInMmHg = ComboBoxPressureUnit->currentIndex() == 1;
    choice.conditionsConfirmed = CheckConditions->isChecked();
    // The edits hold the whole session unless the user narrowed them.
    if (EditFrom->dateTime() > EditFrom->minimumDateTime())
        choice.fromMs = EditFrom->dateTime().toMSecsSinceEpoch();
    // showAssessment may raise EditTo's maximum to the assessment's end; sitting at that maximum
    // still means no upper bound.
    if (EditTo->dateTime() < EditTo->maximumDateTime())
        choice.toMs = EditTo->dateTime().toMSecsSinceEpoch();
    // Each request takes a new ticket, and only the latest one is shown: if the period changes
    // twice and gives tickets 5 and 6, a late result for 5 is dropped.
    const int ticket = ++pending_;
    auto result = std::make_shared<report::ProtocolData>();
    // The worker gets copies of the session, notes and norms and a shared input, so it reads none
    // of the panel's members while the user keeps editing.
    const auto input = input_;
    const archive::SessionRow row = session_;
    const archive::SessionNotes n = notes();
    const Norms norms = norms_.norms;
    // result is written on the worker thread and read in done only after the thread has finished.
    runOff([=] { *result = report::assessSession(row, n, input, norms, choice); },
           [=, this] {
               if (ticket == pending_)
                   showAssessment(*result);
           });
}

void AssessmentPanel::showAssessment(const report::ProtocolData& d)
{
    // The result is stored first, so a refers to the panel's own copy and not to the caller's.
    shown_ = d;
    const Assessment& a = shown_.assessment;
    // The sentences' only commas are decimal ones, bar those between gaps.
    const auto local = [](QString t) { return t.replace(QLatin1Char(','), QLocale().decimalPoint()); };
    QStringList lines;
    if (a.empty()) {
        lines << QStringLiteral("Нет измерений за выбранный период");
    } else {
        if (categoryChosen()) {
            QString verdict = local(report::verdictSentence(a, norms_.norms.unit));
            // Each report text is capitalised here, where it opens a line of the label.
            verdict[0] = verdict[0].toUpper();
            lines << verdict
                    + QStringLiteral("; время выше верхней допустимой величины: %1 мин; %2.")
                          .arg(shown(a.all.minutesAbove, 1), workClassText(a));
        } else {
            lines << QStringLiteral("Средняя по времени величина ТНС-индекса %1 %2. Выберите категорию работ для "
                                    "заключения.")
                         .arg(shown(a.all.thcMean, 1), norms_.norms.unit);
        }
        QString coverage = local(report::coverageText(a)) + QStringLiteral("; ") + report::gapsText(a);
        coverage[0] = coverage[0].toUpper();
        lines << coverage + QLatin1Char('.');
        // The period ends after the last reading, which counts until then: said, as the protocol says it.
        if (const auto span = report::readingSpan(d)) {
            // If the last reading is at 16:59:30 and the period ends at 17:00:00, the minutes
            // figure is 30 000 / 60 000 = 0.5.
            const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
            lines << QStringLiteral("Первое измерение %1, последнее %2; каждое измерение действует до следующего, "
                                    "последнее — %3 мин, до %4.")
                         .arg(wall(span->firstMs).toString(format), wall(span->lastMs).toString(format),
                              shown(double(a.all.toMs - span->lastMs) / 60'000.0, 1),
                              wall(a.all.toMs).toString(QStringLiteral("HH:mm:ss")));
        }
        QString leftOut = local(report::leftOutText(a));
        leftOut[0] = leftOut[0].toUpper();
        lines << leftOut + QLatin1Char('.');
        lines << local(report::methodText(a, d.pressureInMmHg, norms_.norms.unit)) + QLatin1Char('.');
        QString conditions = local(report::conditionsText(d.conditionsConfirmed));
        conditions[0] = conditions[0].toUpper();
        lines << conditions + QLatin1Char('.');
        lines << QStringLiteral("Нормы: %1.").arg(norms_.norms.source);
    }
    for (const QString& w : norms_.warnings)
        lines << w;
    if (d.undated > 0)
        lines << QStringLiteral("Записей с несуществующей датой не учтено: %1").arg(d.undated);
    if (const QString cut = archive::cutShortText(session_); !cut.isEmpty())
        lines << cut.left(1).toUpper() + cut.mid(1) + QLatin1Char('.');
    LabelVerdict->setText(lines.join(QLatin1Char('\n')));
    // The whole session's period ends where its last reading stops counting;
    // the edit shows that end, as the table and the protocol do.
    if (!a.empty() && EditTo->dateTime() >= EditTo->maximumDateTime() && wall(a.all.toMs) > EditTo->maximumDateTime()) {
        // Blocked, so the new end starts no further assessment; EditFrom's maximum follows so that
        // From can still reach the new end.
        const QSignalBlocker quiet(EditTo), quietFrom(EditFrom);
        EditTo->setMaximumDateTime(wall(a.all.toMs));
        EditFrom->setMaximumDateTime(wall(a.all.toMs));
        EditTo->setDateTime(wall(a.all.toMs));
    }

    GridHours->setRowCount(0);
    const bool chosen = categoryChosen();
    // With a category, the header names the limit: for an upper limit of 28, it reads "Минут выше
    // 28.0" in a point locale.
    GridHours->setHorizontalHeaderItem(
        7,
        new QTableWidgetItem(chosen ? QStringLiteral("Минут выше %1").arg(shown(a.category.upper, 1))
                                    : QStringLiteral("Минут выше")));
    const auto addRow = [&](const AssessRow& r, bool whole) {
        const int i = GridHours->rowCount();
        GridHours->insertRow(i);
        // Over days the whole period's ends carry their dates.
        const QString format = whole && wall(r.fromMs).date() != wall(std::max(r.fromMs, r.toMs - 1)).date()
            ? QStringLiteral("dd.MM HH:mm:ss")
            : QStringLiteral("HH:mm:ss");
        const QStringList cells = {whole ? QStringLiteral("Весь период")
                                         : wall(r.hourMs).toString(QStringLiteral("dd.MM HH:00")),
                                   wall(r.fromMs).toString(format),
                                   wall(r.toMs).toString(format),
                                   QString::number(r.count),
                                   shown(r.thcMean, 1),
                                   shown(r.thcMin, 1),
                                   shown(r.thcMax, 1),
                                   chosen ? shown(r.minutesAbove, 1) : QStringLiteral("—")};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            if (whole) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            // Only the mean cell is coloured, and only when a chosen category gives a limit to
            // compare with.
            if (c == 4 && chosen && verdictOf(r.thcMean, a.category) == Verdict::Above)
                item->setForeground(QColor(170, 0, 0));
            GridHours->setItem(i, c, item);
        }
    };
    // Repainting is held off while the rows are inserted one at a time.
    GridHours->setUpdatesEnabled(false);
    for (const AssessRow& r : a.hours)
        addRow(r, false);
    // The whole-period row goes last, in bold.
    if (!a.empty())
        addRow(a.all, true);
    GridHours->setUpdatesEnabled(true);
    drawChart(a);
    showInstrument(); // its verification against the period's last day
    // Protocol and print need both readings in the period and a chosen category.
    ButtonProtocol->setEnabled(!a.empty() && chosen);
    ButtonPrint->setEnabled(!a.empty() && chosen);
    // Emitted for empty results too; afterAssessed's slot then skips its action.
    emit assessed();
}
