// The window's start: administrator check, update edition and version from
// the file name, the frame's layout, page switching with the step indicator
// and the button bar, Back and Cancel.
#include "wizard/control_ids.h"
#include "wizard_harness.h"

namespace velmor {
namespace {

using ui::TMsgKind;

// The administrator check comes first: the window ends before it creates an engine or reads the
// drives. Drive D is planted to show this, since the list would otherwise hold an item.
TEST(WizardStart, WithoutAdministratorRightsShowsTheErrorAndEnds) {
  WizardHarness h;
  h.fake.admin = false;
  h.fake.drives['D'] = {DriveType::kFixed, 1ull << 30};
  TfrmSetup& f = h.Create();
  ASSERT_EQ(h.ui.boxes.size(), 1u);
  EXPECT_EQ(h.ui.boxes[0].kind, TMsgKind::kError);
  EXPECT_EQ(h.ui.boxes[0].text,
            "BU PROGRAM YONETICI OLARAK CALISTIRILMALI!\r\n\r\n"
            "EXE'ye Sağ tıklayın > Yönetici olarak çalıştır seçin.\r\n\r\n"
            "Admin hakları olmadan servisler kurulamaz.");
  EXPECT_TRUE(h.ui.terminated);
  EXPECT_EQ(f.Engine(), nullptr);
  EXPECT_TRUE(f.cbDrive->Items().empty());
  h.form.reset();  // destroying a window without engine and extractor is safe
}

TEST(WizardStart, UpdateEditionAndWelcomeTextFollowTheFileName) {
  // The table below keeps bare pointers into these two strings, so they have to outlive it;
  // temporaries in the rows would dangle.
  const std::string full_text =
      "Bu sihirbaz VelmorPay uygulamanızı TAM güncelleyecektir.\r\n"
      "Tüm uygulama dosyaları güncellenecek,\r\nveritabanınz ve ayarlarınz korunacaktır.";
  const std::string file_text =
      "Bu sihirbaz VelmorPay uygulamanızı güncelleyecektir.\r\n"
      "Sadece uygulama dosyaları güncellenecek,\r\nveritabanınz ve ayarlarınz korunacaktır.";
  // The match on Update is case-sensitive: Update.exe is an update edition, velmorpay-update.exe
  // is not. DosyaUpdate in the name selects the text about application files only.
  struct Case {
    const char* exe;
    bool update_edition;
    const char* desc;  // null: the installer's welcome text
  } cases[] = {
      {"VelmorPayUpdate.exe", true, full_text.c_str()},
      {"VelmorPayDosyaUpdate-3.2.1.exe", true, file_text.c_str()},
      {"Update.exe", true, full_text.c_str()},
      {"velmorpay-update.exe", false, nullptr},
      {"VelmorPaySetup.exe", false, nullptr},
  };
  for (const Case& c : cases) {
    WizardHarness h;
    TfrmSetup& f = h.Create(c.exe);
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(f.IsUpdateExe(), c.update_edition);
    if (c.update_edition) {
      EXPECT_EQ(f.Text(), "VelmorPay Güncelleme");
      EXPECT_EQ(f.lblAppName->Text(), "VelmorPay Güncelleme");
      EXPECT_EQ(f.lblAppDesc->Text(), "Uygulama güncelleyici");
      EXPECT_EQ(f.lblWelcomeTitle->Text(), "VelmorPay Güncellemesine Hoşgeldiniz!");
      EXPECT_EQ(f.lblWelcomeDesc->Text(), c.desc);
    } else {
      EXPECT_EQ(f.Text(), "VelmorPay Kurulum");
      EXPECT_EQ(f.lblAppName->Text(), "VelmorPay");
      EXPECT_EQ(f.lblAppDesc->Text(), "Kurulum Sihirbazi");
      EXPECT_EQ(f.lblWelcomeTitle->Text(), "VelmorPay Satis Sistemine\r\nHos Geldiniz!");
      // Only the first 20 bytes are compared; they are plain ASCII, so the cut cannot split a
      // Turkish letter.
      EXPECT_EQ(f.lblWelcomeDesc->Text().substr(0, 20), "Bu sihirbaz VelmorPa");
    }
    // The step labels and the application title never change.
    EXPECT_EQ(f.lblStep[0]->Text(), "Hoş Geldiniz");
    EXPECT_EQ(f.lblStep[3]->Text(), "Tamamlandı");
    EXPECT_EQ(f.AppTitle(), "VelmorPay Kurulum Sihirbazi");
  }
}

// The version the sidebar shows and the uninstall entry records: the
// payload's, else the file name's when it is a version number, else 3.2.0;
// a file name's text that is no version, or that differs from the
// payload's, is noted in the log file.
TEST(WizardStart, VersionComesFromThePayloadThenTheFileName) {
  // The candidate is the text after the last hyphen, up to the last dot: Velmor-Pay-Setup-4.0.exe
  // gives 4.0. Without .exe the last dot falls inside the number, so VelmorPay-3.2 gives 3, and a
  // single number is no version.
  struct Case {
    const char* payload;
    const char* exe;
    const char* shown;     // the sidebar and the finish texts ("" : none)
    const char* recorded;  // DisplayVersion
    // In these rows a rejected text is noted when it starts with a digit, as 2x does; v3 and an
    // empty text are dropped without a line.
    const char* note;      // a line of the log file, or ""
  } cases[] = {
      {"", "VelmorPaySetup-3.2.1.exe", "3.2.1", "3.2.1", ""},
      {"", "Velmor-Pay-Setup-4.0.exe", "4.0", "4.0", ""},
      {"", "VelmorPayUpdate-3.2.1.0.exe", "3.2.1.0", "3.2.1.0", ""},
      {"", "VelmorPaySetup.exe", "", "3.2.0", ""},
      {"", "VelmorPaySetup-v3.exe", "", "3.2.0", ""},
      {"", "VelmorPaySetup-.exe", "", "3.2.0", ""},
      {"", "VelmorPayUpdate-3.2.1 (1).exe", "", "3.2.0",
       "  ! Dosya adındaki sürüm tanınmadı, kullanılmadı: 3.2.1 (1)"},
      {"", "VelmorPay-2x.exe", "", "3.2.0", "  ! Dosya adındaki sürüm tanınmadı, kullanılmadı: 2x"},
      {"", "VelmorPay-3.2", "", "3.2.0", "  ! Dosya adındaki sürüm tanınmadı, kullanılmadı: 3"},
      {"3.2.2", "VelmorPaySetup.exe", "3.2.2", "3.2.2", ""},
      {"3.2.2", "VelmorPayUpdate-3.2.2.exe", "3.2.2", "3.2.2", ""},
      {"3.2.2", "VelmorPayUpdate-3.2.1 (1).exe", "3.2.2", "3.2.2",
       "  ! Dosya adındaki sürüm tanınmadı, kullanılmadı: 3.2.1 (1)"},
      {"3.2.2", "VelmorPayUpdate-3.2.1.exe", "3.2.2", "3.2.2",
       "  ! UYARI: Dosya adındaki sürüm (3.2.1) paketteki sürümden (3.2.2) farklı, paketteki "
       "kullanılıyor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.payload) + " " + c.exe);
    WizardHarness h;
    h.payload->version = c.payload;
    TfrmSetup& f = h.Create(c.exe);
    EXPECT_EQ(f.VersionStr(), c.shown);
    // With no version known VersionStr is empty, but the label still falls back to v3.2.0, the
    // number the engine records then.
    EXPECT_EQ(f.lblVersion->Text(), *c.shown ? std::string("v") + c.shown : "v3.2.0");
    EXPECT_EQ(f.Engine()->ProductVersion(), c.recorded);
    // LogFile belongs to the window, so its path is copied out before the window is destroyed; f
    // must not be used after the reset.
    std::string log_path = f.LogFile()->Path();
    h.form.reset();
    std::string log = h.fake.ReadFile(log_path);
    // The search for sürüm is case-sensitive, so the header's Sürüm field does not count, and a
    // row without a note must have no such line at all.
    if (*c.note) EXPECT_NE(log.find(std::string(c.note) + "\r\n"), std::string::npos) << log;
    else EXPECT_EQ(log.find("sürüm"), std::string::npos) << log;
  }
}

// Positions are relative to the parent, and the parts add up: 210 for the sidebar and 510 for the
// content make 720, and 3 for the accent line, 427 for the pages and 50 for the buttons make 480.
// Changing one size means changing its neighbours.
TEST(WizardStart, FrameIsLaidOutAsAFixedWindow) {
  WizardHarness h;
  TfrmSetup& f = h.Create();
  auto bounds = [](ui::TControl* c) {
    const ui::TBounds& b = c->Bounds();
    return std::vector<int>{b.left, b.top, b.width, b.height};
  };
  EXPECT_EQ(bounds(&f), (std::vector<int>{0, 0, 720, 480}));
  EXPECT_EQ(bounds(f.pnlSidebar), (std::vector<int>{0, 0, 210, 480}));
  EXPECT_EQ(bounds(f.pnlContent), (std::vector<int>{210, 0, 510, 480}));
  EXPECT_EQ(bounds(f.shpAccent), (std::vector<int>{0, 0, 510, 3}));
  EXPECT_EQ(bounds(f.pnlButtons), (std::vector<int>{0, 430, 510, 50}));
  EXPECT_EQ(bounds(f.pcPages), (std::vector<int>{0, 3, 510, 427}));
  EXPECT_EQ(bounds(f.tsSettings), (std::vector<int>{0, 0, 510, 427}));
  EXPECT_EQ(bounds(f.btnNext), (std::vector<int>{334, 9, 80, 30}));
  EXPECT_EQ(bounds(f.memoLog), (std::vector<int>{16, 80, 478, 310}));
  EXPECT_EQ(f.pnlSidebar->Color(), 11118919u);
  EXPECT_EQ(f.lblStep[1]->EffectiveColor(), 7446394u);
  EXPECT_EQ(f.lblStep[2]->EffectiveColor(), 11118919u);
  EXPECT_EQ(f.memoLog->Font().face, "Consolas");
  EXPECT_EQ(f.lblAppName->Font().height, 27);
  EXPECT_TRUE(f.lblAppName->Font().bold);
  EXPECT_EQ(f.shpAccent->Fill(), 4562880u);
  // Only the welcome page is on screen.
  EXPECT_TRUE(f.lblWelcomeTitle->Showing());
  // Showing also takes the page into account: Visible is true for controls of the settings page
  // while the welcome page is open, as the settings tests rely on.
  EXPECT_FALSE(f.cbDrive->Showing());
  EXPECT_FALSE(f.memoLog->Showing());
}

// Fill of each mark, colour and weight of each label, for one page.
void ExpectSteps(TfrmSetup& f, int current) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " current " + std::to_string(current));
    // For current 1, step 0 has the colours of a finished step, step 1 is white and bold, and
    // steps 2 and 3 have those of a step still to come.
    uint32_t fill = i < current ? 14745568u : (i == current ? 16777215u : 12303291u);
    uint32_t font = i < current ? 15269864u : (i == current ? 16777215u : 13684944u);
    EXPECT_EQ(f.shpStep[i]->Fill(), fill);
    EXPECT_EQ(f.lblStep[i]->Font().color, font);
    EXPECT_EQ(f.lblStep[i]->Font().bold, i == current);
  }
}

// The button bar as one page shows it; next and next_enabled are separate because the run button
// can be visible but disabled when no drive is chosen.
struct BarState {
  bool back, next, next_enabled, cancel, progress;
  std::string caption;
};

void ExpectBar(TfrmSetup& f, const BarState& s) {
  EXPECT_EQ(f.btnBack->Visible(), s.back);
  EXPECT_EQ(f.btnNext->Visible(), s.next);
  EXPECT_EQ(f.btnNext->Enabled(), s.next_enabled);
  EXPECT_EQ(f.btnNext->Text(), s.caption);
  EXPECT_EQ(f.btnCancel->Visible(), s.cancel);
  EXPECT_EQ(f.pbProgress->Visible(), s.progress);
}

// CurrentPage and the page control's index must move together. Back has to restore the welcome bar
// completely, caption included, and neither direction may close the window or ask anything.
TEST(WizardPages, NextAndBackMoveBetweenWelcomeAndSettings) {
  WizardHarness h;
  TfrmSetup& f = h.Create();
  EXPECT_EQ(f.CurrentPage(), 0);
  ExpectSteps(f, 0);
  ExpectBar(f, {false, true, true, true, false, "İleri >"});

  h.ToSettings();
  EXPECT_EQ(f.CurrentPage(), 1);
  EXPECT_EQ(f.pcPages->ActivePageIndex(), 1);
  ExpectSteps(f, 1);
  ExpectBar(f, {true, true, true, true, false, "Kur!"});

  f.btnBack->Click();
  EXPECT_EQ(f.CurrentPage(), 0);
  ExpectSteps(f, 0);
  ExpectBar(f, {false, true, true, true, false, "İleri >"});
  EXPECT_EQ(h.ui.close_count, 0);
  EXPECT_TRUE(h.ui.boxes.empty());
}

TEST(WizardPages, UpdateEditionCallsTheRunButtonGuncelle) {
  WizardHarness h;
  TfrmSetup& f = h.Create("VelmorPayUpdate-3.3.0.exe");
  h.ToSettings();
  ExpectBar(f, {true, true, true, true, false, "Güncelle!"});
}

// Closing ends a window, so each page gets its own harness. The count of 1 shows that a click
// closes once, not twice.
TEST(WizardPages, CancelClosesWithoutAQuestionWhileNoRunIsUnderWay) {
  for (int page : {0, 1}) {
    WizardHarness h;
    TfrmSetup& f = h.Create();
    if (page == 1) h.ToSettings();
    f.btnCancel->Click();
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(h.ui.close_count, 1);
    EXPECT_TRUE(h.ui.boxes.empty());
  }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// The Win32 back end finds every control by its name's identifier (and the
// UI driver of the tests under Wine through it): a control without one
// cannot be reached.
TEST(WizardStart, EveryControlHasAnIdentifier) {
  for (const char* exe : {"VelmorPaySetup.exe", "Uninstall VelmorPay.exe"}) {
    WizardHarness h;
    h.fake.registry[kUninstallEntryKey] = {
        {"InstallLocation", "REG_SZ", "C:\\VelmorPay"}};
    TfrmSetup& f = h.Create(exe);
    std::vector<ui::TControl*> pending(f.Children().begin(), f.Children().end());
    int seen = 0;
    while (!pending.empty()) {
      ui::TControl* c = pending.back();
      pending.pop_back();
      ++seen;
      EXPECT_NE(ControlIdOf(c->Name()), 0) << c->Name();
      pending.insert(pending.end(), c->Children().begin(), c->Children().end());
    }
    EXPECT_GT(seen, 40);
  }
}

}  // namespace
}  // namespace velmor
