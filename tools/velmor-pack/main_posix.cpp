// velmor-pack on Linux: command-line paths are host paths, handed to the
// platform as the Windows paths the POSIX layer shows them under. Drive Z:
// stands for the host's root unless VELMOR_DRIVES names it, as under Wine.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "pack.h"
#include "platform/posix_paths.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  velmor::PosixSettings settings = velmor::SettingsFromEnvironment();
  settings.drives.emplace('Z', "");
  velmor::PosixPlatform platform(settings);
  auto to_platform = [&](const std::string& host) {
    return velmor::HostToWin(settings.drives,
                             std::filesystem::absolute(host).lexically_normal().string());
  };
  return velmor::pack::RunPack(platform, args, to_platform, std::cout, std::cerr, isatty(2) == 1);
}
