// The protocol's details on the assessment page: the laboratory (the
// settings file's), what is written about the session and the instrument
// chosen for it (both kept with the session), and the protocol's number.

#include "ui/archive/assessment_panel.h"

#include "archive/reader.h"
#include "report/laboratory.h"
#include "report/report_texts.h"
#include "ui/archive/instrument_dialog.h"
#include "ui/archive/laboratory_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace tns;
using namespace tns::ui;

namespace {

// Upper-cases only the first character; an empty text comes back empty.
QString capitalised(QString t)
{
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

// A number as the user's locale writes it, with the fewest decimals that hold it (at least one).
QString entered(double v)
{
    // Two decimals when tenths do not hold the value, else one: 1.5 gives 15, whole, so one
    // decimal; 0.25 gives 2.5, so two. Any comma in numberText's result becomes the locale's
    // decimal point.
    const int decimals = std::abs(v * 10 - std::round(v * 10)) > 1e-6 ? 2 : 1;
    return report::numberText(v, decimals).replace(QLatin1Char(','), QLocale().decimalPoint());
}

// Empty (or a lone sign): not given. The validators let nothing else but numbers through.
std::optional<double> enteredNumber(QString t)
{
    t = t.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).replace(QChar(0x2212), QLatin1Char('-'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QLineEdit* edit(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setPlaceholderText(placeholder);
    return e;
}

// The first widget takes three parts of the row's width, the second two.
QHBoxLayout* pair(QWidget* a, QWidget* b)
{
    auto* row = new QHBoxLayout;
    row->addWidget(a, 3);
    row->addWidget(b, 2);
    return row;
}

} // namespace

QWidget* AssessmentPanel::buildDetails()
{
    // Every field starts from the notes kept with the session; notes() reads them back.
    const archive::SessionNotes& kept = session_.notes;
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The pane follows the page's width; only its height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pane = new QWidget(scroll);
    auto* column = new QVBoxLayout(pane);
    // A small right margin keeps the fields clear of the vertical scroll bar.
    column->setContentsMargins(0, 0, 4, 0);

    // The laboratory heads every protocol; entered once, in the settings file.
    auto* lab = new QGroupBox(QStringLiteral("Лаборатория"), pane);
    LabelLaboratory = new QLabel(lab);
    LabelLaboratory->setObjectName(QStringLiteral("LabelLaboratory"));
    LabelLaboratory->setWordWrap(true);
    ButtonLaboratory = new QPushButton(QStringLiteral("Лаборатория…"), lab);
    auto* labRow = new QHBoxLayout(lab);
    labRow->addWidget(LabelLaboratory, 1);
    // The label takes the spare width; the button stays at the top beside a wrapped label.
    labRow->addWidget(ButtonLaboratory, 0, Qt::AlignTop);

    // What is written about the session, kept in the archive.
    auto* about = new QGroupBox(QStringLiteral("Сведения для протокола"), pane);
    auto* form = new QFormLayout(about);
    EditPlace = edit(kept.place, QStringLiteral("организация и адрес"), about);
    EditWorkplace = edit(kept.workplace, QStringLiteral("обязательно"), about);
    EditCustomer = edit(kept.customer, QStringLiteral("организация"), about);
    EditOperator = edit(kept.operator_, QStringLiteral("ФИО, обязательно"), about);
    EditOperatorPosition = edit(kept.operatorPosition, QStringLiteral("должность"), about);
    EditCheckedBy = edit(kept.checkedBy, QStringLiteral("ФИО"), about);
    EditCheckedPosition = edit(kept.checkedPosition, QStringLiteral("должность"), about);
    EditNote = new QLineEdit(kept.note, about);
    form->addRow(QStringLiteral("Место измерений:"), EditPlace);
    form->addRow(QStringLiteral("Рабочее место:"), EditWorkplace);
    form->addRow(QStringLiteral("Заказчик:"), EditCustomer);
    form->addRow(QStringLiteral("Измерения провёл:"), pair(EditOperator, EditOperatorPosition));
    form->addRow(QStringLiteral("Протокол проверил:"), pair(EditCheckedBy, EditCheckedPosition));

    // The usual heights of a measuring point, or another one typed in.
    ComboBoxHeight = new QComboBox(about);
    // Editable with NoInsert: a typed height is read as the edit text and never joins the list.
    // The empty first item stands for no height.
    ComboBoxHeight->setEditable(true);
    ComboBoxHeight->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxHeight->addItem(QString());
    for (double h : {0.1, 1.0, 1.5})
        ComboBoxHeight->addItem(entered(h));
    // Up to two digits, then optionally a point or comma and up to two decimals, as in 12,55; an
    // empty text is accepted too.
    ComboBoxHeight->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}([.,]\\d{0,2})?")), ComboBoxHeight));
    ComboBoxHeight->lineEdit()->setPlaceholderText(QStringLiteral("не указана"));
    // Set after the items, so a kept height other than 0.1, 1.0 or 1.5 still shows.
    ComboBoxHeight->setEditText(kept.heightM ? entered(*kept.heightM) : QString());
    form->addRow(QStringLiteral("Высота точки, м:"), ComboBoxHeight);
    ComboBoxSeason = new QComboBox(about);
    ComboBoxSeason->addItem(QStringLiteral("не указан"), int(archive::Season::Unknown));
    ComboBoxSeason->addItem(QStringLiteral("тёплый"), int(archive::Season::Warm));
    ComboBoxSeason->addItem(QStringLiteral("холодный"), int(archive::Season::Cold));
    // Item data carries the season's enum value; findData returns -1 when no item holds it.
    ComboBoxSeason->setCurrentIndex(ComboBoxSeason->findData(int(kept.season)));
    form->addRow(QStringLiteral("Период года:"), ComboBoxSeason);
    EditOutsideAir =
        edit(kept.outsideAirC ? entered(*kept.outsideAirC) : QString(), QStringLiteral("не указана"), about);
    EditOutsideAir->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-−+]?\\d{0,2}([.,]\\d?)?")), EditOutsideAir));
    form->addRow(QStringLiteral("Наружный воздух, °C:"), EditOutsideAir);

    EditPressure = new QDoubleSpinBox(about);
    EditPressure->setDecimals(1);
    ComboBoxPressureUnit = new QComboBox(about);
    ComboBoxPressureUnit->addItem(QStringLiteral("гПа"));
    ComboBoxPressureUnit->addItem(QStringLiteral("мм рт. ст."));
    // setPressure is handed the kept hectopascal value and whether the kept unit is millimetres of
    // mercury.
    setPressure(kept.pressureHpa, kept.pressureUnit == archive::PressureUnit::MmHg);
    auto* pressure = new QHBoxLayout;
    pressure->addWidget(EditPressure, 1);
    pressure->addWidget(ComboBoxPressureUnit);
    form->addRow(QStringLiteral("Атмосферное давление:"), pressure);
    ComboBoxWetBulb = new QComboBox(about);
    // Item data is the page's own WetBulbMethod; notes() maps it back to the archive's.
    ComboBoxWetBulb->addItem(QStringLiteral("психрометрическая формула"), int(WetBulbMethod::Psychrometric));
    ComboBoxWetBulb->addItem(QStringLiteral("формула прибора"), int(WetBulbMethod::Meter));
    form->addRow(QStringLiteral("tвл:"), ComboBoxWetBulb);
    // The psychrometric formula, the first item, stays current unless the kept method is the
    // meter's.
    if (kept.wetBulb == archive::WetBulbMethod::Meter)
        ComboBoxWetBulb->setCurrentIndex(ComboBoxWetBulb->findData(int(WetBulbMethod::Meter)));
    CheckConditions = new QCheckBox(QStringLiteral("подтверждаю"), about);
    CheckConditions->setChecked(kept.conditionsConfirmed);
    auto* conditions =
        new QLabel(QStringLiteral("скорость воздуха не более 0,6 м/с, облучение не более 1200 Вт/м²"), about);
    conditions->setWordWrap(true);
    conditions->setEnabled(false); // a note, greyed
    form->addRow(QStringLiteral("Условия ТНС:"), CheckConditions);
    form->addRow(QString(), conditions);
    form->addRow(QStringLiteral("Примечание:"), EditNote);

    // The instrument as the laboratory registers it, chosen for this session.
    auto* instrument = new QGroupBox(QStringLiteral("Средство измерений"), pane);
    auto* instrumentColumn = new QVBoxLayout(instrument);
    ComboBoxInstrument = new QComboBox(instrument);
    ComboBoxInstrument->setObjectName(QStringLiteral("ComboBoxInstrument"));
    // Long names are cut in the box, not the pane widened for them.
    for (QComboBox* c : {ComboBoxInstrument, ComboBoxWetBulb}) {
        // Twelve characters set the box's minimum width whatever the length of its items.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
    }
    ButtonAddInstrument = new QPushButton(QStringLiteral("Добавить…"), instrument);
    ButtonEditInstrument = new QPushButton(QStringLiteral("Изменить…"), instrument);
    ButtonAddInstrument->setToolTip(QStringLiteral("Новый прибор в реестре приборов архива"));
    ButtonEditInstrument->setToolTip(QStringLiteral("Заводской номер и поверка выбранного прибора в реестре"));
    auto* instrumentRow = new QHBoxLayout;
    instrumentRow->addWidget(ComboBoxInstrument, 1);
    instrumentRow->addWidget(ButtonAddInstrument);
    instrumentRow->addWidget(ButtonEditInstrument);
    LabelInstrument = new QLabel(instrument);
    LabelInstrument->setObjectName(QStringLiteral("LabelInstrument"));
    LabelInstrument->setWordWrap(true);
    LabelInstrument->setTextInteractionFlags(Qt::TextSelectableByMouse);
    instrumentColumn->addLayout(instrumentRow);
    instrumentColumn->addWidget(LabelInstrument);
    // Adding, editing and saving are offered only when location_ holds a value; each of their
    // handlers returns early without one.
    for (QPushButton* b : {ButtonAddInstrument, ButtonEditInstrument})
        b->setEnabled(location_.has_value());

    ButtonSaveNotes = new QPushButton(QStringLiteral("Сохранить в архиве"), pane);
    ButtonSaveNotes->setToolTip(QStringLiteral("Сведения и прибор сохраняются с сеансом"));
    ButtonSaveNotes->setEnabled(location_.has_value());

    auto* protocol = new QGroupBox(QStringLiteral("Протокол"), pane);
    auto* protocolForm = new QFormLayout(protocol);
    LabelNumber = new QLabel(protocol);
    LabelNumber->setObjectName(QStringLiteral("LabelNumber"));
    LabelNumber->setWordWrap(true);
    // Its text and state are set by showNumber.
    CheckNewEdition = new QCheckBox(protocol);
    // A period of more than 48 hours is tabled by days unless asked.
    CheckEveryHour = new QCheckBox(QStringLiteral("таблица протокола по часам и за период длиннее 48 часов"), protocol);
    protocolForm->addRow(QStringLiteral("Номер:"), LabelNumber);
    protocolForm->addRow(CheckNewEdition);
    protocolForm->addRow(CheckEveryHour);

    column->addWidget(lab);
    column->addWidget(about);
    column->addWidget(instrument);
    column->addWidget(ButtonSaveNotes, 0, Qt::AlignRight);
    column->addWidget(protocol);
    column->addStretch(1);
    scroll->setWidget(pane);
    // Never narrower than its content: the splitter takes the rest from the table.
    scroll->setMinimumWidth(pane->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());

    // Filled before the signal is connected; fillInstruments calls showInstrument itself.
    fillInstruments(kept.instrument);
    showLaboratory();
    showNumber();
    connect(ButtonLaboratory, &QPushButton::clicked, this, &AssessmentPanel::ButtonLaboratoryClick);
    connect(ButtonAddInstrument, &QPushButton::clicked, this, &AssessmentPanel::ButtonAddInstrumentClick);
    connect(ButtonEditInstrument, &QPushButton::clicked, this, &AssessmentPanel::ButtonEditInstrumentClick);
    // Each later change of choice refreshes the instrument text and the edit button.
    connect(ComboBoxInstrument, &QComboBox::currentIndexChanged, this, &AssessmentPanel::showInstrument);
    return scroll;
}

// Texts are trimmed; height and outside air come back as nullopt when empty or a lone sign; the
// category comes from ComboBoxCategory's item data.
archive::SessionNotes AssessmentPanel::notes() const
{
    // The details this page does not edit stay as they are kept.
    archive::SessionNotes n = session_.notes;
    n.place = EditPlace->text().trimmed();
    n.workplace = EditWorkplace->text().trimmed();
    n.operator_ = EditOperator->text().trimmed();
    n.note = EditNote->text().trimmed();
    n.customer = EditCustomer->text().trimmed();
    n.operatorPosition = EditOperatorPosition->text().trimmed();
    n.checkedBy = EditCheckedBy->text().trimmed();
    n.checkedPosition = EditCheckedPosition->text().trimmed();
    n.heightM = enteredNumber(ComboBoxHeight->currentText());
    n.season = archive::Season(ComboBoxSeason->currentData().toInt());
    n.outsideAirC = enteredNumber(EditOutsideAir->text());
    n.category = ComboBoxCategory->currentData().toString();
    n.pressureHpa = pressureHpa();
    // Index 1 is mm Hg, in the order the items were added in buildDetails; any other index is hPa.
    n.pressureUnit =
        ComboBoxPressureUnit->currentIndex() == 1 ? archive::PressureUnit::MmHg : archive::PressureUnit::Hpa;
    n.wetBulb = WetBulbMethod(ComboBoxWetBulb->currentData().toInt()) == WetBulbMethod::Meter
        ? archive::WetBulbMethod::Meter
        : archive::WetBulbMethod::Psychrometric;
    n.conditionsConfirmed = CheckConditions->isChecked();
    n.instrument = chosenInstrument();
    return n;
}

void AssessmentPanel::ButtonSaveNotesClick()
{
    if (!location_)
        return;
    // Kept in pendingNotes_ while the reader saves; the button is disabled here and nothing in
    // this method enables it again.
    pendingNotes_ = notes();
    ButtonSaveNotes->setEnabled(false);
    reader().saveNotes(session_.id, pendingNotes_);
}

// ---- The laboratory -----------------------------------------------------------

void AssessmentPanel::showLaboratory()
{
    // The laboratory is loaded on every call, so an edit made in its dialog shows at once. With
    // name Lab, no address, accreditation on and number 12, the label reads "Lab; аттестат
    // аккредитации № 12".
    const report::Laboratory lab = report::loadLaboratory();
    // Without a name nothing else about the laboratory is shown.
    if (lab.name.isEmpty()) {
        LabelLaboratory->setText(QStringLiteral("Не указана: без неё протокол не записывается"));
        return;
    }
    QStringList parts{lab.name};
    if (!lab.address.isEmpty())
        parts << lab.address;
    // Not accredited, accredited without a number, or accredited with one: exactly one of the
    // three is appended.
    parts << (!lab.accredited                   ? QStringLiteral("не аккредитована")
                  : lab.accreditation.isEmpty() ? QStringLiteral("аттестат аккредитации не указан")
                                                : QStringLiteral("аттестат аккредитации № %1").arg(lab.accreditation));
    if (!lab.method.isEmpty())
        parts << QStringLiteral("методика: %1").arg(lab.method);
    LabelLaboratory->setText(parts.join(QStringLiteral("; ")));
}

void AssessmentPanel::ButtonLaboratoryClick()
{
    LaboratoryDialog dialog(this);
    // A cancelled dialog leaves the label as it was.
    if (dialog.exec() == QDialog::Accepted)
        showLaboratory();
}

// ---- The instrument -------------------------------------------------------------

void AssessmentPanel::listInstruments()
{
    // listing_ keeps a second request from starting while one is out; instrumentsArrived clears
    // it. Without a location nothing is asked.
    if (!location_ || listing_)
        return;
    listing_ = true;
    reader().listInstruments();
}

void AssessmentPanel::instrumentsArrived(bool ok, const std::vector<archive::Instrument>& list, const QString& error)
{
    listing_ = false;
    // On failure the registry and the choices stay as they were; the error is shown in the label
    // and also signalled.
    if (!ok) {
        LabelInstrument->setText(QStringLiteral("Реестр приборов не прочитан: %1").arg(error));
        emit instrumentsListed(false, QStringLiteral("Реестр приборов не прочитан: %1").arg(error));
        return;
    }
    // The current choice is kept across the refill, unless an entry just saved is in the new list.
    std::optional<archive::Instrument> keep = chosenInstrument();
    if (savedInstrument_ > 0) {
        // The entry just added or changed is the session's now.
        const auto saved = std::find_if(list.begin(), list.end(),
                                        [this](const archive::Instrument& i) { return i.id == savedInstrument_; });
        if (saved != list.end())
            keep = *saved;
        // Cleared whether found or not, so only the first list after a save can pick that entry.
        savedInstrument_ = 0;
    }
    registry_ = list;
    fillInstruments(keep);
    emit instrumentsListed(true, QString());
}

void AssessmentPanel::fillInstruments(const std::optional<archive::Instrument>& keep)
{
    // choices_ holds, in order: the kept instrument if no registry entry equals it, the keep
    // instrument if it differs from that and no entry equals it, then the registry. Example:
    // registry A, B, kept K not in it, keep B: choices K, A, B.
    choices_.clear();
    // The instrument kept with the session stands as it was kept, even when
    // its registry entry was changed (or removed) since.
    const auto& kept = session_.notes.instrument;
    const auto inRegistry = [this](const archive::Instrument& i) {
        return std::find(registry_.begin(), registry_.end(), i) != registry_.end();
    };
    if (kept && !inRegistry(*kept))
        choices_.push_back(*kept);
    if (keep && keep != kept && !inRegistry(*keep))
        choices_.push_back(*keep);
    choices_.insert(choices_.end(), registry_.begin(), registry_.end());

    // Signals are blocked while the box is rebuilt; showInstrument runs once at the end instead of
    // once per item.
    const QSignalBlocker quiet(ComboBoxInstrument);
    ComboBoxInstrument->clear();
    // Item data is the index into choices_, -1 for none, so a choice's row is its index + 1: in
    // the example above, B is row 3.
    ComboBoxInstrument->addItem(QStringLiteral("— не выбран —"), -1);
    int chosen = 0;
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        const archive::Instrument& c = choices_[i];
        const bool registered = inRegistry(c);
        ComboBoxInstrument->addItem(
            report::instrumentText(c) + (registered ? QString() : QStringLiteral(" (как сохранён с сеансом)")), int(i));
        // Compared with ==; when keep is nullopt, row 0 stays chosen.
        if (keep && c == *keep)
            chosen = int(i) + 1;
    }
    ComboBoxInstrument->setCurrentIndex(chosen);
    showInstrument();
}

std::optional<archive::Instrument> AssessmentPanel::chosenInstrument() const
{
    // Data of -1, or an index beyond choices_, gives no instrument.
    const int i = ComboBoxInstrument->currentData().toInt();
    if (i < 0 || std::size_t(i) >= choices_.size())
        return std::nullopt;
    return choices_[std::size_t(i)];
}

QDate AssessmentPanel::measuredOn() const
{
    // The last reading's day once assessed; until then the session's last day.
    if (const auto span = report::readingSpan(shown_))
        return QDateTime::fromMSecsSinceEpoch(span->lastMs, Qt::UTC).date();
    // A session with no end falls back to its start.
    return (session_.end ? *session_.end : session_.start).local().date();
}

bool AssessmentPanel::verificationExpired() const
{
    const auto i = chosenInstrument();
    return i && archive::verificationExpired(*i, measuredOn());
}

void AssessmentPanel::showInstrument()
{
    const auto i = chosenInstrument();
    // Editing needs both a chosen instrument and a location.
    ButtonEditInstrument->setEnabled(i.has_value() && location_.has_value());
    if (!i) {
        LabelInstrument->setStyleSheet(QString());
        LabelInstrument->setText(QStringLiteral("Прибор не выбран: в протоколе будет «не указано»."));
        return;
    }
    // Expiry is judged on measuredOn's day; an expired verification replaces the usual text and is
    // shown in red and bold.
    if (archive::verificationExpired(*i, measuredOn())) {
        // Said as plainly as the protocol says it.
        LabelInstrument->setStyleSheet(QStringLiteral("color: #aa0000; font-weight: bold"));
        LabelInstrument->setText(capitalised(report::expiredText(*i, measuredOn())) + QLatin1Char('.'));
        return;
    }
    LabelInstrument->setStyleSheet(QString());
    // A valid one shows its verification text, then its error or a note that none was given,
    // ending in a full stop.
    QString text = capitalised(report::verificationText(*i));
    text += i->error.isEmpty() ? QStringLiteral("; погрешность не указана")
                               : QStringLiteral("; погрешность %1").arg(i->error);
    LabelInstrument->setText(text + QLatin1Char('.'));
}

void AssessmentPanel::saveInstrument(const archive::Instrument& i)
{
    if (!location_)
        return;
    // The registry holds one entry per name and serial.
    const auto same = std::find_if(registry_.begin(), registry_.end(), [&](const archive::Instrument& r) {
        // An entry with the same id is the one being edited, so its own name and serial do not
        // count as a clash.
        return r.id != i.id && r.name == i.name && r.serial == i.serial;
    });
    if (same != registry_.end()) {
        // The clash is only signalled; nothing is sent to the reader.
        emit instrumentsListed(
            false, QStringLiteral("Прибор не сохранён: %1 уже есть в реестре").arg(report::instrumentText(i)));
        return;
    }
    // Both buttons stay disabled from here; nothing in this method enables them again.
    for (QPushButton* b : {ButtonAddInstrument, ButtonEditInstrument})
        b->setEnabled(false);
    reader().saveInstrument(i);
}

void AssessmentPanel::ButtonAddInstrumentClick()
{
    // A new instrument starts from a default-built Instrument.
    InstrumentDialog dialog(archive::Instrument{}, this);
    if (dialog.exec() == QDialog::Accepted)
        saveInstrument(dialog.instrument());
}

void AssessmentPanel::ButtonEditInstrumentClick()
{
    const auto i = chosenInstrument();
    // Nothing chosen: nothing to edit.
    if (!i)
        return;
    // The choice may be an instrument kept with the session and absent from the registry; the
    // dialog starts from it either way.
    InstrumentDialog dialog(*i, this);
    if (dialog.exec() == QDialog::Accepted)
        saveInstrument(dialog.instrument());
}

// ---- The number -------------------------------------------------------------------

void AssessmentPanel::showNumber()
{
    const auto& p = session_.protocol;
    // No protocol yet: the number comes with the first write, and a new edition is neither offered
    // nor checked.
    if (!p) {
        LabelNumber->setText(QStringLiteral("выдаётся при первой записи протокола"));
        CheckNewEdition->setText(QStringLiteral("новая редакция"));
        CheckNewEdition->setChecked(false);
        CheckNewEdition->setEnabled(false);
        return;
    }
    // %1 is the number; the second arg fills %2 with the edition note and %3 with the issue date.
    // Number 17, edition 2: "№ 17 (изм. 2) от …"; edition 0 adds no note.
    LabelNumber->setText(QStringLiteral("№ %1%2 от %3; записанный снова, протокол сохраняет номер")
                             .arg(p->number)
                             .arg(p->edition > 0 ? QStringLiteral(" (изм. %1)").arg(p->edition) : QString(),
                                  p->issued.local().toString(QStringLiteral("dd.MM.yyyy"))));
    // The offered edition is one more than the current: edition 2 offers изм. 3.
    CheckNewEdition->setText(
        QStringLiteral("выпустить новую редакцию: № %1 (изм. %2)").arg(p->number).arg(p->edition + 1));
    // Its checked state is left as it was; only whether it can be changed follows location_.
    CheckNewEdition->setEnabled(location_.has_value());
}
