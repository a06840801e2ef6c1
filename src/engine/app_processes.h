// The application's programs as processes: every run that replaces or
// removes their files ends them first.
#pragma once

#include "engine/command_runner.h"

namespace velmor {

// Ends every process of the application's programs (kAppImages), one
// taskkill each; whether one ran is not looked at.
void EndAppProcesses(TCommandRunner& runner);

}  // namespace velmor
