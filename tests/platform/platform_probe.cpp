// A small program that the platform tests start. It carries out its
// arguments as a list of actions, in order:
//   exit N          ends with exit code N
//   sleep MS        pauses
//   touch FILE      creates FILE (relative names land in the current folder)
//   print TEXT      writes TEXT to standard output and to standard error
//   spew N          writes N bytes (SpewByte) to standard output
//   pid FILE        writes its process id to FILE
//   signal          ends itself by the signal SIGTERM
//   report FILE     writes how it was started to FILE (see WriteReport)
// The report holds every argument, so "report" must come last. Without
// arguments it creates probe_started.txt in its current folder.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "probe_startup.h"

namespace {

// One line per item: "cwd=...", "arg=..." for each argument after "report
// FILE", "cmdline=..." (VELMOR_CMDLINE) and the lines of StartupReport().
void WriteReport(const char* file, int first_arg, int argc, char** argv) {
  std::string report = "cwd=" + std::filesystem::current_path().string() + "\n";
  for (int i = first_arg; i < argc; ++i) report += std::string("arg=") + argv[i] + "\n";
  const char* cmdline = std::getenv("VELMOR_CMDLINE");
  report += std::string("cmdline=") + (cmdline ? cmdline : "") + "\n";
  report += StartupReport();
  std::ofstream(file, std::ios::binary) << report;
}

// Writes the first n bytes of the spew pattern in blocks, each sent on at
// once, so that a reader gets them while the probe runs.
void Spew(unsigned long long n) {
  char block[65536];
  for (unsigned long long done = 0; done < n;) {
    size_t len = static_cast<size_t>(std::min<unsigned long long>(sizeof block, n - done));
    for (size_t i = 0; i < len; ++i) block[i] = SpewByte(done + i);
    if (std::fwrite(block, 1, len, stdout) != len || std::fflush(stdout) != 0) std::exit(3);
    done += len;
  }
}

}  // namespace

int main(int argc, char** argv) {
  BinaryStandardOutput();
  if (argc == 1) std::ofstream("probe_started.txt") << "started\n";
  for (int i = 1; i < argc; ++i) {
    std::string action = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (action == "exit") return static_cast<int>(std::strtoul(value, nullptr, 10));
    if (action == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value)));
    } else if (action == "touch") {
      std::ofstream(value) << "touched\n";
    } else if (action == "print") {
      std::fprintf(stdout, "%s\n", value);
      std::fprintf(stderr, "%s\n", value);
    } else if (action == "spew") {
      Spew(std::strtoull(value, nullptr, 10));
    } else if (action == "pid") {
      std::ofstream(value) << ProcessId() << "\n";
    } else if (action == "signal") {
      std::raise(SIGTERM);
    } else if (action == "report") {
      WriteReport(value, i + 2, argc, argv);
      return 0;
    }
    if (action != "signal") ++i;
  }
  return 0;
}
