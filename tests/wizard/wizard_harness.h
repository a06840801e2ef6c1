// A wizard window on the headless back end and the fake platform, with a
// scripted payload extraction, and a few steps a user takes.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/uSetupEngine.h"
#include "fake_platform.h"
#include "uninstall_entry_fixture.h"
#include "wizard/uMain.h"
#include "wizard/ui/headless_backend.h"

namespace velmor {

// What the extraction does: return a folder, return nothing, or throw. While
// held it waits (on the extraction thread) until released.
struct PayloadScript {
  std::mutex mu;
  std::condition_variable cv;
  bool hold = false;
  bool started = false;
  std::string dir = "C:\\Users\\kasa\\AppData\\Local\\Temp\\VelmorPaySetup_20261214103000";
  std::string error;
  std::string signature_note;  // what the signature check found
  std::string version;         // the version the payload carries
  // Paths the uninstaller program was written to.
  std::vector<std::string> uninstallers;
  std::function<void()> on_extract;
  // Calls of RemoveLeftoverFolders, and how many had come before the
  // extraction began.
  int sweeps = 0;
  int sweeps_before_extraction = -1;

  void Release() {
    std::lock_guard<std::mutex> l(mu);
    hold = false;
    cv.notify_all();
  }
  void WaitStarted() {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [this] { return started; });
  }
};

class ScriptedPayload : public IPayloadSource {
 public:
  explicit ScriptedPayload(std::shared_ptr<PayloadScript> s) : s_(std::move(s)) {}
  std::string ExtractToTemp() override {
    std::unique_lock<std::mutex> l(s_->mu);
    s_->started = true;
    s_->sweeps_before_extraction = s_->sweeps;
    s_->cv.notify_all();
    s_->cv.wait(l, [this] { return !s_->hold; });
    if (s_->on_extract) s_->on_extract();
    if (!s_->error.empty()) throw SetupError(s_->error);
    return s_->dir;
  }
  std::string SignatureNote() override { return s_->signature_note; }
  std::string PayloadVersion() override { return s_->version; }
  // Writes a stand-in of the program, as the extractor cuts it from the
  // installer.
  bool WriteUninstaller(const std::string& path) override;
  void RemoveLeftoverFolders() override {
    std::lock_guard<std::mutex> l(s_->mu);
    ++s_->sweeps;
  }

 private:
  std::shared_ptr<PayloadScript> s_;
};

// Set by WizardHarness::Create: the platform the scripted payload writes to.
inline FakePlatform* scripted_payload_platform = nullptr;

inline bool ScriptedPayload::WriteUninstaller(const std::string& path) {
  {
    std::lock_guard<std::mutex> l(s_->mu);
    s_->uninstallers.push_back(path);
  }
  scripted_payload_platform->AddFile(path, "uninstaller program");
  return true;
}

struct WizardHarness {
  FakePlatform fake;
  ui::HeadlessBackend ui;
  std::shared_ptr<PayloadScript> payload = std::make_shared<PayloadScript>();
  std::unique_ptr<TfrmSetup> form;
  // The command line's arguments (the switches).
  std::string args;

  // Creates the window as if the installer had the given file name.
  TfrmSetup& Create(const std::string& exe_name = "VelmorPaySetup.exe") {
    fake.exe_path = "C:\\Users\\kasa\\Downloads\\" + exe_name;
    scripted_payload_platform = &fake;
    auto script = payload;
    form = std::make_unique<TfrmSetup>(
        fake, ui, [script] { return std::make_unique<ScriptedPayload>(script); },
        ParseSwitches(args));
    return *form;
  }

  // Puts the extracted tree into the fake file system.
  void AddExtracted(const std::string& relative, const std::string& content = "x") {
    fake.AddFile(payload->dir + "\\" + relative, content);
  }

  // An installation on C: with the application, and an extracted update
  // tree with a new app.asar and VelmorPay.exe.
  void PrepareUpdate() {
    fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
    fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "old");
    fake.AddFile("C:\\VelmorPay\\VelmorPay.exe", "exe");
    AddExtracted("resources\\app.asar", std::string(4096, 'n'));
    AddExtracted("VelmorPay.exe", "new exe");
  }

  // The update fixture, with the update question to be answered Yes.
  void PrepareConfirmedUpdate() {
    PrepareUpdate();
    ui.answers = {ui::TMsgResult::kYes};
  }

  void ToSettings() { form->btnNext->Click(); }
  // From the welcome page through "Kur!"/"Güncelle!".
  void StartRun() {
    ToSettings();
    form->btnNext->Click();
  }
  // Runs queued work until the run has ended (or the window closed).
  bool WaitRunEnd() {
    return ui.RunPostedUntil([this] { return !form->IsInstalling() || form->Closed(); });
  }
  std::vector<std::string> Log() const { return form->memoLog->Lines(); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (auto& b : ui.boxes) out.push_back(b.text);
    return out;
  }
};

}  // namespace velmor
