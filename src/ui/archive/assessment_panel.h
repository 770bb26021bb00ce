#pragma once
// The assessment of an archived session for a category of work: the hourly
// table, the verdict, the ТНС chart with the admissible band, what the user
// writes about the session and the instrument chosen for it (kept in the
// archive), the laboratory, and the numbered protocol as PDF or on a
// printer. assessment_details.cpp builds the protocol's details,
// assessment_protocol.cpp writes and prints, assessment_chart.cpp draws. The measurements are read through an archive reader of
// the panel's own (a year's rows would hold up the session window's chart
// and table on a shared one) and assessed off the GUI thread.

#include "archive/archive_types.h"
#include "archive/assessment_input.h"
#include "archive/location.h"
#include "core/assessment.h"
#include "core/norms.h"
#include "report/protocol_document.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QDate;
class QComboBox;
class QDoubleSpinBox;
class QCustomPlot;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace tns::archive {
class Reader;
}

namespace tns::ui {

class AssessmentPanel : public QWidget {
    Q_OBJECT
public:
    // Without a location there is nothing to read: the panel says so.
    AssessmentPanel(const tns::archive::SessionRow& session, std::optional<tns::archive::Location> location,
                    QWidget* parent = nullptr);
    ~AssessmentPanel() override;

    QComboBox* ComboBoxCategory = nullptr;
    QDateTimeEdit* EditFrom = nullptr;
    QDateTimeEdit* EditTo = nullptr;
    QPushButton* ButtonWhole = nullptr;
    QTableWidget* GridHours = nullptr;
    QLabel* LabelVerdict = nullptr;
    QCustomPlot* ChartThc = nullptr;
    QLineEdit* EditPlace = nullptr;
    QLineEdit* EditWorkplace = nullptr;
    QLineEdit* EditOperator = nullptr;
    QLineEdit* EditNote = nullptr;
    QLineEdit* EditCustomer = nullptr; // the organisation that ordered the measurements
    QLineEdit* EditOperatorPosition = nullptr;
    QLineEdit* EditCheckedBy = nullptr;
    QLineEdit* EditCheckedPosition = nullptr;
    QComboBox* ComboBoxHeight = nullptr; // 0,1 / 1,0 / 1,5 m or entered; empty: not given
    QComboBox* ComboBoxSeason = nullptr; // not given, тёплый, холодный
    QLineEdit* EditOutsideAir = nullptr; // °C; empty: not given
    QComboBox* ComboBoxInstrument = nullptr; // none, the session's own, the registry's
    QPushButton* ButtonAddInstrument = nullptr;
    QPushButton* ButtonEditInstrument = nullptr;
    QLabel* LabelInstrument = nullptr; // the verification, an expired one plainly
    QLabel* LabelLaboratory = nullptr;
    QPushButton* ButtonLaboratory = nullptr;
    QLabel* LabelNumber = nullptr; // the protocol's number, once given
    QCheckBox* CheckNewEdition = nullptr; // the next protocol is "изм. N+1"
    QDoubleSpinBox* EditPressure = nullptr;
    QComboBox* ComboBoxPressureUnit = nullptr; // гПа, мм рт. ст.
    QComboBox* ComboBoxWetBulb = nullptr; // the psychrometric formula, the meter's
    QCheckBox* CheckConditions = nullptr; // the ТНС index's conditions confirmed
    QCheckBox* CheckEveryHour = nullptr; // the protocol's table by hours however long the period
    QPushButton* ButtonSaveNotes = nullptr;
    // Placed by the session window beside its own buttons.
    QPushButton* ButtonProtocol = nullptr;
    QPushButton* ButtonPrint = nullptr;

    void ComboBoxCategoryChange();
    void PeriodChange();
    void ButtonWholeClick();
    void ButtonSaveNotesClick();
    // Writes the PDF off the GUI thread; an empty path asks for one.
    void ButtonProtocolClick(const QString& path = QString());
    void ButtonPrintClick();
    void ButtonLaboratoryClick();
    void ButtonAddInstrumentClick();
    void ButtonEditInstrumentClick();
    // Adds (id 0) or changes a registry entry; the session then uses it.
    void saveInstrument(const tns::archive::Instrument& i);
    // The instrument chosen for the session, as it will be kept with it.
    std::optional<tns::archive::Instrument> chosenInstrument() const;
    // The verification had run out by the measurements' (last) day.
    bool verificationExpired() const;

    const tns::Assessment& assessment() const { return shown_.assessment; }
    bool ready() const { return input_ != nullptr; }

signals:
    void assessed(); // the table and the verdict show a new assessment
    void protocolWritten(bool ok, const QString& text);
    void notesSaved(bool ok, const QString& text);
    void instrumentsListed(bool ok, const QString& text); // the registry read again

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startReading();
    // Runs `then` once the first assessment is shown (reading the rows first
    // if that has not begun); the protocol buttons wait meanwhile.
    void afterAssessed(std::function<void()> then);
    bool readingStarted_ = false;
    void inputArrived(std::shared_ptr<const tns::archive::AssessInput> input, const QString& error);
    void reassess();
    void setPressure(double hPa, bool inMmHg);
    double pressureHpa() const;
    bool categoryChosen() const;
    void showAssessment(const tns::report::ProtocolData& d);
    void drawChart(const tns::Assessment& a);
    QWidget* buildDetails(); // the protocol's details, in a scrolled pane
    void listInstruments();
    void instrumentsArrived(bool ok, const std::vector<tns::archive::Instrument>& list, const QString& error);
    void fillInstruments(const std::optional<tns::archive::Instrument>& keep);
    void showInstrument();
    void showLaboratory();
    void showNumber();
    QDate measuredOn() const;
    // The protocol refused and why, said where the user sees it; false when one may be written.
    bool refused(const tns::report::ProtocolData& d, const QString& what, bool ask);
    // Keeps the notes with the session and numbers its protocol, then runs then(d with its number).
    void numbered(tns::report::ProtocolData d, std::function<void(const tns::report::ProtocolData&)> then,
                  std::function<void(const QString&)> failed);
    void protocolNumbered(bool ok, const tns::archive::ProtocolNumber& number, const QString& error);
    tns::archive::SessionNotes notes() const;
    tns::report::ProtocolData protocolData() const;
    tns::archive::Reader& reader();
    // Runs work on a thread of its own; done runs here afterwards, unless the panel is gone.
    void runOff(std::function<void()> work, std::function<void()> done);

    tns::archive::SessionRow session_;
    std::optional<tns::archive::Location> location_;
    tns::LoadedNorms norms_;
    std::shared_ptr<const tns::archive::AssessInput> input_;
    tns::report::ProtocolData shown_; // the assessment shown, with what its protocol needs
    int pending_ = 0; // assessments asked for and not yet back; only the newest is shown
    std::vector<QPointer<QThread>> threads_;
    // Set when the panel goes: the reading of the session's rows stops
    // instead of holding the closing window until it has read them all.
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    tns::archive::SessionNotes pendingNotes_; // being saved
    std::vector<tns::archive::Instrument> registry_; // as last read
    std::vector<tns::archive::Instrument> choices_; // the combo's, after "none"
    bool listing_ = false; // the registry asked for
    qint64 savedInstrument_ = 0; // the registry row to choose once listed again
    // The numbering asked for: the data it is for and what follows.
    struct Numbering {
        tns::report::ProtocolData data;
        std::function<void(const tns::report::ProtocolData&)> then;
        std::function<void(const QString&)> failed;
    };
    std::optional<Numbering> numbering_;
    double pressureHpa_ = 1013.25; // as entered, kept across a change of unit
    std::unique_ptr<tns::archive::Reader> reader_; // made when first needed
};

} // namespace tns::ui
