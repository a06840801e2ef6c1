// A harness that runs an engine on the fake platform and collects what it
// reports: log lines, progress points and the one outcome.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/uSetupEngine.h"
#include "fake_platform.h"
#include "uninstall_entry_fixture.h"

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

// PARTS one after the other, as one list of lines.
inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const std::vector<std::string>& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// What a phase that stops everything runs, with its time-outs: the sync
// service, its server, the application's programs, and the server once
// more, should the service have started it again meanwhile.
inline const std::vector<std::string> kStopAllCommands = {
    "net stop VelmorService @10000",     "taskkill /F /IM VelmorServer.exe @5000",
    "taskkill /F /IM VelmorPay.exe @3000", "taskkill /F /IM Baskio.exe @3000",
    "taskkill /F /IM electron.exe @3000",  "taskkill /F /IM node.exe @3000",
    "taskkill /F /IM VelmorServer.exe @3000",
};

// The log lines of COMMANDS ("command @time-out"): "  > command" each.
inline std::vector<std::string> CommandLogLines(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const std::string& command : commands) {
    out.push_back("  > " + command.substr(0, command.rfind(" @")));
  }
  return out;
}

// The log lines of stopping everything.
inline std::vector<std::string> StopAllLines() { return CommandLogLines(kStopAllCommands); }

// The log lines of the stop before a roll-back: the same commands but the
// server's second kill.
inline std::vector<std::string> RollbackStopLines() {
  std::vector<std::string> lines = StopAllLines();
  lines.pop_back();
  return lines;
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

// The header line a step opens with, as the run driver writes it.
inline std::string Header(TStepId id) { return StepHeaderLine(id); }

// Reaches the engine's private steps and fields for tests of single steps;
// a step runs as the run driver runs it, its header first.
class EngineTestPeer {
 public:
  explicit EngineTestPeer(TSetupEngine& e) : e_(e) {}
  // Set once the engine's destructor has begun.
  bool Destroying() const { return e_.FDestroying.load(); }
  void StepSyncService() { e_.RunStepWithHeader(TStepId::kSyncService); }
  void StepStopProcesses() { e_.RunStepWithHeader(TStepId::kStopProcesses); }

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

  // A new installation into D:\VelmorPay from an extracted payload with the
  // programs, the database tools, the sync server and the schema script,
  // with the all-users desktop there for the shortcuts.
  void PrepareNewInstall() {
    const std::string src = "C:\\Temp\\VelmorPaySetup_20261214103000";
    engine.SetInstallDir("D:\\VelmorPay");
    engine.SetSourceDir(src);
    for (const char* rel : {"VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe",
                            "resources\\app.asar", "mariadb\\bin\\mariadb-install-db.exe",
                            "mariadb\\bin\\mariadbd.exe", "mariadb\\bin\\mariadb.exe",
                            "scripts\\init-database.sql", "VelmorServis\\VelmorServer.exe"}) {
      fake.AddFile(src + "\\" + rel, "x");
    }
    fake.shell_folders[ShellFolder::kCommonDesktop] = "C:\\Users\\Public\\Desktop";
    fake.AddDir("C:\\Users\\Public\\Desktop");
    engine.DetectExistingInstall();
  }

  // An installation in D:\VelmorPay made by an earlier installer (no access
  // lists of its own), with data, logs, reports and the database's settings,
  // updated by the full update from C:\Temp\src.
  void PrepareFullUpdate() {
    fake.exe_path = "C:\\Downloads\\VelmorPayUpdate-3.3.0.exe";
    for (const char* rel : {"VelmorPay.exe", "resources\\app.asar", "Data\\zuvevuvi\\urun.ibd",
                            "mariadb\\logs\\err.log", "Rapor\\gun.txt", "db-config.json",
                            "mariadb\\bin\\mariadbd.exe", "mariadb\\share\\errmsg.sys",
                            "mariadb\\my.ini"}) {
      fake.AddFile(std::string("D:\\VelmorPay\\") + rel, "old");
    }
    fake.AddFile("C:\\Temp\\src\\VelmorPay.exe", "new");
    engine.SetInstallDir("D:\\VelmorPay");
    engine.SetSourceDir("C:\\Temp\\src");
    engine.SetOption(TOptionId::kDesktopShortcut, false);
    engine.DetectExistingInstall();
    ASSERT_EQ(engine.Mode(), TRunMode::kFullUpdate);
  }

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
  // The lines of one step: its header and what follows it up to the next
  // step's header (every header begins with "[", no line within a step
  // does).
  std::vector<std::string> StepLines(TStepId id) { return Section(Header(id), "["); }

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
