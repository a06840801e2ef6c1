// The run from the settings page's Next button: the questions, the options,
// the archive moved aside, the extraction's outcomes and checks, the failure
// screen, the close request during a run and the finish action.
#include "wizard_harness.h"

namespace velmor {
namespace {

using ui::TMsgKind;
using ui::TMsgResult;

constexpr uint32_t kRed = 255;

const char kQuestionFound[] =
    "GÜNCELLEME ALGILANDI!\r\n\r\nMevcut verileriniz korunacaktır.\r\n"
    "Devam etmeden önce YEDEK ALMANIZ onerilir!\r\n\r\nDevam edilsin mi?";
const char kQuestionFull[] =
    "TAM GÜNCELLEME YAPILACAK\r\n\r\nTüm uygulama dosyaları güncellenecek.\r\n"
    "Veritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?";
const char kQuestionFile[] =
    "GÜNCELLEME YAPILACAK\r\n\r\nSadece uygulama dosyaları güncellenecek.\r\n"
    "Veritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?";

TEST(WizardRunStart, UpdatesAskFirstAndANoChangesNothing) {
  struct Case {
    const char* exe;
    bool installed;
    const char* question;  // null: a new installation asks nothing
  } cases[] = {
      {"VelmorPaySetup.exe", false, nullptr},
      {"VelmorPaySetup.exe", true, kQuestionFound},
      {"VelmorPayUpdate.exe", true, kQuestionFull},
      {"VelmorPayDosyaUpdate.exe", true, kQuestionFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    WizardHarness h;
    if (c.installed) {
      h.fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
      h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "old");
    }
    TfrmSetup& f = h.Create(c.exe);
    h.ToSettings();
    f.chkFirewall->SetChecked(false);
    h.ui.answers = {TMsgResult::kNo};
    f.btnNext->Click();
    if (!c.question) {
      EXPECT_TRUE(h.ui.boxes.empty());
      EXPECT_EQ(f.CurrentPage(), 2);
      EXPECT_TRUE(h.WaitRunEnd());
      continue;
    }
    ASSERT_EQ(h.ui.boxes.size(), 1u);
    EXPECT_EQ(h.ui.boxes[0].kind, TMsgKind::kConfirmation);
    EXPECT_EQ(h.ui.boxes[0].text, c.question);
    EXPECT_EQ(f.CurrentPage(), 1);
    EXPECT_FALSE(f.IsInstalling());
    EXPECT_TRUE(f.Engine()->OptFirewall());  // not copied
    EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar"));
    EXPECT_FALSE(h.payload->started);
    EXPECT_TRUE(f.btnNext->Enabled());
  }
}

TEST(WizardRunStart, OptionsReachTheEngineAsCheckedHiddenOrNot) {
  WizardHarness h;
  TfrmSetup& f = h.Create("VelmorPayUpdate.exe");
  h.payload->hold = true;
  h.ToSettings();
  h.ui.answers = {TMsgResult::kYes};
  f.btnNext->Click();
  TSetupEngine& e = *f.Engine();
  EXPECT_FALSE(e.OptDemoData());
  EXPECT_TRUE(e.OptDesktopShortcut() && e.OptFirewall() && e.OptRemoteAccess() &&
              e.OptVelmorSync());
  // The install page: progress at 0, Back and Next hidden, Cancel disabled.
  EXPECT_EQ(f.CurrentPage(), 2);
  EXPECT_TRUE(f.IsInstalling());
  EXPECT_TRUE(f.memoLog->Showing());
  EXPECT_TRUE(f.pbProgress->Visible());
  EXPECT_FALSE(f.btnNext->Visible() || f.btnBack->Visible());
  EXPECT_TRUE(f.btnCancel->Visible());
  EXPECT_FALSE(f.btnCancel->Enabled());
  f.btnBack->Click();  // ignored during a run
  EXPECT_EQ(f.CurrentPage(), 2);
  h.payload->Release();
  EXPECT_TRUE(h.WaitRunEnd());
}

// The update edition's moves under C:\VelmorPay\resources.
TEST(WizardRunStart, UpdateEditionMovesTheArchiveAsideFirst) {
  const std::string res = "C:\\VelmorPay\\resources\\";
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> setup;
    std::string old_asar;  // content of old_app.asar afterwards ("" when missing)
    bool asar_left, unpacked_moved, old_unpacked_file_left;
  } cases[] = {
      {"fresh",
       [&](FakePlatform& p) {
         p.AddFile(res + "app.asar", "current");
         p.AddFile(res + "app.asar.unpacked\\a.node", "n");
       },
       "current", false, true, false},
      {"left-overs",
       [&](FakePlatform& p) {
         p.AddFile(res + "app.asar", "current");
         p.AddFile(res + "app.asar.unpacked\\a.node", "n");
         p.AddFile(res + "old_app.asar", "older");
         p.AddFile(res + "old_app.asar.unpacked\\stale.node", "s");
       },
       "current", false, true, false},
      {"undeletable old archive",
       [&](FakePlatform& p) {
         p.AddFile(res + "app.asar", "current");
         p.AddFile(res + "old_app.asar", "older");
         p.SetReadOnly(res + "old_app.asar");
       },
       "older", true, false, false},
      {"nothing installed", [&](FakePlatform&) {}, "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardHarness h;
    c.setup(h.fake);
    h.payload->hold = true;
    h.Create("VelmorPayDosyaUpdate.exe");
    h.ui.answers = {TMsgResult::kYes};
    h.StartRun();
    EXPECT_EQ(h.fake.ReadFile(res + "old_app.asar"), c.old_asar);
    EXPECT_EQ(h.fake.Exists(res + "app.asar"), c.asar_left);
    EXPECT_EQ(h.fake.Exists(res + "old_app.asar.unpacked\\a.node"), c.unpacked_moved);
    EXPECT_FALSE(h.fake.Exists(res + "old_app.asar.unpacked\\stale.node"));
    EXPECT_FALSE(h.fake.Exists(res + "app.asar.unpacked"));
    h.payload->Release();
    EXPECT_TRUE(h.WaitRunEnd());
  }
}

TEST(WizardRunStart, OrdinaryInstallerNeverMovesTheArchive) {
  WizardHarness h;
  h.fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
  h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "current");
  h.payload->dir = "";
  h.Create();
  h.ui.answers = {TMsgResult::kYes};
  h.StartRun();
  EXPECT_TRUE(h.WaitRunEnd());
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "current");
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\resources\\old_app.asar"));
}

// Every failure before the engine runs: log lines, step text and title.
TEST(WizardRunFailure, ExtractionAndCheckFailuresEndOnTheFailureScreen) {
  const std::string src = "C:\\Users\\kasa\\AppData\\Local\\Temp\\VelmorPaySetup_20261214103000";
  struct Case {
    const char* name;
    const char* exe;
    std::string error;         // thrown by the extraction
    std::string dir;           // returned by it
    std::vector<std::string> extracted;  // files in the extracted tree
    std::vector<std::string> log;
    std::string step, title;
    std::string recorded_dir;
  } cases[] = {
      {"extraction failed", "VelmorPaySetup.exe", "ZIP arşivi açılamadı", src, {},
       {"Payload çıkartılıyor...", "!!! PAYLOAD HATASI: ZIP arşivi açılamadı"},
       "HATA: Dosyalar çıkartılamadı", "Kurulum Başarısız!", ""},
      {"no payload", "VelmorPaySetup.exe", "", "", {},
       {"Payload çıkartılıyor...", "!!! HATA: Kurulum paketi bozuk veya eksik.",
        "Lutfen kurulum dosyasini yeniden indirin."},
       "HATA: Kurulum paketi bozuk", "Kurulum Basarisiz!", ""},
      {"full update without files", "VelmorPayUpdate.exe", "", src, {"resources\\other.txt"},
       {"Payload çıkartılıyor...", "Payload OK: " + src,
        "!!! HATA: Güncelleme dosyaları bulunamadı"},
       "HATA: Güncelleme dosyaları eksik", "Güncelleme Başarısız!", src},
      {"file update without app.asar", "VelmorPayDosyaUpdate.exe", "", src, {"VelmorPay.exe"},
       {"Payload çıkartılıyor...", "Payload OK: " + src,
        "!!! HATA: " + src + "\\resources\\app.asar bulunamadı"},
       "HATA: Güncelleme dosyaları eksik", "Güncelleme Başarısız!", src},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardHarness h;
    h.payload->error = c.error;
    h.payload->dir = c.dir;
    for (auto& rel : c.extracted) h.AddExtracted(rel);
    TfrmSetup& f = h.Create(c.exe);
    h.ui.answers = {TMsgResult::kYes};
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    EXPECT_EQ(h.Log(), c.log);
    EXPECT_EQ(f.lblCurrentStep->Text(), c.step);
    EXPECT_EQ(f.lblCurrentStep->Font().color, kRed);
    EXPECT_EQ(f.lblInstallTitle->Text(), c.title);
    EXPECT_EQ(f.lblInstallTitle->Font().color, kRed);
    EXPECT_EQ(f.ExtractedDir(), c.recorded_dir);
    // The install page stays, with only "Kapat"; the indicator is on its last step.
    EXPECT_EQ(f.pcPages->ActivePageIndex(), 2);
    EXPECT_EQ(f.CurrentPage(), 3);
    EXPECT_EQ(f.shpStep[2]->Fill(), 14745568u);
    EXPECT_TRUE(f.lblStep[3]->Font().bold);
    EXPECT_FALSE(f.pbProgress->Visible());
    EXPECT_EQ(f.pbProgress->Style(), ui::TProgressStyle::kNormal);
    EXPECT_TRUE(f.btnNext->Visible() && f.btnNext->Enabled());
    EXPECT_EQ(f.btnNext->Text(), "Kapat");
    EXPECT_FALSE(f.btnCancel->Visible());
    EXPECT_EQ(f.Engine()->SourceDir(), c.recorded_dir);
    // Closing is free now; a recorded folder goes with the window.
    f.Close();
    EXPECT_TRUE(f.Closed());
    EXPECT_TRUE(h.ui.boxes.size() <= 1u);
    h.form.reset();
    EXPECT_FALSE(h.fake.Exists(src));
  }
}

TEST(WizardRunFailure, UpdateChecksPassWithEitherFile) {
  for (const char* file : {"VelmorPay.exe", "resources\\app.asar"}) {
    WizardHarness h;
    h.AddExtracted(file);
    TfrmSetup& f = h.Create("VelmorPayUpdate.exe");
    h.ui.answers = {TMsgResult::kYes};
    h.StartRun();
    // The check passed when the engine started: its first line is a banner.
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return h.Log().size() > 2; })) << file;
    EXPECT_EQ(h.Log()[2], "========================================") << file;
    EXPECT_TRUE(h.WaitRunEnd());
    EXPECT_EQ(f.ExtractedDir(), h.payload->dir);
  }
}

TEST(WizardRunFailure, ALogLineAlwaysScrollsTheLogToItsEnd) {
  WizardHarness h;
  h.payload->dir = "";
  TfrmSetup& f = h.Create();
  h.StartRun();
  ASSERT_TRUE(h.WaitRunEnd());
  EXPECT_EQ(f.memoLog->Lines().size(), 3u);
  EXPECT_EQ(h.ui.ScrollCount(*f.memoLog), 3);
  EXPECT_EQ(h.ui.LinesAtLastScroll(*f.memoLog), 3u);
}

// "Bitir"/"Kapat": start VelmorPay.exe when chosen and present, then close.
TEST(WizardFinish, FinishActionStartsTheApplicationOnlyWhenChosenAndPresent) {
  struct Case {
    bool exe_present, run_checked;
    bool started;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    WizardHarness h;
    h.payload->dir = "";  // ends on the failure screen with "Kapat"
    if (c.exe_present) h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
    TfrmSetup& f = h.Create();
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    ASSERT_EQ(f.btnNext->Text(), "Kapat");
    f.chkRunApp->SetChecked(c.run_checked);
    f.btnNext->Click();
    EXPECT_TRUE(f.Closed());
    std::vector<std::string> opened;
    for (auto& line : h.fake.Journal()) {
      if (line.rfind("shell open ", 0) == 0) opened.push_back(line);
    }
    EXPECT_EQ(opened.size(), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(opened[0], "shell open C:\\VelmorPay\\VelmorPay.exe | C:\\VelmorPay");
    }
    EXPECT_TRUE(h.ui.boxes.empty());
  }
}

TEST(WizardClose, DuringTheExtractionAYesClosesOnlyWhenItHasEnded) {
  WizardHarness h;
  h.payload->hold = true;
  h.AddExtracted("resources\\app.asar");
  TfrmSetup& f = h.Create();
  h.StartRun();
  h.ui.RunPostedUntil([&] { return !h.Log().empty(); });

  h.ui.answers = {TMsgResult::kNo};
  f.Close();
  EXPECT_FALSE(f.Closed());
  EXPECT_FALSE(f.IsClosing());
  EXPECT_EQ(f.lblCurrentStep->Text(), "Dosyalar çıkartılıyor (bu 1-2 dk surebilir)...");
  EXPECT_EQ(f.pbProgress->Style(), ui::TProgressStyle::kMarquee);

  h.ui.answers = {TMsgResult::kYes, TMsgResult::kYes};
  f.Close();
  EXPECT_FALSE(f.Closed());
  EXPECT_TRUE(f.IsClosing());
  EXPECT_EQ(f.lblCurrentStep->Text(), "İptal ediliyor, lütfen bekleyin...");
  EXPECT_FALSE(f.btnCancel->Enabled());
  f.Close();  // a second request asks again
  EXPECT_EQ(h.ui.boxes.size(), 3u);
  EXPECT_EQ(h.ui.boxes[2].text, "Kurulum devam ediyor! İptal edilsin mi?");
  EXPECT_FALSE(f.Closed());

  h.payload->Release();
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
  EXPECT_EQ(h.ui.close_count, 1);
  EXPECT_FALSE(f.IsInstalling());
  EXPECT_EQ(f.ExtractedDir(), "");  // the result was dropped
  EXPECT_EQ(f.Engine()->SourceDir(), "");
  EXPECT_EQ(h.Log(), std::vector<std::string>{"Payload çıkartılıyor..."});
  EXPECT_TRUE(h.fake.Commands().empty());  // the engine never ran
  h.form.reset();
  EXPECT_TRUE(h.fake.Exists(h.payload->dir));  // not recorded, so not deleted
}

TEST(WizardClose, NoQuestionWhenNoRunIsUnderWay) {
  WizardHarness h;
  h.payload->dir = "";
  TfrmSetup& f = h.Create();
  h.StartRun();
  ASSERT_TRUE(h.WaitRunEnd());  // the failure screen
  f.Close();
  EXPECT_TRUE(f.Closed());
  EXPECT_TRUE(h.ui.boxes.empty());
  f.Close();  // a closed window stays closed
  EXPECT_EQ(h.ui.close_count, 1);
}

TEST(WizardClose, ARunThatEndsWhileTheQuestionIsOpenClosesOnYes) {
  WizardHarness h;
  h.payload->hold = true;
  h.payload->dir = "";
  TfrmSetup& f = h.Create();
  h.StartRun();
  // While the question is open, the extraction ends and its result is shown.
  h.ui.on_box = [&](const ui::HeadlessBackend::ShownBox&) {
    h.payload->Release();
    h.ui.RunPostedUntil([&] { return !f.IsInstalling(); });
  };
  h.ui.answers = {TMsgResult::kYes};
  f.Close();
  EXPECT_TRUE(f.Closed());
}

}  // namespace
}  // namespace velmor
