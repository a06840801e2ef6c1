#include "engine/app_processes.h"

#include "engine/commands.h"
#include "engine/product_names.h"

namespace velmor {

void EndAppProcesses(TCommandRunner& runner) {
  for (const char* image : kAppImages) runner.RunCmd(commands::TaskKill(image), 3000);
}

}  // namespace velmor
