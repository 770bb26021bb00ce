// The assessment in a session's window: the verdict and the hourly table
// for the chosen category, the texts kept in the archive, the protocol
// written from the window.

#include "archive/database.h"
#include "archive/location.h"
#include "archive/reader.h"
#include "report/laboratory.h"
#include "support/postgres_server.h"
#include "ui/archive/assessment_panel.h"
#include "ui/archive/form_archive_session.h"
#include "ui/archive/instrument_dialog.h"
#include "ui/archive/laboratory_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tns;
using namespace tns::ui;
using namespace tns::archive;

namespace {

// 10:59:30, 11:00:00, 11:00:30, 11:01:00 local; ТНС 21.95, 21.95, 18.95, 18.95.
qint64 writeSession(const Location& location)
{
    Database db(location);
    EXPECT_TRUE(db.open()) << db.errorText().toStdString();
    const qint64 start = 1'772'438'370'000;
    SessionInfo info;
    info.start = {start, 3 * 3600};
    info.port = QStringLiteral("COM3");
    info.meterType = 24;
    info.computer = QStringLiteral("lab-pc");
    EXPECT_TRUE(db.begin());
    const qint64 id = *db.insertSession(info);
    const Words words[] = {{500, 250, 300}, {500, 250, 300}, {500, 250, 200}, {500, 250, 200}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(db.insertMeasurement(id, i, {{start + 30'000LL * i, 3 * 3600}, words[i]}));
    EXPECT_TRUE(db.updateSession(id, 4, Moment{start + 90'000, 3 * 3600}, true, EndReason::Completed));
    EXPECT_TRUE(db.commit());
    return id;
}

// The settings file of the test's own, so that no test reads or writes the user's.
struct Settings {
    QTemporaryDir dir;
    Settings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
};

std::unique_ptr<FormArchiveSession> openWindow(const Location& location, qint64 id)
{
    Database db(location);
    EXPECT_TRUE(db.open());
    return std::make_unique<FormArchiveSession>(loadSession(db, id), nullptr, location);
}

} // namespace

TEST(AssessmentPanel, VerdictTableNotesAndProtocol)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const Settings settings;
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("archive.sqlite"));
    const qint64 id = writeSession(location);
    auto window = openWindow(location, id);
    AssessmentPanel* panel = window->PanelAssessment;
    ASSERT_NE(panel, nullptr);
    QSignalSpy assessed(panel, &AssessmentPanel::assessed);
    window->show();
    // Opening the session reads no rows for the assessment; a protocol asked
    // for from the measurements' page reads them and assesses, but wants a
    // category first: none is taken for the user.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->ready());
    EXPECT_TRUE(panel->ButtonProtocol->isEnabled());
    QSignalSpy early(panel, &AssessmentPanel::protocolWritten);
    panel->ButtonProtocolClick(dir.filePath("early.pdf"));
    EXPECT_FALSE(panel->ButtonProtocol->isEnabled());
    ASSERT_TRUE(early.wait(20000));
    EXPECT_FALSE(early.at(0).at(0).toBool());
    EXPECT_TRUE(early.at(0).at(1).toString().contains("выберите категорию"))
        << early.at(0).at(1).toString().toStdString();
    EXPECT_EQ(assessed.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("early.pdf")));
    window->PagesSession->setCurrentWidget(panel);

    // The numbers without a verdict: ТНС by the psychrometer's wet bulb.
    EXPECT_TRUE(panel->LabelVerdict->text().contains("20,1 °C. Выберите категорию работ"))
        << panel->LabelVerdict->text().toStdString();
    EXPECT_FALSE(panel->LabelVerdict->text().contains("соответствует"));
    ASSERT_EQ(panel->GridHours->rowCount(), 3);
    EXPECT_EQ(panel->GridHours->item(1, 0)->text(), "02.03 11:00");
    EXPECT_EQ(panel->GridHours->item(1, 3)->text(), "3");
    EXPECT_EQ(panel->GridHours->item(1, 4)->text(), "19,6");
    EXPECT_EQ(panel->GridHours->item(2, 0)->text(), "Весь период");
    EXPECT_EQ(panel->GridHours->item(2, 7)->text(), "—");
    // The period ends where the last reading stops counting, in the edit as in the table, and it is said why.
    EXPECT_EQ(panel->EditTo->dateTime().toString("HH:mm:ss"), panel->GridHours->item(2, 2)->text());
    EXPECT_TRUE(panel->LabelVerdict->text().contains("последнее 02.03.2026 11:01:00; каждое измерение действует до "
                                                     "следующего, последнее — 0,5 мин, до 11:01:30."))
        << panel->LabelVerdict->text().toStdString();

    panel->ComboBoxCategory->setCurrentIndex(panel->ComboBoxCategory->findData(QStringLiteral("III")));
    ASSERT_TRUE(assessed.wait(10000));
    for (const char* want :
         {"20,1 °C соответствует", "Охвачено измерениями 2,0 мин из 2,0 мин; пропусков нет", "не учтено: 0",
          "психрометрической формуле", "1013,3 гПа", "не подтверждены", "СанПиН 2.2.4.3359-16"})
        EXPECT_TRUE(panel->LabelVerdict->text().contains(QString::fromUtf8(want)))
            << want << "\n"
            << panel->LabelVerdict->text().toStdString();
    EXPECT_TRUE(panel->ButtonProtocol->isEnabled());
    // The meter's formula, as a lab may choose: 21.95 twice above 21.8.
    panel->ComboBoxWetBulb->setCurrentIndex(1);
    ASSERT_TRUE(assessed.wait(10000));
    EXPECT_TRUE(panel->LabelVerdict->text().contains("20,5 °C соответствует"));
    EXPECT_TRUE(panel->LabelVerdict->text().contains("tвл — по формуле прибора"));
    EXPECT_EQ(panel->GridHours->item(2, 7)->text(), "1,0"); // minutes above 21.8
    panel->CheckConditions->setChecked(true);
    ASSERT_TRUE(assessed.wait(10000));
    EXPECT_TRUE(panel->LabelVerdict->text().contains("подтверждены оператором"));

    // What is entered is kept with the session, and the category with it.
    panel->EditPlace->setText("ООО «Литейный завод»");
    panel->EditWorkplace->setText("Плавильщик");
    panel->EditOperator->setText("Иванова А. П.");
    panel->EditNote->setText("окна закрыты");
    panel->ComboBoxPressureUnit->setCurrentIndex(1); // 760 мм рт. ст. stays 1013.25 hPa
    QSignalSpy saved(panel, &AssessmentPanel::notesSaved);
    panel->ButtonSaveNotesClick();
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    {
        Database db(location);
        ASSERT_TRUE(db.open());
        const auto row = db.session(id);
        ASSERT_TRUE(row && *row);
        SessionNotes expected;
        expected.place = "ООО «Литейный завод»";
        expected.workplace = "Плавильщик";
        expected.operator_ = "Иванова А. П.";
        expected.note = "окна закрыты";
        expected.category = "III";
        expected.pressureUnit = PressureUnit::MmHg;
        expected.wetBulb = archive::WetBulbMethod::Meter;
        expected.conditionsConfirmed = true;
        EXPECT_NEAR((*row)->notes.pressureHpa, 1013.25, 0.05); // as 760,0 мм рт. ст.
        expected.pressureHpa = (*row)->notes.pressureHpa;
        EXPECT_EQ((*row)->notes, expected);
    }
    // A window opened again starts from them.
    auto again = openWindow(location, id);
    EXPECT_EQ(again->PanelAssessment->EditWorkplace->text(), "Плавильщик");
    EXPECT_EQ(again->PanelAssessment->ComboBoxCategory->currentData().toString(), "III");
    EXPECT_EQ(again->PanelAssessment->ComboBoxWetBulb->currentIndex(), 1);
    EXPECT_EQ(again->PanelAssessment->ComboBoxPressureUnit->currentIndex(), 1);
    EXPECT_TRUE(again->PanelAssessment->CheckConditions->isChecked());

    report::Laboratory lab;
    lab.name = "ИЛ ФБУЗ «Центр гигиены»";
    ASSERT_TRUE(report::saveLaboratory(lab, nullptr));
    QSignalSpy written(panel, &AssessmentPanel::protocolWritten);
    const QString pdf = dir.filePath("p.pdf");
    panel->ButtonProtocolClick(pdf);
    ASSERT_TRUE(written.wait(20000));
    EXPECT_TRUE(written.at(0).at(0).toBool()) << written.at(0).at(1).toString().toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    QLocale::setDefault(QLocale::c());
}

// The protocol's details and the instrument kept with the session; a
// protocol refused while the laboratory, the workplace or who measured is
// missing; its number kept on a second write and counted on a new edition.
void checkDetailsInstrumentAndNumber(const Location& location)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const Settings settings;
    QTemporaryDir dir;
    const qint64 id = writeSession(location); // measured on 02.03.2026
    Instrument valid, expired;
    valid.name = "ТНС-Мониторинг-02";
    valid.serial = "0417";
    valid.certificate = "С-ВЮМ/11-02-2026/1234";
    valid.validUntil = QDate(2027, 2, 10);
    valid.error = "±0,5 °C";
    expired.name = "ТНС-Мониторинг-02";
    expired.serial = "0388";
    expired.validUntil = QDate(2026, 3, 1);
    {
        Database db(location);
        ASSERT_TRUE(db.open());
        valid.id = *db.addInstrument(valid);
        expired.id = *db.addInstrument(expired);
    }
    auto window = openWindow(location, id);
    AssessmentPanel* panel = window->PanelAssessment;
    window->PagesSession->setCurrentWidget(panel);
    QSignalSpy listed(panel, &AssessmentPanel::instrumentsListed);
    QSignalSpy assessed(panel, &AssessmentPanel::assessed);
    window->show();
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_TRUE(assessed.count() > 0 || assessed.wait(10000));
    ASSERT_EQ(panel->ComboBoxInstrument->count(), 3); // none and the registry's two
    EXPECT_FALSE(panel->chosenInstrument());
    EXPECT_TRUE(panel->LabelNumber->text().contains("при первой записи"));
    EXPECT_FALSE(panel->CheckNewEdition->isEnabled());

    // An expired verification is said on the page, not only in the protocol.
    panel->ComboBoxInstrument->setCurrentIndex(panel->ComboBoxInstrument->findText("ТНС-Мониторинг-02, зав. № 0388"));
    EXPECT_TRUE(panel->verificationExpired());
    EXPECT_TRUE(panel->LabelInstrument->text().contains("действительна до 01.03.2026; на дату измерений 02.03.2026 "
                                                        "прибор не поверен"))
        << panel->LabelInstrument->text().toStdString();
    panel->ComboBoxInstrument->setCurrentIndex(panel->ComboBoxInstrument->findText("ТНС-Мониторинг-02, зав. № 0417"));
    EXPECT_FALSE(panel->verificationExpired());
    EXPECT_TRUE(panel->LabelInstrument->text().contains("действительно до 10.02.2027; погрешность ±0,5 °C"))
        << panel->LabelInstrument->text().toStdString();

    panel->ComboBoxCategory->setCurrentIndex(panel->ComboBoxCategory->findData(QStringLiteral("III")));
    ASSERT_TRUE(assessed.wait(10000));
    panel->EditCustomer->setText("АО «Металлург»");
    panel->EditOperatorPosition->setText("инженер");
    panel->EditCheckedBy->setText("Петров С. В.");
    panel->EditCheckedPosition->setText("заведующий лабораторией");
    panel->ComboBoxHeight->setEditText("2,25"); // entered, not one of the list's
    panel->ComboBoxSeason->setCurrentIndex(panel->ComboBoxSeason->findText("холодный"));
    panel->EditOutsideAir->setText("-12,5");

    // Refused, and what is missing named, while the laboratory, the
    // workplace and who measured are not given; nothing is numbered.
    QSignalSpy written(panel, &AssessmentPanel::protocolWritten);
    const QString pdf = dir.filePath("p.pdf");
    panel->ButtonProtocolClick(pdf);
    ASSERT_EQ(written.count(), 1);
    EXPECT_FALSE(written.at(0).at(0).toBool());
    const QString refusal = written.at(0).at(1).toString();
    for (const char* want : {"не указано: название лаборатории, рабочее место, кто провёл измерения", "«Лаборатория…»"})
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(want))) << refusal.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    const auto kept = [&] {
        Database db(location);
        EXPECT_TRUE(db.open());
        return **db.session(id);
    };
    EXPECT_FALSE(kept().protocol);

    report::Laboratory lab;
    lab.name = "ИЛ ООО «Гигиена труда»";
    ASSERT_TRUE(report::saveLaboratory(lab, nullptr));
    panel->EditWorkplace->setText("Плавильщик");
    panel->EditOperator->setText("Иванова А. П.");
    written.clear();
    panel->ButtonProtocolClick(pdf);
    ASSERT_TRUE(written.wait(20000));
    ASSERT_TRUE(written.at(0).at(0).toBool()) << written.at(0).at(1).toString().toStdString();
    EXPECT_TRUE(written.at(0).at(1).toString().startsWith("Протокол № 1 записан"))
        << written.at(0).at(1).toString().toStdString();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    // The details are kept with the session, the instrument as it stood.
    SessionRow row = kept();
    SessionNotes expected;
    expected.workplace = "Плавильщик";
    expected.operator_ = "Иванова А. П.";
    expected.category = "III";
    expected.customer = "АО «Металлург»";
    expected.operatorPosition = "инженер";
    expected.checkedBy = "Петров С. В.";
    expected.checkedPosition = "заведующий лабораторией";
    expected.heightM = 2.25;
    expected.season = Season::Cold;
    expected.outsideAirC = -12.5;
    expected.instrument = valid;
    EXPECT_NEAR(row.notes.pressureHpa, 1013.25, 0.05); // as the page's 1013,3 гПа
    expected.pressureHpa = row.notes.pressureHpa;
    EXPECT_EQ(row.notes, expected);
    ASSERT_TRUE(row.protocol);
    EXPECT_EQ(row.protocol->number, 1);
    EXPECT_EQ(row.protocol->edition, 0);

    // Written again: the same number; a new edition: изм. 1 of it.
    written.clear();
    panel->ButtonProtocolClick(pdf);
    ASSERT_TRUE(written.wait(20000));
    EXPECT_TRUE(written.at(0).at(1).toString().startsWith("Протокол № 1 записан"));
    EXPECT_EQ(kept().protocol->edition, 0);
    ASSERT_TRUE(panel->CheckNewEdition->isEnabled());
    EXPECT_EQ(panel->CheckNewEdition->text(), "выпустить новую редакцию: № 1 (изм. 1)");
    panel->CheckNewEdition->setChecked(true);
    written.clear();
    panel->ButtonProtocolClick(pdf);
    ASSERT_TRUE(written.wait(20000));
    EXPECT_TRUE(written.at(0).at(1).toString().startsWith("Протокол № 1 (изм. 1) записан"))
        << written.at(0).at(1).toString().toStdString();
    row = kept();
    EXPECT_EQ(row.protocol->number, 1);
    EXPECT_EQ(row.protocol->edition, 1);
    EXPECT_FALSE(panel->CheckNewEdition->isChecked()); // the next write reprints изм. 1
    EXPECT_TRUE(panel->LabelNumber->text().startsWith("№ 1 (изм. 1) от ")) << panel->LabelNumber->text().toStdString();

    // An instrument added from the page is the session's at once.
    Instrument added;
    added.name = "Метеометр";
    added.serial = "77";
    listed.clear();
    panel->saveInstrument(added);
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_TRUE(listed.at(0).at(0).toBool()) << listed.at(0).at(1).toString().toStdString();
    ASSERT_TRUE(panel->chosenInstrument());
    EXPECT_GT(panel->chosenInstrument()->id, 0);
    EXPECT_EQ(panel->chosenInstrument()->name, "Метеометр");
    EXPECT_EQ(panel->ComboBoxInstrument->count(), 4);
    // One entry per name and serial: a second is refused, saying why.
    listed.clear();
    panel->saveInstrument(added);
    ASSERT_EQ(listed.count(), 1);
    EXPECT_FALSE(listed.at(0).at(0).toBool());
    EXPECT_EQ(listed.at(0).at(1).toString(), "Прибор не сохранён: Метеометр, зав. № 77 уже есть в реестре");
    EXPECT_EQ(panel->ComboBoxInstrument->count(), 4);

    // The registry's entry changed later: the session keeps the instrument
    // as it was chosen, and a window opened again shows it so.
    {
        Database db(location);
        ASSERT_TRUE(db.open());
        Instrument reverified = valid;
        reverified.certificate = "С-ВЮМ/01-02-2027/9";
        reverified.validUntil = QDate(2028, 2, 1);
        ASSERT_TRUE(db.updateInstrument(reverified));
    }
    auto again = openWindow(location, id);
    QSignalSpy listedAgain(again->PanelAssessment, &AssessmentPanel::instrumentsListed);
    again->PagesSession->setCurrentWidget(again->PanelAssessment);
    again->show();
    ASSERT_TRUE(listedAgain.wait(10000));
    EXPECT_EQ(again->PanelAssessment->chosenInstrument(), std::optional<Instrument>(valid));
    EXPECT_TRUE(again->PanelAssessment->ComboBoxInstrument->currentText().endsWith("(как сохранён с сеансом)"));
    EXPECT_EQ(again->PanelAssessment->ComboBoxHeight->currentText(), "2,25");
    EXPECT_EQ(again->PanelAssessment->EditOutsideAir->text(), "−12,5");
    EXPECT_EQ(again->PanelAssessment->ComboBoxSeason->currentText(), "холодный");
    QLocale::setDefault(QLocale::c());
}

TEST(AssessmentPanel, DetailsInstrumentAndNumber)
{
    QTemporaryDir dir;
    checkDetailsInstrumentAndNumber(*parseLocation(dir.filePath("archive.sqlite")));
}

TEST(AssessmentPanel, DetailsInstrumentAndNumberPostgreSQL)
{
    const auto server = test::postgresServer();
    if (!server)
        GTEST_SKIP() << "no server: scripts/test.sh starts one and sets TNS_TEST_POSTGRES";
    const QString reset = test::resetPostgresDatabase(*server);
    ASSERT_TRUE(reset.isEmpty()) << reset.toStdString();
    checkDetailsInstrumentAndNumber(*server);
}

// The laboratory entered once in its dialog is what the settings file
// holds for every protocol (and for tns-cli); a file that cannot be
// written keeps the dialog open and says so.
TEST(LaboratoryDialog, SavedToTheSettingsFile)
{
    const Settings settings;
    {
        LaboratoryDialog fresh;
        EXPECT_EQ(fresh.EditMethod->text(), "МУК 4.3.2756-10"); // the shipped example
        EXPECT_TRUE(fresh.RadioAccredited->isChecked());
        fresh.EditName->setText("  ИЛ ООО «Гигиена труда» ");
        fresh.EditAddress->setText("г. Самара, ул. Мира, 1");
        fresh.RadioNotAccredited->setChecked(true);
        EXPECT_FALSE(fresh.EditAccreditation->isEnabled());
        fresh.EditMethod->setText("МУК 4.3.2756-10, п. 5");
        fresh.EditApprover->setText("Сидорова Е. Н.");
        fresh.EditApproverPosition->setText("руководитель ИЛ");
        fresh.ButtonSaveClick();
        EXPECT_EQ(fresh.result(), QDialog::Accepted);
    }
    report::Laboratory expected;
    expected.name = "ИЛ ООО «Гигиена труда»";
    expected.address = "г. Самара, ул. Мира, 1";
    expected.accredited = false;
    expected.method = "МУК 4.3.2756-10, п. 5";
    expected.approver = "Сидорова Е. Н.";
    expected.approverPosition = "руководитель ИЛ";
    const report::Laboratory read = report::loadLaboratory();
    EXPECT_EQ(std::tie(read.name, read.address, read.accredited, read.accreditation, read.method, read.approver,
                       read.approverPosition),
              std::tie(expected.name, expected.address, expected.accredited, expected.accreditation, expected.method,
                       expected.approver, expected.approverPosition));
    LaboratoryDialog again;
    EXPECT_EQ(again.EditName->text(), expected.name);
    EXPECT_TRUE(again.RadioNotAccredited->isChecked());
    EXPECT_EQ(again.EditApproverPosition->text(), expected.approverPosition);

    // The settings' folder is a file: nothing can be written there.
    QFile blocker(settings.dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName());
    LaboratoryDialog blocked;
    blocked.EditName->setText("ИЛ");
    blocked.ButtonSaveClick();
    EXPECT_NE(blocked.result(), QDialog::Accepted);
    EXPECT_TRUE(blocked.LabelError->text().startsWith("Сведения не сохранены: файл настроек"))
        << blocked.LabelError->text().toStdString();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.dir.path());
}

// A picture of the window for a person to look at: TNS_SHOT_ARCHIVE names
// an archive, TNS_SHOT_PNG the picture; the latest session (or TNS_SHOT_SESSION), category IIа.
// With TNS_SHOT_FILL the page's details are filled in and the registry's first
// instrument chosen (TNS_SHOT_HOURS: the table by hours); TNS_SHOT_PDF then gets the protocol written from the
// page, and TNS_SHOT_DIALOGS (a file name's start) the pictures of the
// laboratory's and the instrument's dialogs.
TEST(AssessmentPanel, Shot)
{
    const QString archive = qEnvironmentVariable("TNS_SHOT_ARCHIVE"), png = qEnvironmentVariable("TNS_SHOT_PNG");
    if (archive.isEmpty() || png.isEmpty())
        GTEST_SKIP() << "set TNS_SHOT_ARCHIVE and TNS_SHOT_PNG for a picture";
    const Location location = *parseLocation(archive);
    Database db(location);
    ASSERT_TRUE(db.open());
    const qint64 id = qEnvironmentVariableIsSet("TNS_SHOT_SESSION") ? qEnvironmentVariableIntValue("TNS_SHOT_SESSION")
                                                                    : db.sessions()->front().id;
    FormArchiveSession window(loadSession(db, id), nullptr, location);
    const QStringList size = qEnvironmentVariable("TNS_SHOT_SIZE", "1100x760").split('x');
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    window.PagesSession->setCurrentIndex(1);
    AssessmentPanel* panel = window.PanelAssessment;
    QSignalSpy assessed(panel, &AssessmentPanel::assessed);
    QSignalSpy listed(panel, &AssessmentPanel::instrumentsListed);
    window.show();
    ASSERT_TRUE(assessed.wait(20000));
    ASSERT_TRUE(listed.count() > 0 || listed.wait(10000));
    panel->ComboBoxCategory->setCurrentIndex(panel->ComboBoxCategory->findData(QStringLiteral("IIа")));
    if (panel->ComboBoxCategory->currentIndex() != 0)
        assessed.wait(20000);
    if (qEnvironmentVariableIsSet("TNS_SHOT_FILL")) {
        panel->EditPlace->setText("ООО «Литейный завод», г. Самара, ул. Заводская, 5");
        panel->EditWorkplace->setText("Плавильщик, участок плавки, цех № 2");
        panel->EditCustomer->setText("ООО «Литейный завод»");
        panel->EditOperator->setText("Иванова А. П.");
        panel->EditOperatorPosition->setText("инженер");
        panel->EditCheckedBy->setText("Петров С. В.");
        panel->EditCheckedPosition->setText("заведующий лабораторией");
        panel->ComboBoxHeight->setCurrentIndex(3);
        panel->ComboBoxSeason->setCurrentIndex(2);
        panel->EditOutsideAir->setText("-7,5");
        panel->CheckConditions->setChecked(true);
        panel->CheckEveryHour->setChecked(qEnvironmentVariableIsSet("TNS_SHOT_HOURS"));
        if (panel->ComboBoxInstrument->count() > 1)
            panel->ComboBoxInstrument->setCurrentIndex(1);
        assessed.wait(20000);
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.grab().save(png));
    // The details' pane scrolled to its end.
    if (auto* pane = panel->findChild<QScrollArea*>()) {
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        ASSERT_TRUE(window.grab().save(QString(png).replace(".png", "-end.png")));
    }
    const QString dialogs = qEnvironmentVariable("TNS_SHOT_DIALOGS");
    if (!dialogs.isEmpty()) {
        LaboratoryDialog lab(&window);
        lab.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(lab.grab().save(dialogs + "laboratory.png"));
        InstrumentDialog instrument(panel->chosenInstrument().value_or(Instrument{}), &window);
        instrument.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(instrument.grab().save(dialogs + "instrument.png"));
    }
    const QString pdf = qEnvironmentVariable("TNS_SHOT_PDF");
    if (!pdf.isEmpty()) {
        QSignalSpy written(panel, &AssessmentPanel::protocolWritten);
        panel->ButtonProtocolClick(pdf);
        ASSERT_TRUE(written.count() > 0 || written.wait(20000));
        EXPECT_TRUE(written.at(0).at(0).toBool()) << written.at(0).at(1).toString().toStdString();
        std::printf("%s\n", qPrintable(written.at(0).at(1).toString()));
    }
}
