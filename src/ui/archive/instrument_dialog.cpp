/*
 * Edits one entry of the instrument registry. The constructor fills the fields from the starting
 * instrument, `instrument()` reads them back trimmed, and `ButtonOkClick` accepts only when a name
 * and a serial are present. The id passes through unchanged, so the caller can tell a new entry
 * (id 0) from an existing one.
 */
#include "ui/archive/instrument_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tns::ui {

InstrumentDialog::InstrumentDialog(const tns::archive::Instrument& start, QWidget* parent)
    : QDialog(parent),
      id_(start.id)
{
    setObjectName(QStringLiteral("FInstrument"));
    // Any id above 0 counts as an existing entry; 0 or less gets the title for a new one.
    setWindowTitle(start.id > 0 ? QStringLiteral("Прибор в реестре") : QStringLiteral("Новый прибор в реестре"));
    EditName = new QLineEdit(start.name, this);
    EditSerial = new QLineEdit(start.serial, this);
    EditCertificate = new QLineEdit(start.certificate, this);
    CheckValidUntil = new QCheckBox(QStringLiteral("действительно до"), this);
    // An invalid date in the starting instrument means no date was entered, so the box starts
    // unchecked.
    CheckValidUntil->setChecked(start.validUntil.isValid());
    EditValidUntil = new QDateEdit(this);
    EditValidUntil->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditValidUntil->setCalendarPopup(true);
    // Without a date the editor offers a day one year from today, but `instrument()` ignores that
    // day unless the box is checked.
    EditValidUntil->setDate(start.validUntil.isValid() ? start.validUntil : QDate::currentDate().addYears(1));
    // Sets the starting state only; the connection to `toggled` keeps the editor in step after
    // that.
    EditValidUntil->setEnabled(CheckValidUntil->isChecked());
    EditError = new QLineEdit(start.error, this);
    EditError->setPlaceholderText(QStringLiteral("как в описании типа, например ±0,5 °C"));
    LabelError = new QLabel(this);
    LabelError->setStyleSheet(QStringLiteral("color: #aa0000"));
    LabelError->hide();

    auto* until = new QHBoxLayout;
    until->addWidget(CheckValidUntil);
    until->addWidget(EditValidUntil, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), EditName);
    form->addRow(QStringLiteral("Заводской номер:"), EditSerial);
    form->addRow(QStringLiteral("Свидетельство о поверке №:"), EditCertificate);
    form->addRow(QStringLiteral("Поверка:"), until);
    form->addRow(QStringLiteral("Погрешность:"), EditError);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only OK's `clicked` is connected, to `ButtonOkClick`, and the box's `accepted` is not, so OK
    // closes the dialog only through that check.
    ButtonOk = buttons->button(QDialogButtonBox::Ok);
    ButtonOk->setText(QStringLiteral("Сохранить в реестре"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LabelError);
    layout->addWidget(buttons);
    resize(480, sizeHint().height());

    connect(CheckValidUntil, &QCheckBox::toggled, EditValidUntil, &QWidget::setEnabled);
    connect(ButtonOk, &QPushButton::clicked, this, &InstrumentDialog::ButtonOkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Every text is trimmed, and `validUntil` is set only while the box is checked, so unchecking
// drops whatever day the editor shows.
tns::archive::Instrument InstrumentDialog::instrument() const
{
    tns::archive::Instrument i;
    i.id = id_;
    i.name = EditName->text().trimmed();
    i.serial = EditSerial->text().trimmed();
    i.certificate = EditCertificate->text().trimmed();
    if (CheckValidUntil->isChecked())
        i.validUntil = EditValidUntil->date();
    i.error = EditError->text().trimmed();
    return i;
}

void InstrumentDialog::ButtonOkClick()
{
    const tns::archive::Instrument i = instrument();
    // The values are already trimmed, so a name or serial made only of spaces counts as missing
    // and keeps the dialog open with the message shown.
    if (i.name.isEmpty() || i.serial.isEmpty()) {
        LabelError->setText(QStringLiteral("Укажите наименование и заводской номер прибора"));
        LabelError->show();
        return;
    }
    accept();
}

} // namespace tns::ui
