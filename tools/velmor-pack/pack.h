// velmor-pack: makes an installer (stub + payload + trailer), checks one
// without writing anything, and extracts one with the installer's own code.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor::pack {

// Turns a path given on the command line (a host path) into one the
// platform understands.
using PathMapper = std::function<std::string(const std::string& host_path)>;

// Runs one command; args without the program name. err_is_terminal: err
// shows on a terminal, so long commands draw their progress there. Returns
// the exit code: 0 ok, 1 failure (message on err), 2 usage.
int RunPack(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
            std::ostream& out, std::ostream& err, bool err_is_terminal);

}  // namespace velmor::pack
