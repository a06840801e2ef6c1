// The run from the settings page's Next button: the questions, the options,
// nothing moved before the run, the extraction's outcomes and checks, the failure
// screen, the close request during a run and the finish action.
#include <functional>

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
      h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
      h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "old");
    }
    TfrmSetup& f = h.Create(c.exe);
    h.ToSettings();
    f.OptionBox(TOptionId::kFirewall)->SetChecked(false);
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
    EXPECT_TRUE(f.Engine()->Options().Get(TOptionId::kFirewall));  // not copied
    EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar"));
    EXPECT_FALSE(h.payload->started);
    EXPECT_TRUE(f.btnNext->Enabled());
  }
}

TEST(WizardRunStart, OptionsReachTheEngineAsCheckedHiddenOrNot) {
  WizardHarness h;
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
  TfrmSetup& f = h.Create("VelmorPayUpdate.exe");
  h.payload->hold = true;
  h.ToSettings();
  h.ui.answers = {TMsgResult::kYes};
  f.btnNext->Click();
  TSetupEngine& e = *f.Engine();
  for (const TOptionRow& row : OptionTable()) {
    EXPECT_EQ(e.Options().Get(row.id), row.id != TOptionId::kDemoData) << row.switch_name;
  }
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

// Each box unchecked alone clears its option in the engine and no other.
TEST(WizardRunStart, EachUncheckedBoxClearsExactlyItsOption) {
  struct Case {
    const char* box;
    TOptionId id;
  } cases[] = {
      {"chkDemoData", TOptionId::kDemoData},
      {"chkDesktopShortcut", TOptionId::kDesktopShortcut},
      {"chkFirewall", TOptionId::kFirewall},
      {"chkRemoteAccess", TOptionId::kRemoteAccess},
      {"chkVelmorSync", TOptionId::kVelmorSync},
  };
  ASSERT_EQ(std::size(cases), OptionTable().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    WizardHarness h;
    TfrmSetup& f = h.Create();
    h.payload->hold = true;
    h.ToSettings();
    auto* box = dynamic_cast<ui::TCheckBox*>(f.Find(c.box));
    ASSERT_NE(box, nullptr);
    box->Click();
    f.btnNext->Click();
    ASSERT_TRUE(f.IsInstalling());
    for (const TOptionRow& row : OptionTable()) {
      EXPECT_EQ(f.Engine()->Options().Get(row.id), row.id != c.id) << row.switch_name;
    }
    h.payload->Release();
    EXPECT_TRUE(h.WaitRunEnd());
  }
}

// The update edition moves nothing before the run: a failed extraction or a
// failed check leaves the installed archive (and any left-over) where it was,
// however often it is tried; the update itself moves it aside (see the
// engine's update tests and WizardEngineRun).
TEST(WizardRunStart, UpdateEditionTouchesTheInstallationOnlyInTheRun) {
  const std::string res = "C:\\VelmorPay\\resources\\";
  for (const char* exe : {"VelmorPayDosyaUpdate.exe", "VelmorPayUpdate.exe"}) {
    SCOPED_TRACE(exe);
    WizardHarness h;
    h.fake.AddFile(res + "app.asar", "current");
    h.fake.AddFile(res + "app.asar.unpacked\\a.node", "n");
    h.fake.AddFile(res + "old_app.asar", "older");
    std::vector<std::string> before = h.fake.Tree("C:\\VelmorPay");
    h.payload->error = "ZIP arsiv acma basarisiz: bozuk";
    TfrmSetup& f = h.Create(exe);
    h.ui.answers = {TMsgResult::kYes};
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    EXPECT_EQ(f.lblCurrentStep->Text(), "HATA: Dosyalar çıkartılamadı");
    EXPECT_EQ(h.fake.Tree("C:\\VelmorPay"), before);
    EXPECT_EQ(h.fake.ReadFile(res + "app.asar"), "current");
    EXPECT_EQ(h.fake.ReadFile(res + "old_app.asar"), "older");
  }
}

// What an earlier update left unfinished is put right before the extraction,
// so that even a run that fails to extract ("Kapat" starts the application)
// leaves a working installation.
TEST(WizardRunStart, AnUnfinishedUpdateIsFinishedBeforeTheExtraction) {
  const std::string res = "C:\\VelmorPay\\resources\\";
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> setup;
    std::string first_line;
  } cases[] = {
      {"killed update",
       [&](FakePlatform& p) {
         p.AddFile("C:\\VelmorPay\\update.backup\\resources\\app.asar", "current");
         p.AddFile(res + "app.asar", "half written");
         p.AddFile("C:\\VelmorPay\\update.journal",
                   "VELMORPAY-UPDATE 1\r\nR resources\\app.asar\r\n");
       },
       "[GERİ ALMA] Yarım kalmış güncelleme bulundu, geri alınıyor..."},
      {"archive left as old_app.asar",
       [&](FakePlatform& p) { p.AddFile(res + "old_app.asar", "current"); },
       "[GERİ ALMA] Önceki güncelleme tamamlanmamış: app.asar geri yükleniyor..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardHarness h;
    h.fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
    h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
    h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe", "app");
    c.setup(h.fake);
    h.payload->error = "ZIP arsiv acma basarisiz: bozuk";
    TfrmSetup& f = h.Create("VelmorPayDosyaUpdate.exe");
    h.ui.answers = {TMsgResult::kYes};
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    ASSERT_FALSE(h.Log().empty());
    EXPECT_EQ(h.Log()[0], c.first_line);
    EXPECT_EQ(h.Log()[h.Log().size() - 2], "Payload çıkartılıyor...");
    EXPECT_EQ(h.fake.ReadFile(res + "app.asar"), "current");
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.journal"));
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.backup"));
    // "Kapat" starts the application that is there again.
    h.fake.desktop_shell = true;
    f.btnNext->Click();
    EXPECT_EQ(h.fake.Journal().back(),
              "desktop shell open C:\\VelmorPay\\VelmorPay.exe | C:\\VelmorPay");
  }
}

// What killed installers left in the temporary folder goes before this
// one's extraction (the window holds the installer lock by then); an
// installer that finds another one running removes nothing.
TEST(WizardRunStart, LeftoverExtractionFoldersGoBeforeTheExtraction) {
  for (bool other_running : {false, true}) {
    SCOPED_TRACE(other_running ? "another installer runs" : "alone");
    WizardHarness h;
    h.fake.other_installer_running = other_running;
    h.payload->dir = "";
    h.Create();
    if (!other_running) {
      h.StartRun();
      ASSERT_TRUE(h.WaitRunEnd());
    }
    EXPECT_EQ(h.payload->sweeps, other_running ? 0 : 1);
    EXPECT_EQ(h.payload->sweeps_before_extraction, other_running ? -1 : 1);
  }
}

TEST(WizardRunStart, OrdinaryInstallerNeverMovesTheArchive) {
  WizardHarness h;
  h.fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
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
    std::string signature_note = "";
  } cases[] = {
      {"extraction failed", "VelmorPaySetup.exe", "ZIP arşivi açılamadı", src, {},
       {"Payload çıkartılıyor...", "!!! PAYLOAD HATASI: ZIP arşivi açılamadı"},
       "HATA: Dosyalar çıkartılamadı", "Kurulum Başarısız!", ""},
      // The signature check's line comes before the extraction's outcome.
      {"unsigned build, extraction failed", "VelmorPaySetup.exe", "ZIP arşivi açılamadı", src, {},
       {"Payload çıkartılıyor...", "Kurulum dosyasi imzasiz (Authenticode imzasi yok)",
        "!!! PAYLOAD HATASI: ZIP arşivi açılamadı"},
       "HATA: Dosyalar çıkartılamadı", "Kurulum Başarısız!", "",
       "Kurulum dosyasi imzasiz (Authenticode imzasi yok)"},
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
    h.payload->signature_note = c.signature_note;
    for (auto& rel : c.extracted) h.AddExtracted(rel);
    h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");  // what an update edition updates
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
    // The run is over and has failed, whatever the program ends by.
    EXPECT_FALSE(f.IsInstalling());
    EXPECT_EQ(f.ExitCode(), kExitFailed);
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
    h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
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
// The desktop shell starts it as the signed-in user; where no shell
// answers, nothing starts it with the installer's rights: the log and a
// box say so.
TEST(WizardFinish, FinishActionStartsTheApplicationOnlyWhenChosenAndPresent) {
  const std::string fallback_line =
      "! Masaüstü kabuğu yanıt vermedi, VelmorPay kurulum programının yönetici haklarıyla "
      "başlatılmadı";
  const std::string fallback_box =
      "VelmorPay başlatılamadı: masaüstü kabuğu yanıt vermedi.\n\nUygulama, kurulum "
      "programının yönetici haklarıyla başlatılmaz; lütfen VelmorPay'i kendiniz açın.";
  struct Case {
    bool exe_present, run_checked, desktop_shell;
    const char* opened;  // the journal's start line, or "" for none
  } cases[] = {
      {true, true, true, "desktop shell open C:\\VelmorPay\\VelmorPay.exe | C:\\VelmorPay"},
      {true, true, false, ""},
      {true, false, true, ""},
      {false, true, true, ""},
      {false, true, false, ""},
  };
  for (const Case& c : cases) {
    WizardHarness h;
    h.payload->dir = "";  // ends on the failure screen with "Kapat"
    h.fake.desktop_shell = c.desktop_shell;
    if (c.exe_present) h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
    TfrmSetup& f = h.Create();
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    ASSERT_EQ(f.btnNext->Text(), "Kapat");
    f.chkRunApp->SetChecked(c.run_checked);
    size_t log_before = h.Log().size();
    f.btnNext->Click();
    EXPECT_TRUE(f.Closed());
    std::vector<std::string> opened;
    for (auto& line : h.fake.Journal()) {
      if (line.find("shell open ") != std::string::npos) opened.push_back(line);
    }
    std::vector<std::string> expected;
    if (*c.opened) expected.push_back(c.opened);
    EXPECT_EQ(opened, expected) << c.opened;
    std::vector<std::string> log = h.Log();
    std::vector<std::string> added(log.begin() + static_cast<long>(log_before), log.end());
    bool fell_back = c.exe_present && c.run_checked && !c.desktop_shell;
    EXPECT_EQ(added, fell_back ? std::vector<std::string>{fallback_line} : std::vector<std::string>{});
    if (fell_back) {
      ASSERT_EQ(h.ui.boxes.size(), 1u);
      EXPECT_EQ(h.ui.boxes[0].text, fallback_box);
    } else {
      EXPECT_TRUE(h.ui.boxes.empty());
    }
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
  EXPECT_EQ(f.ExitCode(), kExitCancelled);
  EXPECT_EQ(f.ExtractedDir(), h.payload->dir);  // recorded, so that it goes with the window
  EXPECT_EQ(f.Engine()->SourceDir(), "");
  EXPECT_EQ(h.Log(), std::vector<std::string>{"Payload çıkartılıyor..."});
  EXPECT_TRUE(h.fake.Commands().empty());  // the engine never ran
  h.form.reset();
  EXPECT_FALSE(h.fake.Exists(h.payload->dir));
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

namespace velmor {
namespace {

// A payload without an uninstaller gets the installer's own program as
// one, before the engine copies the tree; one that brings its own keeps it.
TEST(WizardRunStart, APayloadWithoutAnUninstallerGetsThisProgram) {
  for (bool ships_one : {false, true}) {
    SCOPED_TRACE(ships_one);
    WizardHarness h;
    h.AddExtracted("VelmorPay.exe");
    if (ships_one) h.AddExtracted("Uninstall VelmorPay.exe", "signed uninstaller");
    h.payload->hold = true;
    TfrmSetup& f = h.Create();
    h.StartRun();
    h.payload->Release();
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Engine()->SourceDir() != ""; }));
    const std::string path = h.payload->dir + "\\Uninstall VelmorPay.exe";
    EXPECT_EQ(h.payload->uninstallers, ships_one ? std::vector<std::string>{}
                                                  : std::vector<std::string>{path});
    EXPECT_EQ(h.fake.ReadFile(path), ships_one ? "signed uninstaller" : "uninstaller program");
    EXPECT_TRUE(h.WaitRunEnd());
  }
}

}  // namespace
}  // namespace velmor
