// The protocol from the assessment page: refused while something it must
// hold is missing, numbered through the archive (the details kept with the
// session first), then written as PDF off the GUI thread or printed.

#include "ui/archive/assessment_panel.h"

#include "archive/reader.h"
#include "report/laboratory.h"
#include "report/report_texts.h"
#include "ui/common/session_files.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

using namespace tns;
using namespace tns::ui;

namespace {

// Formats the protocol number for status texts. An edition above zero is added, so number 12,
// edition 2 gives "№ 12 (изм. 2)", and edition 0 gives "№ 12".
QString numberText(const archive::ProtocolNumber& n)
{
    return n.edition > 0 ? QStringLiteral("№ %1 (изм. %2)").arg(n.number).arg(n.edition)
                         : QStringLiteral("№ %1").arg(n.number);
}

} // namespace

// Starts from the assessment shown and lays over it the details as the form holds them now: the
// notes typed, the laboratory as loaded, the every-hour choice and the current moment as the time
// the protocol is made. It is called once for the check and again for the numbering, so each sees
// the form as it stands at that moment.
report::ProtocolData AssessmentPanel::protocolData() const
{
    // The texts as they stand now, which may be newer than the assessment.
    report::ProtocolData d = shown_;
    d.notes = notes();
    d.laboratory = report::loadLaboratory();
    d.everyHour = CheckEveryHour->isChecked();
    d.made = QDateTime::currentDateTime();
    return d;
}

// Gets the list of what is missing from report::missingForProtocol; an empty list lets the
// protocol through. Otherwise the reason goes out through protocolWritten, with a pointer to the
// laboratory button when the laboratory has no name. A message box appears only when ask is set,
// so a write to a path given by the caller never stops on a dialog.
bool AssessmentPanel::refused(const report::ProtocolData& d, const QString& what, bool ask)
{
    const QStringList missing = report::missingForProtocol(d);
    if (missing.isEmpty())
        return false;
    QString text = QStringLiteral("%1: не указано: %2.").arg(what, missing.join(QStringLiteral(", ")));
    if (d.laboratory.name.isEmpty())
        text += QStringLiteral(" Лаборатория вводится кнопкой «Лаборатория…».");
    emit protocolWritten(false, text);
    if (ask)
        QMessageBox::warning(this, QStringLiteral("Протокол"), text);
    return true;
}

// Only one numbering may be in flight. A second request fails at once through its own failed
// callback rather than replacing the first, whose then would otherwise never run. The assessment's
// category code goes into the notes before they are sent, since the archive keeps the notes along
// with the number; the answer comes back through protocolNumbered.
void AssessmentPanel::numbered(report::ProtocolData d, std::function<void(const report::ProtocolData&)> then,
                               std::function<void(const QString&)> failed)
{
    if (numbering_) {
        failed(QStringLiteral("номер протокола ещё выдаётся"));
        return;
    }
    d.notes.category = d.assessment.category.code;
    numbering_ = Numbering{std::move(d), std::move(then), std::move(failed)};
    // The new-edition box is read at request time; it is cleared only once a number has arrived.
    reader().numberProtocol(session_.id, numbering_->data.notes, CheckNewEdition->isChecked());
}

// The pending request is taken out before either callback runs, so a callback that asks for
// another number finds numbering_ empty; an answer with nothing pending is ignored. On success the
// session takes the notes and number the archive now holds, the instrument list is refilled
// keeping the saved instrument, and the edition box is cleared before then receives the data with
// its number.
void AssessmentPanel::protocolNumbered(bool ok, const archive::ProtocolNumber& number, const QString& error)
{
    if (!numbering_)
        return;
    Numbering n = std::move(*numbering_);
    numbering_.reset();
    if (!ok) {
        n.failed(QStringLiteral("номер не выдан: %1").arg(error));
        return;
    }
    // The details went into the archive with the number.
    session_.notes = n.data.notes;
    fillInstruments(session_.notes.instrument);
    session_.protocol = number;
    CheckNewEdition->setChecked(false);
    showNumber();
    n.data.number = number;
    n.then(n.data);
}

// With no assessment shown yet, the click is replayed through afterAssessed once one is. A path
// passed in skips every dialog; an empty one asks for the file and remembers its folder. The file
// dialog comes before the numbering, so a cancelled dialog takes no number. The button stays
// disabled from the request until the PDF is written or a step fails.
void AssessmentPanel::ButtonProtocolClick(const QString& chosen)
{
    if (assessment().empty()) {
        afterAssessed([this, chosen] { ButtonProtocolClick(chosen); });
        return;
    }
    if (!categoryChosen()) {
        emit protocolWritten(false, QStringLiteral("Протокол не записан: выберите категорию работ"));
        return;
    }
    const bool asked = chosen.isEmpty();
    if (refused(protocolData(), QStringLiteral("Протокол не записан"), asked))
        return;
    QString path = chosen;
    if (path.isEmpty()) {
        const QString name = sessionFileName(session_.id, QStringLiteral("протокол"), session_.start.local().date(),
                                             QStringLiteral("pdf"));
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Протокол (PDF)"),
                                            QDir(lastFolder(QStringLiteral("pdf"))).filePath(name),
                                            QStringLiteral("PDF (*.pdf)"));
        if (path.isEmpty())
            return;
        rememberFolder(QStringLiteral("pdf"), path);
    }
    ButtonProtocol->setEnabled(false);
    const auto failed = [this](const QString& why) {
        ButtonProtocol->setEnabled(true);
        emit protocolWritten(false, QStringLiteral("Протокол не записан: %1").arg(why));
    };
    numbered(
        protocolData(),
        [this, path, failed](const report::ProtocolData& numbered) {
            // The samples stay alive with the copy held by the work.
            auto d = std::make_shared<report::ProtocolData>(numbered);
            auto error = std::make_shared<QString>();
            auto ok = std::make_shared<bool>(false);
            runOff([=] { *ok = report::writeProtocolPdf(path, *d, error.get()); },
                   [=, this] {
                       if (!*ok) {
                           failed(*error);
                           return;
                       }
                       ButtonProtocol->setEnabled(true);
                       QString text = QStringLiteral("Протокол %1 записан: %2")
                                          .arg(numberText(*d->number), QDir::toNativeSeparators(path));
                       // The expiry is judged against the day of the measurements (measuredOn),
                       // not today.
                       if (report::verificationExpiredFor(*d))
                           text += QStringLiteral("; ") + report::expiredText(*d->notes.instrument, measuredOn());
                       emit protocolWritten(true, text);
                   });
        },
        failed);
}

// Follows the same order as the PDF path, but always with message boxes. The print dialog comes
// before the number is asked for, so a cancelled dialog takes no number.
void AssessmentPanel::ButtonPrintClick()
{
    if (assessment().empty()) {
        afterAssessed([this] { ButtonPrintClick(); });
        return;
    }
    if (!categoryChosen()) {
        emit protocolWritten(false, QStringLiteral("Протокол не напечатан: выберите категорию работ"));
        return;
    }
    if (refused(protocolData(), QStringLiteral("Протокол не напечатан"), true))
        return;
    // The printer is shared into the then callback, which runs when the number arrives, after this
    // method has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // Printed to a file, the protocol gets the name it gets when saved.
    printer->setDocName(QFileInfo(sessionFileName(session_.id, QStringLiteral("протокол"),
                                                  session_.start.local().date(), QStringLiteral("pdf")))
                            .completeBaseName());
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ButtonPrint->setEnabled(false);
    const auto failed = [this](const QString& why) {
        ButtonPrint->setEnabled(true);
        emit protocolWritten(false, QStringLiteral("Протокол не напечатан: %1").arg(why));
    };
    numbered(
        protocolData(),
        [this, printer, failed](const report::ProtocolData& d) {
            QString error;
            // The printer is painted on this thread (the print system wants it so);
            // a protocol takes a fraction of a second even for a month.
            if (!report::drawProtocol(*printer, d, &error)) {
                failed(error);
                return;
            }
            ButtonPrint->setEnabled(true);
            emit protocolWritten(true, QStringLiteral("Протокол %1 отправлен на печать").arg(numberText(*d.number)));
        },
        failed);
}
