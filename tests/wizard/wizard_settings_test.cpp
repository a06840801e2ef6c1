// The settings page: the drive list with its default, the installation
// folder, and the options adapted to the mode.
#include "wizard/control_ids.h"
#include "wizard_harness.h"

namespace velmor {
namespace {

constexpr uint64_t kMiB = 1048576;

// The choice goes by letter and not by position: C, D and E give index 2, C and F give 0, and F
// alone gives -1 although it is listed. Without a choice the engine's folder is empty, the info
// label shows dots and the run button stays disabled.
TEST(WizardDrives, ListsFixedDrivesAndSelectsEThenDThenC) {
  using D = FakePlatform::Drive;
  const D fixed{DriveType::kFixed, 2048 * kMiB};
  struct Case {
    std::map<char, D> drives;
    std::string letters;  // the items, in order
    int selected;
  } cases[] = {
      {{{'C', fixed}, {'D', fixed}}, "CD", 1},
      {{{'C', fixed}, {'D', fixed}, {'E', fixed}}, "CDE", 2},
      {{{'C', fixed}, {'F', fixed}}, "CF", 0},
      {{{'F', fixed}}, "F", -1},
      {{}, "", -1},
      // Never listed: A and B, and drives that are not fixed disks.
      {{{'A', fixed},
        {'B', fixed},
        {'C', fixed},
        {'D', {DriveType::kRemovable, kMiB}},
        {'E', {DriveType::kRemote, kMiB}},
        {'G', {DriveType::kCdRom, kMiB}},
        {'H', {DriveType::kRamDisk, kMiB}},
        {'Z', fixed}},
       "CZ",
       0},
  };
  for (const Case& c : cases) {
    WizardHarness h;
    h.fake.drives = c.drives;
    // The drives must be planted before Create, because the window fills its list and picks the
    // default while it starts. The harness owns the window, so f is valid only as long as h.form
    // is.
    TfrmSetup& f = h.Create();
    std::string shown;
    for (auto& item : f.cbDrive->Items()) {
      shown += item.letter;
      EXPECT_EQ(item.text, std::string(1, item.letter) + ":\\VelmorPay  (2048 MB bos)");
    }
    EXPECT_EQ(shown, c.letters);
    EXPECT_EQ(f.cbDrive->ItemIndex(), c.selected);
    std::string dir =
        c.selected < 0 ? "" : std::string(1, f.cbDrive->Items()[c.selected].letter) + ":\\VelmorPay";
    EXPECT_EQ(f.Engine()->InstallDir(), dir);
    EXPECT_EQ(f.lblDriveInfo->Text(), c.selected < 0 ? "..." : dir);
    h.ToSettings();
    EXPECT_EQ(f.btnNext->Enabled(), c.selected >= 0);
  }
}

// The bytes are divided and rounded down: 1048575 is one byte short of a mebibyte and shows 0, and
// the last row drops its 3 extra bytes, 500 * 1024 giving 512000. That row also exceeds 32 bits,
// so a narrower count would show. A failed query keeps the drive in the list with 0 instead of
// dropping it.
TEST(WizardDrives, FreeSpaceIsShownInWholeMebibytes) {
  struct Case {
    std::optional<uint64_t> free;
    const char* text;
  } cases[] = {
      {1048575, "D:\\VelmorPay  (0 MB bos)"},
      {1048576, "D:\\VelmorPay  (1 MB bos)"},
      {std::nullopt, "D:\\VelmorPay  (0 MB bos)"},  // the query failed
      {500ull * 1024 * kMiB + 3, "D:\\VelmorPay  (512000 MB bos)"},
  };
  for (const Case& c : cases) {
    WizardHarness h;
    h.fake.drives = {{'D', {DriveType::kFixed, c.free}}};
    TfrmSetup& f = h.Create();
    ASSERT_EQ(f.cbDrive->Items().size(), 1u);
    EXPECT_EQ(f.cbDrive->Items()[0].text, c.text);
  }
}

// Neither F nor G is a default letter, so the page opens without a choice. UserSelect takes the
// position in the list, 1 being G, and the one selection must update engine, label and button
// together.
TEST(WizardDrives, PickingADriveWhenNoneWasSelectedEnablesTheRunButton) {
  WizardHarness h;
  h.fake.drives = {{'F', {DriveType::kFixed, kMiB}}, {'G', {DriveType::kFixed, kMiB}}};
  TfrmSetup& f = h.Create();
  h.ToSettings();
  EXPECT_FALSE(f.btnNext->Enabled());
  f.cbDrive->UserSelect(1);
  EXPECT_EQ(f.Engine()->InstallDir(), "G:\\VelmorPay");
  EXPECT_EQ(f.lblDriveInfo->Text(), "G:\\VelmorPay");
  EXPECT_TRUE(f.btnNext->Enabled());
  EXPECT_EQ(f.btnNext->Text(), "Kur!");
}

struct PageState {
  bool warn_visible;
  std::string warn;
  bool demo_checked, demo_enabled, demo_visible;
  bool shortcut_visible;
  bool others_visible;
  std::string title, options;
};

void ExpectPage(TfrmSetup& f, const PageState& s) {
  EXPECT_EQ(f.lblUpdateWarn->Visible(), s.warn_visible);
  if (s.warn_visible) {
    EXPECT_EQ(f.lblUpdateWarn->Text(), s.warn);
  }
  EXPECT_EQ(f.OptionBox(TOptionId::kDemoData)->Checked(), s.demo_checked);
  EXPECT_EQ(f.OptionBox(TOptionId::kDemoData)->Enabled(), s.demo_enabled);
  EXPECT_EQ(f.OptionBox(TOptionId::kDemoData)->Visible(), s.demo_visible);
  EXPECT_EQ(f.OptionBox(TOptionId::kDesktopShortcut)->Visible(), s.shortcut_visible);
  for (TOptionId id : {TOptionId::kFirewall, TOptionId::kRemoteAccess, TOptionId::kVelmorSync}) {
    ui::TCheckBox* box = f.OptionBox(id);
    EXPECT_EQ(box->Visible(), s.others_visible);
    EXPECT_TRUE(box->Checked());
  }
  EXPECT_EQ(f.lblSettingsTitle->Text(), s.title);
  EXPECT_EQ(f.lblOptionsCaption->Text(), s.options);
}

TEST(WizardModeOptions, PageFollowsTheModeInItsFourCases) {
  const std::string found =
      "Mevcut kurulum algılandı - güncelleme yapılacak, verileriniz korunacaktır.";
  struct Case {
    const char* exe;
    bool installed;
    PageState page;
  } cases[] = {
      {"VelmorPaySetup.exe", false,
       {false, "", true, true, true, true, true, "Kurulum Ayarları", "Seçenekler:"}},
      {"VelmorPaySetup.exe", true,
       {true, found, false, false, true, true, true, "Kurulum Ayarları", "Seçenekler:"}},
      {"VelmorPayUpdate.exe", false,
       {true, "Tam güncelleme modu - tüm uygulama dosyaları güncellenecek.", false, false, false,
        true, false, "Güncelleme Ayarları", "Güncelleme Seçenekleri"}},
      {"VelmorPayDosyaUpdate.exe", true,
       {true, "Güncelleme modu - sadece uygulama dosyaları güncellenecek.", false, false, false,
        false, false, "Güncelleme Ayarları", "Güncelleme Seçenekleri"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + (c.installed ? " installed" : ""));
    WizardHarness h;
    h.fake.drives = {{'D', {DriveType::kFixed, kMiB}}};
    if (c.installed) h.fake.AddDir("D:\\VelmorPay\\Data\\zuvevuvi");
    if (c.installed) h.fake.AddFile("D:\\VelmorPay\\VelmorPay.exe");
    TfrmSetup& f = h.Create(c.exe);
    ExpectPage(f, c.page);
    EXPECT_TRUE(f.OptionBox(TOptionId::kDesktopShortcut)->Checked());
  }
}

// The settings page's option boxes in their order: name, identifier,
// caption and place, checked on a new installation's page.
TEST(WizardModeOptions, OptionBoxesSitInTheirRows) {
  struct Row {
    const char* name;
    int id;
    const char* caption;
    int top, height;
  } rows[] = {
      {"chkDemoData", 1057, "Demo ürünleri yükle (örnek stok verileri)", 205, 30},
      {"chkDesktopShortcut", 1058, "Masaüstü kısayolu oluştur", 239, 30},
      {"chkFirewall", 1059, "Güvenlik duvarı kurallarını otomatik ekle", 274, 30},
      {"chkRemoteAccess", 1060, "Uzak bağlantı izinlerini ayarla (ağ üzerinden erişim)", 307, 34},
      {"chkVelmorSync", 1061, "VelmorSync servisini kur (senkronizasyon)", 343, 33},
  };
  WizardHarness h;
  TfrmSetup& f = h.Create();
  h.ToSettings();
  std::vector<std::string> boxes, expected;
  for (ui::TControl* c : f.tsSettings->Children()) {
    if (c->Kind() == ui::TKind::kCheckBox) boxes.push_back(c->Name());
  }
  for (const Row& row : rows) expected.push_back(row.name);
  EXPECT_EQ(boxes, expected);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* box = dynamic_cast<ui::TCheckBox*>(f.Find(row.name));
    ASSERT_NE(box, nullptr);
    const ui::TBounds& b = box->Bounds();
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}),
              (std::vector<int>{19, row.top, 465, row.height}));
    EXPECT_EQ(box->Text(), row.caption);
    EXPECT_EQ(box->Font().height, 19);
    EXPECT_EQ(ControlIdOf(row.name), row.id);
    EXPECT_TRUE(box->Checked() && box->Enabled() && box->Visible());
  }
}

TEST(WizardModeOptions, ChangingTheDriveAdaptsThePageAgain) {
  WizardHarness h;
  h.fake.drives = {{'C', {DriveType::kFixed, kMiB}}, {'D', {DriveType::kFixed, kMiB}}};
  h.fake.AddDir("D:\\VelmorPay\\Data\\zuvevuvi");
  h.fake.AddFile("D:\\VelmorPay\\VelmorPay.exe");
  TfrmSetup& f = h.Create();
  h.ToSettings();
  EXPECT_EQ(f.Engine()->Mode(), TRunMode::kFileUpdate);
  EXPECT_FALSE(f.OptionBox(TOptionId::kDemoData)->Enabled());
  f.cbDrive->UserSelect(0);  // C: holds no installation
  EXPECT_EQ(f.Engine()->Mode(), TRunMode::kNewInstall);
  EXPECT_FALSE(f.lblUpdateWarn->Visible());
  EXPECT_TRUE(f.OptionBox(TOptionId::kDemoData)->Checked());
  EXPECT_TRUE(f.OptionBox(TOptionId::kDemoData)->Enabled());
  f.OptionBox(TOptionId::kDemoData)->Click();  // the user unchecks it
  EXPECT_FALSE(f.OptionBox(TOptionId::kDemoData)->Checked());
  f.cbDrive->UserSelect(1);
  f.cbDrive->UserSelect(0);
  // Checked again on every new-install drive.
  EXPECT_TRUE(f.OptionBox(TOptionId::kDemoData)->Checked());

  // In a full update, every change of drive checks the shortcut option again.
  WizardHarness u;
  u.fake.drives = {{'C', {DriveType::kFixed, kMiB}}, {'D', {DriveType::kFixed, kMiB}}};
  TfrmSetup& g = u.Create("VelmorPayUpdate.exe");
  u.ToSettings();
  g.OptionBox(TOptionId::kDesktopShortcut)->Click();
  EXPECT_FALSE(g.OptionBox(TOptionId::kDesktopShortcut)->Checked());
  g.cbDrive->UserSelect(0);
  EXPECT_TRUE(g.OptionBox(TOptionId::kDesktopShortcut)->Checked());
  EXPECT_EQ(g.btnNext->Text(), "Güncelle!");
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// The database of a removed installation, without the application: a new
// installation that keeps it, said on the page, without demo products.
TEST(WizardModeOptions, KeptDataIsANewInstallationWithoutDemoProducts) {
  WizardHarness h;
  h.fake.drives = {{'D', {DriveType::kFixed, kMiB}}};
  h.fake.AddDir("D:\\VelmorPay\\Data\\zuvevuvi");
  TfrmSetup& f = h.Create();
  EXPECT_EQ(f.Engine()->Mode(), TRunMode::kNewInstall);
  EXPECT_TRUE(f.Engine()->FoundKeptData());
  ExpectPage(f, {true,
                 "Önceki kurulumdan kalan veritabanı bulundu - yeni kurulum yapılacak, veritabanı "
                 "korunacak.",
                 false, false, true, true, true, "Kurulum Ayarları", "Seçenekler:"});
}

// The interactive update edition refuses a folder without the application
// and stays on the page, so that another drive can be chosen.
TEST(WizardModeOptions, AnUpdateEditionNeedsAnInstallation) {
  WizardHarness h;
  TfrmSetup& f = h.Create("VelmorPayDosyaUpdate-3.2.3.exe");
  h.StartRun();
  EXPECT_EQ(f.CurrentPage(), 1);
  EXPECT_FALSE(h.payload->started);
  ASSERT_EQ(h.ui.boxes.size(), 1u);
  EXPECT_EQ(h.ui.boxes[0].text,
            "Bu klasörde kurulu VelmorPay bulunamadı, güncelleme yapılmadı: C:\\VelmorPay\r\n\r\n"
            "Güncelleme kurulu bir VelmorPay gerektirir; önce VelmorPaySetup.exe ile kurun.");
  // An update killed after moving the application aside left its journal:
  // the retry goes on, and its start puts the application back.
  WizardHarness retry;
  retry.fake.AddFile("C:\\VelmorPay\\update.journal", "VELMORPAY-UPDATE 1\r\n");
  TfrmSetup& g = retry.Create("VelmorPayUpdate-3.2.3.exe");
  EXPECT_EQ(g.Engine()->Mode(), TRunMode::kFullUpdate);
  retry.ui.answers = {ui::TMsgResult::kYes};
  retry.StartRun();
  EXPECT_EQ(g.CurrentPage(), 2);
  EXPECT_TRUE(retry.WaitRunEnd());
}

}  // namespace
}  // namespace velmor
