// velmor-setup-cli: runs the setup engine without the wizard. Log lines go to
// standard output, progress and the outcome to standard error; Ctrl+C
// cancels the run the way closing the wizard does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli_options.h"
#include "engine/uSetupEngine.h"

namespace {

// Set by the signal handler and polled by RunEngine; it is never cleared, so one Ctrl+C holds for
// the rest of the run.
std::atomic<bool> g_interrupted{false};

// Only stores a flag, because locking a mutex or notifying a condition variable is not allowed in
// a signal handler.
void OnInterrupt(int) { g_interrupted.store(true); }

// mu guards done and success; success means nothing until done is true.
struct Outcome {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool success = false;
};

// Applies the options, binds the three events to the console and runs.
int RunEngine(const velmor::CliOptions& opt) {
  velmor::TSetupEngine engine(velmor::SystemPlatform());
  Outcome outcome;
  engine.SetOnLog([](const std::string& msg) {
    std::fwrite(msg.data(), 1, msg.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  engine.SetOnProgress([](int percent, const std::string& step) {
    std::fprintf(stderr, "progress %d %s\n", percent, step.c_str());
  });
  engine.SetOnFinished([&outcome](bool success, const std::string& error) {
    if (success) std::fprintf(stderr, "finished 1\n");
    else std::fprintf(stderr, "finished 0 %s\n", error.c_str());
    std::lock_guard<std::mutex> lock(outcome.mu);
    outcome.done = true;
    outcome.success = success;
    outcome.cv.notify_all();
  });

  engine.SetInstallDir(opt.install_dir);
  engine.DetectExistingInstall();
  engine.SetSourceDir(opt.source_dir);
  engine.SetOptions(opt.options);
  if (opt.password) engine.SetDbRootPassword(*opt.password);
  if (opt.password_file) engine.SetDbPasswordFile(*opt.password_file);
  engine.SetAllowDowngrade(opt.allow_downgrade);
  engine.Execute();

  std::unique_lock<std::mutex> lock(outcome.mu);
  while (!outcome.cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return outcome.done; })) {
    if (g_interrupted.load()) engine.Cancel();
  }
  return outcome.success ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<velmor::CliOptions> opt = velmor::ParseCliOptions(args);
  if (!opt) {
    std::fputs(velmor::CliUsage().c_str(), stderr);
    return 2;
  }
  std::signal(SIGINT, OnInterrupt);
  return RunEngine(*opt);
}
