// The probe's start-up report on POSIX: one line "fd=N>TARGET" for each
// open descriptor (the listing's own descriptor included).
#include <unistd.h>

#include <filesystem>

#include "probe_startup.h"

std::string StartupReport() {
  std::string report;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    std::string target = std::filesystem::read_symlink(entry.path(), link_ec).string();
    report += "fd=" + entry.path().filename().string() + ">" + target + "\n";
  }
  return report;
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

void BinaryStandardOutput() {}
