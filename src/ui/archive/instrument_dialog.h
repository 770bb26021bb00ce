#pragma once
// One entry of the laboratory's registry of instruments: name, serial
// number, verification certificate, the day it is valid until and the
// stated error, as the lab enters them (the meter reports no serial).

#include "archive/archive_types.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tns::ui {

class InstrumentDialog : public QDialog {
    Q_OBJECT
public:
    // An instrument with id 0 is a new entry.
    explicit InstrumentDialog(const tns::archive::Instrument& start, QWidget* parent = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditSerial = nullptr;
    QLineEdit* EditCertificate = nullptr;
    QCheckBox* CheckValidUntil = nullptr; // the day entered
    QDateEdit* EditValidUntil = nullptr;
    QLineEdit* EditError = nullptr;
    QLabel* LabelError = nullptr;
    QPushButton* ButtonOk = nullptr;

    tns::archive::Instrument instrument() const;
    // Closes with Accepted when the name and the serial are there.
    void ButtonOkClick();

private:
    qint64 id_ = 0;
};

} // namespace tns::ui
