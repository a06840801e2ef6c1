// A harness that runs an engine on the fake platform and collects what it
// reports: log lines, progress points and the one outcome.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/uSetupEngine.h"
#include "fake_platform.h"

namespace velmor {

// Whether LINES holds LINE exactly.
inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// TEXT with its ASCII letters in lower case, as the installer compares names.
inline std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The message of the SetupError a step raises, or "(no failure)" when it
// ends without one.
inline std::string StepFailure(const std::function<void()>& step) {
  try {
    step();
  } catch (const SetupError& e) {
    return e.what();
  }
  return "(no failure)";
}

// Reaches the engine's private steps and fields for tests of single steps.
class EngineTestPeer {
 public:
  explicit EngineTestPeer(TSetupEngine& e) : e_(e) {}
  void SetMode(bool is_update, bool is_full) {
    e_.FIsUpdate = is_update;
    e_.FIsFullUpdate = is_full;
  }
  void RunInstall() { e_.RunInstall(); }
  void StepCopyFiles() { e_.StepCopyFiles(); }
  void CopyDirTree(const std::string& s, const std::string& d) { e_.CopyDirTree(s, d); }
  void StepCreateFolders() { e_.StepCreateFolders(); }
  void StepSyncService() { e_.StepSyncService(); }
  void StepStopProcesses() { e_.StepStopProcesses(); }
  void StepShortcuts() { e_.StepShortcuts(); }
  void StepUninstallEntry() { e_.StepUninstallEntry(); }
  void CreateShortcut(const std::string& t, const std::string& l, const std::string& d) {
    e_.CreateShortcut(t, l, d);
  }

 private:
  TSetupEngine& e_;
};

struct EngineHarness {
  FakePlatform fake;
  std::unique_ptr<TSetupEngine> owned = std::make_unique<TSetupEngine>(fake);
  TSetupEngine& engine = *owned;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;
  std::vector<std::pair<int, std::string>> progress;
  int finished_count = 0;
  bool success = false;
  std::string error;

  EngineHarness() {
    engine.SetOnLog([this](const std::string& m) {
      std::lock_guard<std::mutex> l(mu);
      lines.push_back(m);
    });
    engine.SetOnProgress([this](int p, const std::string& s) {
      std::lock_guard<std::mutex> l(mu);
      progress.emplace_back(p, s);
    });
    engine.SetOnFinished([this](bool ok, const std::string& e) {
      std::lock_guard<std::mutex> l(mu);
      ++finished_count;
      success = ok;
      error = e;
      cv.notify_all();
    });
  }

  EngineTestPeer peer() { return EngineTestPeer(engine); }

  // Runs Execute and waits for the outcome.
  void Run() {
    engine.Execute();
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [this] { return finished_count > 0; });
  }

  std::vector<int> Points() {
    std::lock_guard<std::mutex> l(mu);
    std::vector<int> out;
    for (auto& p : progress) out.push_back(p.first);
    return out;
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> l(mu);
    return lines;
  }

  // The log lines from the first one equal to `from` up to (excluding) the
  // first one after it that starts with `until` (or the end).
  std::vector<std::string> Section(const std::string& from, const std::string& until = "\x01") {
    std::vector<std::string> all = Lines();
    std::vector<std::string> out;
    bool in = false;
    for (auto& line : all) {
      if (!in && line == from) in = true;
      else if (in && line.rfind(until, 0) == 0) break;
      if (in) out.push_back(line);
    }
    return out;
  }
};

}  // namespace velmor
