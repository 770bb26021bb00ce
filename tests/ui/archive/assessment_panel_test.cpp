// The assessment in a session's window: the verdict and the hourly table
// for the chosen category, the texts kept in the archive, the protocol
// written from the window.

#include "archive/database.h"
#include "archive/location.h"
#include "archive/reader.h"
#include "ui/archive/assessment_panel.h"
#include "ui/archive/form_archive_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tns;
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
    EXPECT_TRUE(db.updateSession(id, 4, Moment{start + 90'000, 3 * 3600}, true));
    EXPECT_TRUE(db.commit());
    return id;
}

std::unique_ptr<TFArchiveSession> openWindow(const Location& location, qint64 id)
{
    Database db(location);
    EXPECT_TRUE(db.open());
    return std::make_unique<TFArchiveSession>(loadSession(db, id), nullptr, location);
}

} // namespace

TEST(AssessmentPanel, VerdictTableNotesAndProtocol)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("archive.sqlite"));
    const qint64 id = writeSession(location);
    auto window = openWindow(location, id);
    TAssessmentPanel* panel = window->PanelAssessment;
    ASSERT_NE(panel, nullptr);
    QSignalSpy assessed(panel, &TAssessmentPanel::assessed);
    window->show();
    // Opening the session reads no rows for the assessment; a protocol asked
    // for from the measurements' page reads them and assesses, but wants a
    // category first: none is taken for the user.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->ready());
    EXPECT_TRUE(panel->ButtonProtocol->isEnabled());
    QSignalSpy early(panel, &TAssessmentPanel::protocolWritten);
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
    QSignalSpy saved(panel, &TAssessmentPanel::notesSaved);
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

    QSignalSpy written(panel, &TAssessmentPanel::protocolWritten);
    const QString pdf = dir.filePath("p.pdf");
    panel->ButtonProtocolClick(pdf);
    ASSERT_TRUE(written.wait(20000));
    EXPECT_TRUE(written.at(0).at(0).toBool()) << written.at(0).at(1).toString().toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    QLocale::setDefault(QLocale::c());
}

// A picture of the window for a person to look at: TNS_SHOT_ARCHIVE names
// an archive, TNS_SHOT_PNG the picture; the latest session (or TNS_SHOT_SESSION), category IIа.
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
    TFArchiveSession window(loadSession(db, id), nullptr, location);
    window.resize(1100, 760);
    window.PagesSession->setCurrentIndex(1);
    QSignalSpy assessed(window.PanelAssessment, &TAssessmentPanel::assessed);
    window.show();
    ASSERT_TRUE(assessed.wait(20000));
    window.PanelAssessment->ComboBoxCategory->setCurrentIndex(
        window.PanelAssessment->ComboBoxCategory->findData(QStringLiteral("IIа")));
    if (window.PanelAssessment->ComboBoxCategory->currentIndex() != 0)
        assessed.wait(20000);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.grab().save(png));
}
