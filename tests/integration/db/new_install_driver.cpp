// velmor-db-new-install: runs the steps of a new installation over a folder
// that may already hold one. velmor-setup-cli would detect the existing
// database and run a file update instead; this driver keeps the engine in
// its new-installation mode, which is what a repeated installation over an
// interrupted or copied-back installation does. Output as velmor-setup-cli:
// log lines on stdout, "finished 1" or "finished 0 msg" on stderr.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/uSetupEngine.h"

namespace {

struct Outcome {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool success = false;
};

// Binds the log and the outcome to the console.
void BindEvents(velmor::TSetupEngine& engine, Outcome& outcome) {
  engine.SetOnLog([](const std::string& msg) {
    std::fwrite(msg.data(), 1, msg.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  engine.SetOnFinished([&outcome](bool success, const std::string& error) {
    if (success) std::fprintf(stderr, "finished 1\n");
    else std::fprintf(stderr, "finished 0 %s\n", error.c_str());
    std::lock_guard<std::mutex> lock(outcome.mu);
    outcome.done = true;
    outcome.success = success;
    outcome.cv.notify_all();
  });
}

}  // namespace

// Arguments: INSTALL_DIR SOURCE_DIR PASSWORD. Sync service and shortcuts off.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: velmor-db-new-install INSTALL_DIR SOURCE_DIR PASSWORD\n", stderr);
    return 2;
  }
  velmor::TSetupEngine engine(velmor::SystemPlatform());
  Outcome outcome;
  BindEvents(engine, outcome);
  engine.SetInstallDir(argv[1]);
  engine.SetSourceDir(argv[2]);
  engine.SetDbRootPassword(argv[3]);
  engine.SetOption(velmor::TOptionId::kVelmorSync, false);
  engine.SetOption(velmor::TOptionId::kDesktopShortcut, false);
  engine.Execute();
  std::unique_lock<std::mutex> lock(outcome.mu);
  outcome.cv.wait(lock, [&] { return outcome.done; });
  return outcome.success ? 0 : 1;
}
