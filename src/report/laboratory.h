#pragma once
// The testing laboratory that issues the protocols: entered once and kept in
// the program's settings file ([laboratory]), read by the window and by
// tns-cli alike.

#include "report/protocol_document.h"

#include <QString>
#include <QStringList>

namespace tns::report {

// A method document a laboratory may start from; it can be changed or cleared.
inline constexpr char kShippedMethod[] = "МУК 4.3.2756-10";

// What the settings file holds; a key never written gives the default
// (the shipped method, accredited with no certificate number entered).
Laboratory loadLaboratory();
// False and *error when the settings file cannot be written.
bool saveLaboratory(const Laboratory& lab, QString* error);

// What a protocol someone can sign must have and this one lacks, in words
// ("название лаборатории", "кто провёл измерения"); empty when it may be written.
QStringList missingForProtocol(const ProtocolData& d);

} // namespace tns::report
