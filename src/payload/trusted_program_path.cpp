// The path of a helper program judged from the drive's root down: an
// elevated installer that starts a program which a standard user could
// replace runs that user's code with its own rights.
#include "payload/trusted_program_path.h"

#include "platform/trusted_walk.h"

namespace velmor {

std::string ChangeablePartOf(Platform& platform, const std::string& program) {
  TrustedWalk walk;
  walk.from_root = true;
  // Only the folder that holds the program must let nobody add to it.
  walk.others_may_add_above = true;
  walk.path_itself = true;
  walk.this_account_trusted = false;
  return FirstUntrustedPart(platform, program, walk).part;
}

}  // namespace velmor
