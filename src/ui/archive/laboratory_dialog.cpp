/*
 * Edits the laboratory details that head each protocol. The constructor loads the stored values
 * once through `loadLaboratory` into the fields. `laboratory()` collects them trimmed, and
 * `ButtonSaveClick` passes them to `saveLaboratory`, closing with Accepted only when that succeeds
 * and otherwise showing the reason under the form. The two radios are one exclusive choice, and
 * the field for the accreditation number is enabled only while "accredited" is chosen.
 */
#include "ui/archive/laboratory_dialog.h"

#include "report/laboratory.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tns::ui {

LaboratoryDialog::LaboratoryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FLaboratory"));
    setWindowTitle(QStringLiteral("Лаборатория"));
    // Read only here; nothing reloads it while the dialog is open.
    const tns::report::Laboratory lab = tns::report::loadLaboratory();
    EditName = new QLineEdit(lab.name, this);
    EditName->setPlaceholderText(QStringLiteral("обязательно для протокола"));
    EditAddress = new QLineEdit(lab.address, this);
    RadioAccredited = new QRadioButton(QStringLiteral("аккредитована, аттестат №"), this);
    RadioNotAccredited = new QRadioButton(QStringLiteral("не аккредитована"), this);
    // The group makes the two radios one exclusive choice even though they sit in different rows
    // of the form.
    auto* group = new QButtonGroup(this);
    group->addButton(RadioAccredited);
    group->addButton(RadioNotAccredited);
    (lab.accredited ? RadioAccredited : RadioNotAccredited)->setChecked(true);
    EditAccreditation = new QLineEdit(lab.accreditation, this);
    EditMethod = new QLineEdit(lab.method, this);
    // The placeholder text is never returned by `text()`, so an empty method stays empty in
    // `laboratory()`.
    EditMethod->setPlaceholderText(QString::fromUtf8(tns::report::kShippedMethod));
    EditApprover = new QLineEdit(lab.approver, this);
    EditApproverPosition = new QLineEdit(lab.approverPosition, this);
    LabelError = new QLabel(this);
    LabelError->setObjectName(QStringLiteral("LabelError"));
    LabelError->setStyleSheet(QStringLiteral("color: #aa0000"));
    LabelError->setWordWrap(true);
    LabelError->hide();

    auto* accreditation = new QHBoxLayout;
    accreditation->addWidget(RadioAccredited);
    accreditation->addWidget(EditAccreditation, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Название:"), EditName);
    form->addRow(QStringLiteral("Адрес:"), EditAddress);
    form->addRow(QStringLiteral("Аккредитация:"), accreditation);
    // An empty label puts "not accredited" directly under the accredited radio, in the field
    // column.
    form->addRow(QString(), RadioNotAccredited);
    form->addRow(QStringLiteral("Методика измерений:"), EditMethod);
    form->addRow(QStringLiteral("Утверждает протокол:"), EditApprover);
    form->addRow(QStringLiteral("Его должность:"), EditApproverPosition);

    // Only Save's `clicked` is connected, so the dialog closes only after a successful write in
    // `ButtonSaveClick`.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    ButtonSave = buttons->button(QDialogButtonBox::Save);
    ButtonSave->setText(QStringLiteral("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Сведения открывают каждый протокол; хранятся в файле настроек."), this));
    layout->addLayout(form);
    layout->addWidget(LabelError);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());

    connect(ButtonSave, &QPushButton::clicked, this, &LaboratoryDialog::ButtonSaveClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // One connection covers both radios: in the exclusive group, choosing either one toggles
    // `RadioAccredited`.
    connect(RadioAccredited, &QRadioButton::toggled, this, &LaboratoryDialog::showAccreditation);
    // The radio was set before this connection existed, so the starting enabled state has to be
    // applied by hand.
    showAccreditation();
}

void LaboratoryDialog::showAccreditation()
{
    // Disabling keeps the text, so `laboratory()` still returns the number when "not accredited"
    // is chosen.
    EditAccreditation->setEnabled(RadioAccredited->isChecked());
}

tns::report::Laboratory LaboratoryDialog::laboratory() const
{
    tns::report::Laboratory lab;
    lab.name = EditName->text().trimmed();
    lab.address = EditAddress->text().trimmed();
    lab.accredited = RadioAccredited->isChecked();
    lab.accreditation = EditAccreditation->text().trimmed();
    lab.method = EditMethod->text().trimmed();
    lab.approver = EditApprover->text().trimmed();
    lab.approverPosition = EditApproverPosition->text().trimmed();
    return lab;
}

void LaboratoryDialog::ButtonSaveClick()
{
    QString error;
    // When the write fails, the text `saveLaboratory` put in `error` is shown and the dialog stays
    // open with the entries kept.
    if (!tns::report::saveLaboratory(laboratory(), &error)) {
        LabelError->setText(QStringLiteral("Сведения не сохранены: %1").arg(error));
        LabelError->show();
        return;
    }
    accept();
}

} // namespace tns::ui
