/*
 * Builds the protocol data for one session, either from input already in memory or by streaming
 * the session's rows from the database into an Assessor. Both paths fill the same protocol fields
 * through protocolOf and the same method through methodOf. They then add the assessment and the
 * undated records. The streaming path reports failure as an empty optional, plus the database's
 * error text.
 */
#include "report/session_assessment.h"

#include "archive/database.h"
#include "core/assessor.h"
#include "tns_version.h"

namespace tns::report {

namespace {

AssessMethod methodOf(const Norms& norms, const AssessChoice& choice)
{
    AssessMethod method;
    method.wetBulb = choice.wetBulb;
    method.pressureHpa = choice.pressureHpa;
    // The plausibility bounds come from the norms, not from anything the user chose.
    method.plausible = norms.plausible;
    return method;
}

// Everything but the assessment and the undated records.
ProtocolData protocolOf(const archive::SessionRow& row, const archive::SessionNotes& notes, const Norms& norms,
                        const AssessChoice& choice)
{
    ProtocolData d;
    d.session = row;
    d.notes = notes;
    d.pressureInMmHg = choice.pressureInMmHg;
    d.conditionsConfirmed = choice.conditionsConfirmed;
    d.normsTitle = norms.title;
    d.normsSource = norms.source;
    d.normsUnit = norms.unit;
    // Either bound alone counts as a chosen period.
    d.periodChosen = choice.fromMs || choice.toMs;
    // The creation stamp is the local time of this call, so assessing the same session twice gives
    // two different stamps.
    d.made = QDateTime::currentDateTime();
    d.program = QStringLiteral("tns-monitor ") + QStringLiteral(TNS_VERSION);
    return d;
}

} // namespace

ProtocolData assessSession(const archive::SessionRow& row, const archive::SessionNotes& notes,
                           std::shared_ptr<const archive::AssessInput> input, const Norms& norms,
                           const AssessChoice& choice)
{
    ProtocolData d = protocolOf(row, notes, norms, choice);
    // input is dereferenced without a check, so it must not be null.
    d.assessment = assess(input->samples, choice.category, methodOf(norms, choice), choice.fromMs, choice.toMs);
    d.undated = input->undated;
    return d;
}

std::optional<ProtocolData> assessSession(archive::Database& db, const archive::SessionRow& row,
                                          const archive::SessionNotes& notes, const Norms& norms,
                                          const AssessChoice& choice, QString* error)
{
    // The rows stream through the assessment: a year needs no more memory than an hour.
    const AssessMethod method = methodOf(norms, choice);
    // The assessor is held by pointer so the restart callback below can replace it.
    auto assessor = std::make_unique<Assessor>(choice.category, method, choice.fromMs, choice.toMs);
    ProtocolData d = protocolOf(row, notes, norms, choice);
    // Each call of the second callback replaces the assessor with a fresh one of the same
    // category, method and period. Every sample added before that call is dropped, and adding
    // starts over.
    const bool ok = archive::streamAssessSamples(
        db, row, [&](const AssessSample& s) { assessor->add(s); },
        [&] { assessor = std::make_unique<Assessor>(choice.category, method, choice.fromMs, choice.toMs); },
        &d.undated);
    // On failure the partly filled protocol is discarded, and the error text is written only when
    // a pointer was given.
    if (!ok) {
        if (error)
            *error = db.errorText();
        return std::nullopt;
    }
    // finish is called only once the stream has completed successfully.
    d.assessment = assessor->finish();
    return d;
}

} // namespace tns::report
