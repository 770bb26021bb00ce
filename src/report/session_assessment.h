#pragma once
// "Assess this session": the session's measurements as the archive's reader
// gives them, assessed for a category and a period, and everything the
// protocol shows. One call for the window and the command line.

#include "archive/assessment_input.h"
#include "report/protocol_document.h"

#include <memory>
#include <optional>

namespace tns::archive {
class Database;
}

namespace tns::report {

// What the user chose: the category of work, and a part of the session
// ([fromMs, toMs) on the local clock) or all of it; the protocol's details
// that the assessment takes.
struct AssessChoice {
    WorkCategory category;
    std::optional<qint64> fromMs, toMs;
    WetBulbMethod wetBulb = WetBulbMethod::Psychrometric;
    double pressureHpa = kStandardPressureHpa;
    bool pressureInMmHg = false; // how the protocol shows it
    bool conditionsConfirmed = false;
};

// The norms' texts and the program's name come with the protocol.
ProtocolData assessSession(const archive::SessionRow& row, const archive::SessionNotes& notes,
                           std::shared_ptr<const archive::AssessInput> input, const Norms& norms,
                           const AssessChoice& choice);

// Reads the session first (its rows sorted by time); nothing and *error on failure.
std::optional<ProtocolData> assessSession(archive::Database& db, const archive::SessionRow& row,
                                          const archive::SessionNotes& notes, const Norms& norms,
                                          const AssessChoice& choice, QString* error);

} // namespace tns::report
