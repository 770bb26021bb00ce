#pragma once
// The testing laboratory that heads every protocol, entered once and kept in
// the settings file (report/laboratory.h), which tns-cli reads too.

#include "report/protocol_document.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tns::ui {

class LaboratoryDialog : public QDialog {
    Q_OBJECT
public:
    // Starts from what the settings file holds.
    explicit LaboratoryDialog(QWidget* parent = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditAddress = nullptr;
    QRadioButton* RadioAccredited = nullptr;
    QRadioButton* RadioNotAccredited = nullptr;
    QLineEdit* EditAccreditation = nullptr; // the accreditation certificate's number
    QLineEdit* EditMethod = nullptr;
    QLineEdit* EditApprover = nullptr;
    QLineEdit* EditApproverPosition = nullptr;
    QLabel* LabelError = nullptr;
    QPushButton* ButtonSave = nullptr;

    tns::report::Laboratory laboratory() const;
    // Writes the settings file and closes; when it cannot be written the
    // dialog stays open and says why.
    void ButtonSaveClick();

private:
    void showAccreditation();
};

} // namespace tns::ui
