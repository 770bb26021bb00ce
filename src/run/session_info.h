#pragma once
// The archive's description of a session about to begin, from what the
// meter answered: its port and the type (and, for a meter with probes, the
// configuration) the type query heard. The window and tns-cli make it here.

#include "archive/archive_types.h"
#include "link/exchanges.h"

#include <QString>

#include <optional>

namespace tns::run {

// Starting now, on this computer. No type heard: the type is unknown (-1);
// the configuration is kept for a meter with probes only, 255 when it was
// not heard.
archive::SessionInfo sessionInfo(archive::SessionKind kind, const QString& port,
                                 const std::optional<link::TypeAnswer>& type);

} // namespace tns::run
