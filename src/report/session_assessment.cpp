#include "report/session_assessment.h"

#include "archive/database.h"
#include "tns_version.h"

namespace tns::report {

ProtocolData assessSession(const archive::SessionRow& row, const archive::SessionNotes& notes,
                           std::shared_ptr<const archive::AssessInput> input, const Norms& norms,
                           const AssessChoice& choice)
{
    ProtocolData d;
    d.session = row;
    d.notes = notes;
    AssessMethod method;
    method.wetBulb = choice.wetBulb;
    method.pressureHpa = choice.pressureHpa;
    method.plausible = norms.plausible;
    d.assessment = assess(input->samples, choice.category, method, choice.fromMs, choice.toMs);
    d.pressureInMmHg = choice.pressureInMmHg;
    d.conditionsConfirmed = choice.conditionsConfirmed;
    d.undated = input->undated;
    // The chart reads the samples; they live as long as the protocol's data.
    d.samples = std::shared_ptr<const std::vector<AssessSample>>(input, &input->samples);
    d.normsTitle = norms.title;
    d.normsSource = norms.source;
    d.normsUnit = norms.unit;
    d.periodChosen = choice.fromMs || choice.toMs;
    d.made = QDateTime::currentDateTime();
    d.program = QStringLiteral("tns-monitor ") + QStringLiteral(TNS_VERSION);
    return d;
}

std::optional<ProtocolData> assessSession(archive::Database& db, const archive::SessionRow& row,
                                          const archive::SessionNotes& notes, const Norms& norms,
                                          const AssessChoice& choice, QString* error)
{
    auto input = std::make_shared<archive::AssessInput>();
    if (!archive::readAssessInput(db, row, input.get())) {
        if (error)
            *error = db.errorText();
        return std::nullopt;
    }
    return assessSession(row, notes, std::move(input), norms, choice);
}

} // namespace tns::report
