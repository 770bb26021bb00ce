/*
 * Turns the type query's answer into the archive's description of a session starting now.
 */
#include "run/session_info.h"

#include "link/command_set.h"

namespace tns::run {

archive::SessionInfo sessionInfo(archive::SessionKind kind, const QString& port,
                                 const std::optional<link::TypeAnswer>& type)
{
    const int code = type ? type->configCode : -1;
    // No answer: -1 and -1; probes heard without a sub-code: config 255.
    const int config = code == link::kTypeWithProbes ? type->configSubCode.value_or(0xFF) : -1;
    return archive::sessionStartingNow(kind, port, code, config);
}

} // namespace tns::run
