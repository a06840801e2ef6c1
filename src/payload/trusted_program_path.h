// Whether a program the elevated installer is to start lies where only
// administrators can change it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor {

// The first part of the program's full path, from the drive's root down to
// the program itself, that someone other than an administrator can change
// (FirstUntrustedPart: a link, a part that is missing, one owned by someone
// else or one that others may change): the program file, the folder that
// holds it (where a library planted beside it would be loaded too) or a
// folder above (which could be renamed and replaced with one of the
// user's). The folders above may let others add new names. Empty when no
// part can be changed so.
std::string ChangeablePartOf(Platform& platform, const std::string& program);

}  // namespace velmor
