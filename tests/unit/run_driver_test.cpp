// The engine object and the run driver on the fake
// platform: exact log lines, command lines, time-outs, pauses, progress
// points, cancellation and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

// The tests use TSetupEngine directly for questions of state, and through EngineHarness for whole
// runs. A run is prepared by setting folders and planting files, then calling
// DetectExistingInstall, which picks the mode from the program's name and the folder. After that
// the run's log lines, progress points and error are compared with exact values, along with the
// commands the fake recorded. Hooks on the fake's pauses, copies and commands let a test cancel or
// hold a run at a chosen moment.
const char kRule[] = "========================================";

// A file update with a source app.asar and no unpacked folder.
void PrepareFileUpdate(EngineHarness& h) {
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\src");
  // One byte short of 3 KB, which shows how the log rounds: 3071 / 1024 is 2.99 and is reported as
  // 2 KB, cut off rather than rounded up.
  h.fake.AddFile("C:\\Temp\\src\\resources\\app.asar", std::string(3071, 'a'));
  h.fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
  // Has to come last, because the mode depends on the folder set and the files planted above.
  h.engine.DetectExistingInstall();
}

TEST(EngineObject, StartsIdleWithAllOptionsAndTheDefaultPassword) {
  FakePlatform fake;
  TSetupEngine engine(fake);
  for (const TOptionRow& row : OptionTable()) EXPECT_TRUE(engine.Options().Get(row.id));
  EXPECT_EQ(engine.Mode(), TRunMode::kNewInstall);
  EXPECT_EQ(engine.DbRootPassword(), "hguqjz639");
  EXPECT_EQ(engine.InstallDir(), "");
  // Without an installation folder the derived paths start with a backslash.
  EXPECT_EQ(engine.DataDir(), "\\Data");
  EXPECT_EQ(engine.MariaDir(), "\\mariadb");
  engine.SetInstallDir("D:\\VelmorPay");
  EXPECT_EQ(engine.MariaBin("mariadb.exe"), "D:\\VelmorPay\\mariadb\\bin\\mariadb.exe");
}

TEST(EngineObject, DetectsTheModeFromTheFileNameThenTheFolder) {
  // In the folder: nothing, the database's data alone (the application was
  // removed, the data kept), or the application with its data.
  enum Held { kNothing, kDataOnly, kInstalled };
  using M = TRunMode;
  struct Case {
    const char* exe;
    Held held;
    TRunMode mode;
    bool kept_data;
  } cases[] = {
      {"VelmorPayDosyaUpdate-3.2.1.exe", kNothing, M::kFileUpdate, false},
      {"VelmorPayDosyaUpdate-3.2.1.exe", kInstalled, M::kFileUpdate, false},
      {"VelmorPayUpdate-3.2.1.exe", kNothing, M::kFullUpdate, false},
      {"VelmorPayUpdate.exe", kInstalled, M::kFullUpdate, false},
      {"velmorpay-update.exe", kNothing, M::kNewInstall, false},  // lower case does not count
      {"velmorpay-update.exe", kInstalled, M::kFileUpdate, false},
      {"VelmorPaySetup.exe", kNothing, M::kNewInstall, false},
      {"VelmorPaySetup.exe", kInstalled, M::kFileUpdate, false},
      {"VelmorPaySetup.exe", kDataOnly, M::kNewInstall, true},
      {"Uninstall VelmorPay.exe", kInstalled, M::kUninstall, false},
      {"Uninstall VelmorPay.exe", kNothing, M::kUninstall, false},
      {"UninstallVelmorPayUpdate.exe", kInstalled, M::kUninstall, false},
      {"VelmorPay Uninstall.exe", kInstalled, M::kFileUpdate, false},  // only as its start
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.exe_path = std::string("C:\\Downloads\\") + c.exe;
    if (c.held != kNothing) fake.AddDir("D:\\VelmorPay\\Data\\zuvevuvi");
    if (c.held == kInstalled) fake.AddFile("D:\\VelmorPay\\resources\\app.asar");
    TSetupEngine engine(fake);
    engine.SetInstallDir("D:\\VelmorPay");
    engine.DetectExistingInstall();
    EXPECT_EQ(engine.Mode(), c.mode) << c.exe << " " << c.held;
    EXPECT_EQ(engine.FoundKeptData(), c.kept_data) << c.exe << " " << c.held;
  }
  // The /UNINSTALL switch turns any edition into the removal.
  FakePlatform fake;
  fake.exe_path = "C:\\Downloads\\VelmorPayUpdate-3.2.1.exe";
  TSetupEngine engine(fake);
  engine.AskUninstall();
  engine.DetectExistingInstall();
  EXPECT_EQ(engine.Mode(), TRunMode::kUninstall);
}

TEST(RunDriver, FileUpdateRunsItsSequenceExactly) {
  EngineHarness h;
  PrepareFileUpdate(h);
  ASSERT_EQ(h.engine.Mode(), TRunMode::kFileUpdate);
  h.Run();
  EXPECT_TRUE(h.success);
  EXPECT_EQ(h.error, "");
  EXPECT_EQ(h.finished_count, 1);
  EXPECT_EQ(h.Lines(),
            (Lines{kRule, "VelmorPay Kurulum", "Hedef: C:\\VelmorPay",
                   "Mod: DOSYA GÜNCELLEME (sadece app.asar)", kRule, "",
                   "[DOSYA GÜNCELLEME] Sadece VelmorPay kapatılıyor (servisler dokunulmuyor)...",
                   "  > taskkill /F /IM VelmorPay.exe", "  > taskkill /F /IM Baskio.exe",
                   "  > taskkill /F /IM electron.exe", "  > taskkill /F /IM node.exe", "  OK",
                   Header(TStepId::kCopyFiles), "  Kaynak: C:\\Temp\\src",
                   "  [GUNCELLEME] app.asar kopyalaniyor...", "  Yeni app.asar kopyalandı",
                   "  app.asar doğrulandı (2 KB)", "  app.asar.unpacked kaynakta yok - atlanıyor",
                   "  OK", "", kRule, "DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI", kRule}));
  EXPECT_EQ(h.Points(), (std::vector<int>{5, 30, 100}));
  EXPECT_EQ(h.progress.back().second, "Güncelleme tamamlandı!");
  EXPECT_EQ(h.fake.CommandsWithTimeouts(),
            (Lines{"taskkill /F /IM VelmorPay.exe @3000",
                   "taskkill /F /IM Baskio.exe @3000",
                   "taskkill /F /IM electron.exe @3000",
                   "taskkill /F /IM node.exe @3000"}));
  // The killed programs are gone at once: no pause before the copy, but
  // each was looked for.
  EXPECT_TRUE(h.fake.Sleeps().empty());
  for (const char* image : {"VelmorPay.exe", "Baskio.exe", "electron.exe", "node.exe"}) {
    EXPECT_EQ(h.fake.process_queries[image], 1) << image;
  }
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar").size(), 3071u);
}

void PrepareFullUpdate(EngineHarness& h, bool with_server) {
  h.fake.exe_path = "C:\\Downloads\\VelmorPayUpdate-3.2.1.exe";
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\src\\");
  h.fake.AddFile("C:\\Temp\\src\\VelmorPay.exe", "new");
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe", "old");
  if (with_server) h.fake.AddFile("C:\\VelmorPay\\VelmorServis\\VelmorServer.exe", "srv");
  h.engine.SetOption(TOptionId::kDesktopShortcut, false);
  h.engine.SetOption(TOptionId::kVelmorSync, false);
  h.engine.DetectExistingInstall();
}

TEST(RunDriver, FullUpdateRestartsTheSyncServiceWhateverTheSyncOption) {
  EngineHarness h;
  PrepareFullUpdate(h, true);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  Lines expected = kStopAllCommands;
  expected.push_back("sc delete VelmorService @10000");
  expected.push_back("\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /install @10000");
  expected.push_back("net start VelmorService @10000");
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), expected);
  Lines journal = h.fake.Journal();
  EXPECT_NE(std::find(journal.begin(), journal.end(),
                      "run \"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /install | "
                      "C:\\VelmorPay\\VelmorServis"),
            journal.end());
}

TEST(RunDriver, FullUpdateLogAndPauses) {
  EngineHarness h;
  PrepareFullUpdate(h, true);
  h.Run();
  Lines lines = h.Lines();
  EXPECT_EQ(lines[3], "Mod: TAM GÜNCELLEME");
  EXPECT_EQ(h.StepLines(TStepId::kStopForFullUpdate),
            Concat({{"[TAM GÜNCELLEME] Tüm işlemler durduruluyor..."}, StopAllLines(), {"  OK"}}));
  EXPECT_EQ(h.Section(Header(TStepId::kCopyFiles), "[TAM"),
            (Lines{Header(TStepId::kCopyFiles), "  Kaynak: C:\\Temp\\src\\",
                   "  [TAM GÜNCELLEME] Tüm dosyalar kopyalanıyor...",
                   "  Korunan: Data, mariadb, Rapor, VelmorServis, db-config.json", "  OK"}));
  EXPECT_EQ(h.Section("[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor..."),
            (Lines{"[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...",
                   "  > sc delete VelmorService", "  > VelmorServer.exe /install",
                   "  > net start VelmorService", "  OK", "", kRule,
                   "TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI", kRule}));
  // The service stops, the programs go, the service is deleted, registered
  // and runs, each at once: no pause in the whole update.
  EXPECT_TRUE(h.fake.Sleeps().empty());
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 10, 70, 100}));
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\VelmorPay.exe"), "new");
}

TEST(RunDriver, FullUpdateWithoutTheSyncProgramSkipsTheRestartSilently) {
  EngineHarness h;
  PrepareFullUpdate(h, false);
  h.Run();
  ASSERT_TRUE(h.success);
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), kStopAllCommands);
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 10, 100}));
  for (const auto& line : h.Lines()) EXPECT_EQ(line.find("VelmorSync"), std::string::npos);
}

TEST(RunDriver, AFailingStepEndsTheRunWithItsMessageAndNoClosingBanner) {
  EngineHarness h;
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\src");  // holds no app.asar
  h.fake.AddDir("C:\\Temp\\src");
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
  // The name asks for a file update, whose copy step needs the app.asar that the source lacks.
  h.fake.exe_path = "C:\\VelmorPayDosyaUpdate.exe";
  h.engine.DetectExistingInstall();
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "Kaynak app.asar bulunamadı: C:\\Temp\\src\\resources\\app.asar");
  Lines lines = h.Lines();
  // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
  // unsigned number.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "!!! HATA: " + h.error);
  // The run got as far as the copy at 30 and failed inside it, so 100 is not reported.
  EXPECT_EQ(h.Points(), (std::vector<int>{5, 30}));
  EXPECT_EQ(h.finished_count, 1);
}

TEST(RunDriver, CancellationIsSeenAtTheChecksOnly) {
  // Cancel during the stop phase (while it waits for the application to
  // go): the check right after it ends the run before any copy.
  EngineHarness h;
  PrepareFileUpdate(h);
  // The answers to successive looks: running at the first, gone at the second. That makes the run
  // pause once, and the pause is where the hook below cancels it.
  h.fake.processes_running["VelmorPay.exe"] = {true, false};
  h.fake.on_sleep = [&](uint32_t) { h.engine.Cancel(); };
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "Kullanıcı tarafından iptal edildi");
  EXPECT_EQ(h.Lines().back(), "!!! HATA: Kullanıcı tarafından iptal edildi");
  EXPECT_EQ(h.Points(), (std::vector<int>{5}));
  EXPECT_FALSE(h.fake.FileExists("C:\\VelmorPay\\resources\\app.asar"));
}

TEST(RunDriver, CancelDuringTheCopyStopsAtTheCheckAfterIt) {
  EngineHarness h;
  PrepareFullUpdate(h, true);
  h.fake.on_copy = [&](const std::string&, const std::string&) {
    h.engine.Cancel();
    return 0u;
  };
  h.Run();
  EXPECT_EQ(h.error, "Kullanıcı tarafından iptal edildi");
  // The step finished, then the update was rolled back (the processes
  // stopped again first) and the sync service it had stopped started again.
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\VelmorPay.exe"), "old");
  EXPECT_EQ(h.Section("[GERİ ALMA] Güncelleme geri alınıyor..."),
            Concat({{"[GERİ ALMA] Güncelleme geri alınıyor...",
                     "  Geri almadan önce işlemler durduruluyor..."},
                    RollbackStopLines(),
                    {"  1 dosya/klasör geri yüklendi, 0 yeni dosya/klasör silindi",
                     "  Servis başlatılıyor: VelmorService", "  OK - önceki sürüm geri yüklendi",
                     "", "!!! HATA: Kullanıcı tarafından iptal edildi"}}));
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 10}));
}

TEST(RunDriver, CancelBeforeExecuteIsForgotten) {
  EngineHarness h;
  PrepareFileUpdate(h);
  // A request to cancel counts only for a run already started; Execute begins with a clean state,
  // so an earlier one cannot end the next run.
  h.engine.Cancel();
  h.Run();
  EXPECT_TRUE(h.success);
}

TEST(RunDriver, CancelAfterTheLastCheckDoesNotStopAFullUpdate) {
  EngineHarness h;
  PrepareFullUpdate(h, true);
  // The restart phase begins after the last check.
  h.fake.on_run = [&](const std::string& cmd, const std::string&) {
    // The deletion of the service is the first command of the restart. From there on the update is
    // carried to its end, so the service is not left stopped and unregistered.
    if (cmd.find("sc delete VelmorService") != std::string::npos) h.engine.Cancel();
    return FakeOutcome{};
  };
  h.Run();
  EXPECT_TRUE(h.success);
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 10, 70, 100}));
}

TEST(RunDriver, AnUnsafePasswordEndsTheRunBeforeAnythingHappens) {
  for (const char* pw : {"", "a b", "x'y", "q\"", "back\\slash", "semi;colon", "şifre"}) {
    EngineHarness h;
    PrepareFileUpdate(h);
    h.engine.SetDbRootPassword(pw);
    h.Run();
    EXPECT_FALSE(h.success) << pw;
    // Not even the opening banner is logged: the password is checked before the first line, so a
    // blank line and the error are the whole log.
    EXPECT_EQ(h.Lines(), (Lines{"", "!!! HATA: " + h.error})) << pw;
    EXPECT_TRUE(h.fake.Journal().empty()) << pw;
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\resources")) << pw;
  }
  // The second password holds every sign that is allowed besides letters and digits.
  for (const char* pw : {"hguqjz639", "A-z_0.9@#%+=!?*,:~"}) {
    EXPECT_TRUE(TSetupEngine::IsSafePassword(pw)) << pw;
  }
}

TEST(RunDriver, DestroyDuringARunReportsNothingMoreAndWaitsForTheThread) {
  auto h = std::make_unique<EngineHarness>();
  PrepareFileUpdate(*h);
  h->fake.processes_running["VelmorPay.exe"] = {true, false};  // one pause
  // The pause lasts until the destructor has begun, so that the run is
  // under way all the while the destructor waits.
  std::atomic<bool> in_pause{false}, left_pause{false};
  EngineTestPeer peer = h->peer();
  h->fake.on_sleep = [&](uint32_t) {
    in_pause = true;
    while (!peer.Destroying()) std::this_thread::yield();
    left_pause = true;
  };
  h->engine.Execute();
  while (!in_pause) std::this_thread::yield();
  size_t lines_before = h->Lines().size();
  h->owned.reset();  // returns only once the worker thread has ended
  EXPECT_TRUE(left_pause);
  EXPECT_EQ(h->Lines().size(), lines_before);
  EXPECT_EQ(h->finished_count, 0);
}

// An engine that never ran ends without a word: no log line, no outcome,
// nothing started or paused on the platform.
TEST(RunDriver, DestroyingAnIdleEngineReportsNothingAndRunsNothing) {
  auto h = std::make_unique<EngineHarness>();
  PrepareFileUpdate(*h);
  h->owned.reset();
  EXPECT_TRUE(h->Lines().empty());
  EXPECT_TRUE(h->progress.empty());
  EXPECT_EQ(h->finished_count, 0);
  EXPECT_TRUE(h->fake.Journal().empty());
}

}  // namespace
}  // namespace velmor
