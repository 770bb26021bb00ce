#pragma once
// The archive's tables, one version number for all of them. A new version
// adds a step to migrationSteps(); opening an older archive runs the steps
// it lacks, in one transaction. An archive of a newer version is refused,
// never taken back.

#include <QStringList>

namespace tns::archive {

// Version 1: sessions, live measurements (three reply words each), logger
// records (sixteen bytes each).
// Version 2: what the hygienist writes about a session (place, workplace,
// operator, a note) and the category of work it was assessed for.
// Version 3: the rest of a protocol's details per session (customer,
// people, height, season, pressure, wet-bulb method, the instrument used as
// it stood then), its number and edition, how the session ended and which
// process wrote it; the laboratory's registry of instruments.
inline constexpr int kSchemaVersion = 3;
inline constexpr char kApplicationTag[] = "tns-monitor";

// The statements that take an archive from version `from` to from + 1.
QStringList migrationStep(int from, bool sqlite);

} // namespace tns::archive
