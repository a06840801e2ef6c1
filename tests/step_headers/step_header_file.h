// The step headers of the engine's runs as a file that the test scripts
// read: one assignment a line, NAME='header', which sh sources and Python
// reads with shlex. A script then expects "$H_INSTALL_DB_SERVICE" instead
// of the header's text, and a step inserted into a plan renumbers the
// headers here, not in every script.
#pragma once

#include <string>

#include "engine/step_plan.h"

namespace velmor {

// The name of a step's variable without its H_ prefix, e.g.
// "INSTALL_DB_SERVICE" for kInstallDbService.
const char* StepVariableName(TStepId id);

// TEXT as one single-quoted sh word; shlex reads it back the same.
std::string ShellQuoted(const std::string& text);

// The whole file: H_<name>='header' for every step of the four runs that
// writes a header, in the order the runs meet them, then
// NEW_INSTALL_HEADER_COUNT, how many headers a new installation with every
// option writes.
std::string StepHeaderFile();

}  // namespace velmor
