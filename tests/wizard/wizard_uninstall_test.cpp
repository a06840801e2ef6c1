// The uninstall edition: the question on the welcome page with the data box,
// the run on the install page and its finish texts, nothing to remove, the
// run without questions, and the removal of the uninstaller's own file.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "wizard/self_removal.h"
#include "wizard_harness.h"

namespace velmor {
namespace {

using ui::TMsgKind;
using ui::TMsgResult;

const char kUninstaller[] = "D:\\VP\\Uninstall VelmorPay.exe";

// An installation in D:\VP whose entry names it; the uninstaller lies in it.
void LayOut(WizardHarness& h) {
  h.fake.drives['D'] = {DriveType::kFixed, 1ull << 30};
  for (const char* rel : {"VelmorPay.exe", "resources\\app.asar", "Uninstall VelmorPay.exe",
                          "Data\\zuvevuvi\\urun.ibd"}) {
    h.fake.AddFile(std::string("D:\\VP\\") + rel, "x");
  }
  h.fake.registry[kUninstallEntryKey] = {{"InstallLocation", "REG_SZ", "D:\\VP"},
                           {"DisplayVersion", "REG_SZ", "3.2.2"}};
  for (const char* service : {"VelmorService", "ZuvevuVI"}) {
    h.fake.service_states[service] = {ServiceState::kNotInstalled};
  }
}

TfrmSetup& CreateInFolder(WizardHarness& h) {
  TfrmSetup& f = h.Create("Uninstall VelmorPay.exe");
  return f;
}

bool JournalHas(WizardHarness& h, const std::string& prefix) {
  auto journal = h.fake.Journal();
  return std::any_of(journal.begin(), journal.end(),
                     [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

TEST(WizardUninstall, AsksOnTheWelcomePageThenRemovesAndKeepsTheData) {
  WizardHarness h;
  LayOut(h);
  h.fake.exe_path = kUninstaller;
  auto script = h.payload;
  h.form = std::make_unique<TfrmSetup>(h.fake, h.ui,
                                       [script] { return std::make_unique<ScriptedPayload>(script); });
  TfrmSetup& f = *h.form;
  EXPECT_TRUE(f.IsUninstallExe());
  EXPECT_EQ(f.Text(), "VelmorPay Kaldırma");
  EXPECT_EQ(f.lblWelcomeTitle->Text(), "VelmorPay Kaldırılsın mı?");
  EXPECT_NE(f.lblWelcomeDesc->Text().find("   D:\\VP\r\n"), std::string::npos);
  EXPECT_TRUE(f.chkRemoveData->Visible());
  EXPECT_FALSE(f.chkRemoveData->Checked());
  EXPECT_EQ(f.btnNext->Text(), "Kaldır");
  EXPECT_EQ(f.lblVersion->Text(), "v3.2.2");
  // "Hayır" leaves everything as it was.
  h.ui.answers = {TMsgResult::kNo};
  f.btnNext->Click();
  EXPECT_EQ(f.CurrentPage(), 0);
  EXPECT_EQ(h.ui.boxes.back().text,
            "VelmorPay D:\\VP klasöründen kaldırılsın mı?\r\n\r\nVeritabanı korunacak: D:\\VP\\Data");
  h.ui.answers = {TMsgResult::kYes};
  f.btnNext->Click();
  EXPECT_EQ(f.CurrentPage(), 2);
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return !f.IsInstalling(); }));
  EXPECT_EQ(f.ExitCode(), kExitSuccess);
  EXPECT_EQ(f.CurrentPage(), 3);
  EXPECT_EQ(f.lblFinishTitle->Text(), "VelmorPay Kaldırıldı!");
  EXPECT_EQ(f.lblFinishDesc->Text(),
            "VelmorPay bilgisayarınızdan kaldırıldı.\r\n\r\nKlasör: D:\\VP\r\n\r\nVeritabanı "
            "korundu: D:\\VP\\Data\r\nVelmorPay yeniden kurulursa bu veriler kullanılır.");
  EXPECT_FALSE(f.chkRunApp->Visible());
  EXPECT_TRUE(h.fake.Exists("D:\\VP\\Data\\zuvevuvi\\urun.ibd"));
  EXPECT_FALSE(h.fake.Exists("D:\\VP\\VelmorPay.exe"));
  EXPECT_EQ(h.fake.registry.count(kUninstallEntryKey), 0u);
  // The uninstaller's own file goes once it has ended: a copy of it is
  // started from a private temporary folder. No mark for the next start:
  // it would delete a later installation's uninstaller.
  const std::string copy =
      "C:\\Users\\kasa\\AppData\\Local\\Temp\\VelmorPaySetup_20261214103000_5eed5eed5eed5eed"
      "\\Uninstall VelmorPay.exe";
  EXPECT_FALSE(JournalHas(h, "run \"" + copy));
  h.form.reset();
  EXPECT_FALSE(JournalHas(h, "delete at reboot"));
  EXPECT_TRUE(JournalHas(h, "run \"" + copy + "\" /VERYSILENT /REMOVEAFTER=\"" +
                                std::string(kUninstaller) + "\""));
  EXPECT_EQ(h.fake.ReadFile(copy), "x");
}

// A removal cannot be cancelled once begun: a Yes to closing lets it go on,
// the window closes when it has ended, and the program ends with the
// removal's own outcome, never with "cancelled".
TEST(WizardUninstall, AYesToClosingDuringTheRemovalEndsWithItsOutcome) {
  struct Case {
    const char* name;
    uint32_t db_stop_error;  // 0: the database server's service is not there
    int exit_code;
  } cases[] = {{"the removal succeeds", 0, kExitSuccess},
               {"the database server does not stop", 5, kExitFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The removal's first pause (VelmorPay.exe does not end at once) waits
    // until the user has answered.
    std::mutex mu;
    std::condition_variable cv;
    bool paused = false, answered = false;
    WizardHarness h;
    LayOut(h);
    if (c.db_stop_error) {
      h.fake.service_states["ZuvevuVI"] = {ServiceState::kRunning};
      h.fake.service_stop_errors["ZuvevuVI"] = c.db_stop_error;
    }
    h.fake.processes_running["VelmorPay.exe"] = {true, false};
    h.fake.on_sleep = [&](uint32_t) {
      std::unique_lock<std::mutex> l(mu);
      paused = true;
      cv.notify_all();
      cv.wait(l, [&] { return answered; });
    };
    TfrmSetup& f = CreateInFolder(h);
    h.ui.answers = {TMsgResult::kYes, TMsgResult::kYes};  // "Kaldır", then closing
    f.btnNext->Click();
    {
      std::unique_lock<std::mutex> l(mu);
      cv.wait(l, [&] { return paused; });
    }
    f.Close();
    EXPECT_FALSE(f.Closed());
    EXPECT_TRUE(f.IsClosing());
    {
      std::lock_guard<std::mutex> l(mu);
      answered = true;
      cv.notify_all();
    }
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
    EXPECT_FALSE(f.IsInstalling());
    EXPECT_EQ(f.ExitCode(), c.exit_code);
    EXPECT_EQ(f.CurrentPage(), 2);  // closed from the install page, no outcome shown
  }
}

// With the data box checked the question says so, and the data goes too.
TEST(WizardUninstall, TheDataBoxDeletesTheDatabaseToo) {
  WizardHarness h;
  LayOut(h);
  TfrmSetup& f = CreateInFolder(h);
  f.chkRemoveData->Click();
  h.ui.answers = {TMsgResult::kYes};
  f.btnNext->Click();
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return !f.IsInstalling(); }));
  EXPECT_EQ(h.ui.boxes.back().text,
            "VelmorPay D:\\VP klasöründen kaldırılsın mı?\r\n\r\nVeritabanı ve tüm satış verileri "
            "de SİLİNECEK!");
  EXPECT_EQ(f.ExitCode(), kExitSuccess);
  EXPECT_FALSE(h.fake.Exists("D:\\VP"));
}

// Fleet tools keep the installer, not the installed folder: /UNINSTALL
// removes what the entry names, without a window or a question.
TEST(WizardUninstall, TheSetupWithUninstallRunsWithoutQuestions) {
  WizardHarness h;
  LayOut(h);
  h.args = "/UNINSTALL /VERYSILENT /SUPPRESSMSGBOXES /REMOVEDATA";
  TfrmSetup& f = h.Create("VelmorPaySetup.exe");
  EXPECT_TRUE(f.IsInstalling());
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
  EXPECT_EQ(f.ExitCode(), kExitSuccess);
  EXPECT_TRUE(h.ui.boxes.empty());
  EXPECT_FALSE(h.fake.Exists("D:\\VP"));
  // The installer lies elsewhere: no copy of it is needed.
  h.form.reset();
  EXPECT_FALSE(JournalHas(h, "delete at reboot"));
}

// An entry whose folder cannot be used is no "nothing to remove": fleet
// tools would take 1605 for a removal done.
TEST(WizardUninstall, AnEntryWithAnUnusableFolderFails) {
  WizardHarness h;
  h.fake.registry[kUninstallEntryKey] = {
      {"InstallLocation", "REG_SZ", "C:\\Program Files (x86)\\VelmorPay"}};
  h.args = "/UNINSTALL /VERYSILENT";
  TfrmSetup& f = h.Create("VelmorPaySetup.exe");
  EXPECT_EQ(f.ExitCode(), kExitFailed);
  EXPECT_EQ(h.fake.registry.count(kUninstallEntryKey), 1u);
  // The entry is read and judged once: one warning in the log file.
  std::string log_path = f.LogFile()->Path();
  h.form.reset();
  std::string log = h.fake.ReadFile(log_path);
  const std::string warning = "Kayıttaki kurulum klasörü kullanılamaz";
  size_t first = log.find(warning);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos);
}

TEST(WizardUninstall, NothingToRemoveEndsWith1605) {
  for (const char* args : {"", "/UNINSTALL /VERYSILENT"}) {
    SCOPED_TRACE(args);
    WizardHarness h;
    h.args = args;
    TfrmSetup& f = h.Create(*args ? "VelmorPaySetup.exe" : "Uninstall VelmorPay.exe");
    EXPECT_EQ(f.ExitCode(), kExitNotInstalled);
    EXPECT_TRUE(h.ui.terminated);
    EXPECT_EQ(h.ui.boxes.size(), *args ? 0u : 1u);
    std::string log_path = f.LogFile()->Path();
    h.form.reset();
    EXPECT_NE(h.fake.ReadFile(log_path).find(
                  "!!! HATA: Kaldırılacak VelmorPay kurulumu bulunamadı. Program Ekle/Kaldır kaydı "
                  "yok; VelmorPay daha önce kaldırılmış olabilir.\r\n"),
              std::string::npos);
  }
}

// The copy of the uninstaller: it waits until the ended uninstaller's file
// can go, deletes it and the folder left empty, and never deletes a file
// that is not an uninstaller.
TEST(SelfRemoval, TheCopyDeletesOnlyTheUninstallerOnceItCan) {
  FakePlatform fake;
  fake.exe_path = "C:\\Temp\\VelmorPaySetup_1_2\\Uninstall VelmorPay.exe";
  fake.AddFile(fake.exe_path, "x");
  fake.AddFile(kUninstaller, "x");
  int refusals = 3;
  fake.on_delete = [&](const std::string&) { return refusals-- <= 0; };
  RemoveFinishedUninstaller(fake, kUninstaller);
  EXPECT_FALSE(fake.Exists("D:\\VP"));
  EXPECT_EQ(fake.Sleeps(), (std::vector<uint32_t>{250, 250, 250}));
  auto journal = fake.Journal();
  EXPECT_EQ(journal.back(), "delete at reboot C:\\Temp\\VelmorPaySetup_1_2");

  // Not an uninstaller, or no longer this one (a new installation put its
  // own there meanwhile): it stays.
  for (const char* file : {"D:\\VP\\VelmorPay.exe", kUninstaller}) {
    FakePlatform other;
    other.exe_path = fake.exe_path;
    other.AddFile(other.exe_path, "x");
    other.AddFile(file, std::string(file) == kUninstaller ? "a newer one" : "x");
    RemoveFinishedUninstaller(other, file);
    EXPECT_TRUE(other.Exists(file)) << file;
  }
}

}  // namespace
}  // namespace velmor
