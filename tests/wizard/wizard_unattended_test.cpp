// The window with switches: runs without pages through the same flow, the
// checks at start with their exit codes, the log file, the one-installer
// guard, and the exit codes of the interactive wizard.
#include <functional>
#include <sstream>

#include "wizard_harness.h"

namespace velmor {
namespace {

using ui::TMsgKind;
using ui::TMsgResult;

// The log file's default place. The digits in its name and the Tarih field of the header come from
// the same fake clock, which stands still, so the tests can name the file in advance.
const char kTemp[] = "C:\\Users\\kasa\\AppData\\Local\\Temp\\";
const char kDefaultLog[] = "C:\\Users\\kasa\\AppData\\Local\\Temp\\VelmorPaySetup_20261214103000.log";

// The lines of a file written with CR LF.
std::vector<std::string> FileLines(FakePlatform& fake, const std::string& path) {
  std::string text = fake.ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // Every line must end with CR LF, the last one too: for "a\r\nb\r\n" start goes 0, 3, 6, and 6
  // is the size, so no empty line is added at the end.
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // An ASSERT needs a function that returns void, so the failure is recorded with EXPECT and the
    // break ends the loop; without the break, end + 2 would wrap around to 1 and the text be read
    // again.
    EXPECT_NE(end, std::string::npos) << "a line without CR LF in " << path;
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Compares whole lines, so an expected line needs its leading spaces and its end.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool ShellOpened(WizardHarness& h) {
  for (auto& line : h.fake.Journal()) {
    if (line.find("shell open") != std::string::npos) return true;
  }
  return false;
}

TEST(WizardUnattended, SilentUpdateTakesTheWizardsRoadWithoutABox) {
  for (const char* args : {"/VERYSILENT /SUPPRESSMSGBOXES", "/SILENT /SUPPRESSMSGBOXES", "/SILENT"}) {
    SCOPED_TRACE(args);
    WizardHarness h;
    h.PrepareUpdate();
    h.fake.desktop_shell = true;
    h.args = args;
    TfrmSetup& f = h.Create("VelmorPayUpdate-3.2.1.exe");
    EXPECT_TRUE(f.IsInstalling());  // no page waits for a click
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
    EXPECT_EQ(f.ExitCode(), kExitSuccess);
    EXPECT_TRUE(h.ui.boxes.empty());
    EXPECT_EQ(f.CurrentPage(), 3);
    // The same archive moves and engine run as after "Güncelle!".
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), "old");
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), std::string(4096, 'n'));
    EXPECT_FALSE(ShellOpened(h));  // VelmorPay.exe is there, but nobody is at the screen
    bool progress_window = std::string(args).find("/SILENT") == 0;
    ASSERT_EQ(f.pnlSilent != nullptr, progress_window);
    if (progress_window) {
      EXPECT_TRUE(f.pnlSilent->Visible());
      EXPECT_FALSE(f.pnlSidebar->Visible() || f.pnlContent->Visible());
      EXPECT_EQ(f.Bounds().width, 420);
      EXPECT_EQ(f.lblSilentStep->Text(), f.lblCurrentStep->Text());
      EXPECT_EQ(f.pbSilent->Position(), 100);
    }
    std::vector<std::string> memo = h.Log();
    h.form.reset();

    // The log file: the header, the answered question, every line of the
    // log view in order, and the exit code.
    std::vector<std::string> log = FileLines(h.fake, kDefaultLog);
    ASSERT_GE(log.size(), memo.size() + 3);
    EXPECT_EQ(log[0], std::string("VelmorPay Kurulum Günlüğü | Tarih: 2026-12-14 10:30:00 | ") +
                          "Dosya: VelmorPayUpdate-3.2.1.exe | Sürüm: 3.2.1 | Anahtarlar: " + args);
    EXPECT_EQ(log[1],
              "  Soru otomatik olarak \"Evet\" yanıtlandı: TAM GÜNCELLEME YAPILACAK Tüm uygulama "
              "dosyaları güncellenecek. Veritabanınız ve ayarlarınz korunacaktır. Devam edilsin mi?");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end() - 1), memo);
    EXPECT_EQ(log.back(), "Çıkış kodu: 0");
  }
}

TEST(WizardUnattended, FolderAndOptionSwitchesReachTheEngine) {
  WizardHarness h;
  h.fake.drives['C'] = {DriveType::kFixed, 1ull << 30};
  h.fake.drives['D'] = {DriveType::kFixed, 1ull << 30};
  h.payload->hold = true;
  h.args = "/VERYSILENT /SUPPRESSMSGBOXES /DIR=c:\\Kasa\\VelmorPay\\ /NODEMO /NOSYNC /NOFIREWALL";
  TfrmSetup& f = h.Create();
  ASSERT_TRUE(f.IsInstalling());
  TSetupEngine& e = *f.Engine();
  EXPECT_EQ(e.InstallDir(), "C:\\Kasa\\VelmorPay");
  EXPECT_EQ(e.Mode(), TRunMode::kNewInstall);
  EXPECT_FALSE(e.Options().Get(TOptionId::kDemoData));
  EXPECT_TRUE(e.Options().Get(TOptionId::kDesktopShortcut));
  EXPECT_FALSE(e.Options().Get(TOptionId::kFirewall));
  EXPECT_TRUE(e.Options().Get(TOptionId::kRemoteAccess));
  EXPECT_FALSE(e.Options().Get(TOptionId::kVelmorSync));
  h.payload->Release();
  h.form.reset();

  // An installation in the folder of /DIR= is found there: the same
  // question, answered Yes, and a file update.
  WizardHarness u;
  u.fake.drives['D'] = {DriveType::kFixed, 1ull << 30};
  u.fake.AddDir("D:\\Apps\\VelmorPay\\Data\\zuvevuvi");
  u.fake.AddFile("D:\\Apps\\VelmorPay\\VelmorPay.exe");
  u.payload->hold = true;
  u.args = "/VERYSILENT /DIR=D:\\Apps\\VelmorPay";
  TfrmSetup& g = u.Create();
  ASSERT_TRUE(g.IsInstalling());
  EXPECT_EQ(g.Engine()->Mode(), TRunMode::kFileUpdate);
  EXPECT_FALSE(g.Engine()->Options().Get(TOptionId::kDemoData));
  EXPECT_TRUE(u.ui.boxes.empty());
  u.payload->Release();
}

// Each option's switch alone (the names are the parser's test's) clears its
// option in the engine and no other.
TEST(WizardUnattended, EachOptionSwitchClearsExactlyItsOption) {
  for (const TOptionRow& option : OptionTable()) {
    SCOPED_TRACE(option.switch_name);
    WizardHarness h;
    h.payload->hold = true;
    h.args = std::string("/VERYSILENT /SUPPRESSMSGBOXES ") + option.switch_name;
    TfrmSetup& f = h.Create();
    ASSERT_TRUE(f.IsInstalling());
    for (const TOptionRow& row : OptionTable()) {
      EXPECT_EQ(f.Engine()->Options().Get(row.id), row.id != option.id) << row.switch_name;
    }
    h.payload->Release();
    h.form.reset();
  }
}

TEST(WizardUnattended, FolderAndOptionSwitchesPresetTheWizardToo) {
  WizardHarness h;
  h.fake.drives['C'] = {DriveType::kFixed, 1ull << 30};
  h.fake.drives['D'] = {DriveType::kFixed, 1ull << 30};
  h.args = "/DIR=C:\\Kasa\\VelmorPay /NOSYNC";
  TfrmSetup& f = h.Create();
  EXPECT_EQ(f.CurrentPage(), 0);
  EXPECT_FALSE(f.IsInstalling());
  EXPECT_EQ(f.Engine()->InstallDir(), "C:\\Kasa\\VelmorPay");
  EXPECT_EQ(f.lblDriveInfo->Text(), "C:\\Kasa\\VelmorPay");
  EXPECT_EQ(f.cbDrive->ItemIndex(), 0);
  EXPECT_FALSE(f.OptionBox(TOptionId::kVelmorSync)->Checked());
  EXPECT_TRUE(f.OptionBox(TOptionId::kDemoData)->Checked());
  EXPECT_TRUE(f.chkRunApp->Checked());
  h.StartRun();
  EXPECT_FALSE(f.Engine()->Options().Get(TOptionId::kVelmorSync));
}

TEST(WizardUnattended, RefusalsAtStartEndWithTheirExitCodes) {
  const std::string bad_box =
      "Komut satırı anahtarları hatalı!\r\n\r\nBilinmeyen anahtar: /FOO\r\n\r\n"
      "Kullanılabilir anahtarlar için /? ile çalıştırın.";
  const std::string another =
      "Başka bir VelmorPay kurulumu veya güncellemesi şu anda çalışıyor.\r\n\r\n"
      "Lütfen o bitince yeniden deneyin.";
  const std::string not_fixed =
      "Komut satırı anahtarları hatalı!\r\n\r\nKurulum klasörü sabit bir diskte değil: "
      "E:\\VelmorPay\r\n\r\nKullanılabilir anahtarlar için /? ile çalıştırın.";
  // In the log the line breaks of a message become single spaces, so one message stays one line.
  const std::string not_admin_line =
      "!!! HATA: BU PROGRAM YONETICI OLARAK CALISTIRILMALI! EXE'ye Sağ tıklayın > Yönetici "
      "olarak çalıştır seçin. Admin hakları olmadan servisler kurulamaz.";
  // The rows give 87 for switches that cannot be used, 1618 while another installer runs and 1603
  // without administrator rights. A silent switch counts even when another switch is wrong:
  // /VERYSILENT /FOO shows no box. /SILENT still shows one for a refused folder, but none when
  // another installer runs.
  struct Case {
    std::string args;
    bool other_running, admin;
    int exit_code;
    std::string box;       // the one box shown, or empty for none
    std::string log_line;  // a line the log file holds
  } cases[] = {
      {"/FOO", false, true, 87, bad_box,
       "!!! HATA: Komut satırı anahtarları hatalı! Bilinmeyen anahtar: /FOO Kullanılabilir "
       "anahtarlar için /? ile çalıştırın."},
      {"/FOO /SUPPRESSMSGBOXES", false, true, 87, "", "Çıkış kodu: 87"},
      {"/VERYSILENT /FOO", false, true, 87, "", "Çıkış kodu: 87"},
      {"/SILENT /DIR=E:\\VelmorPay", false, true, 87, not_fixed, "Çıkış kodu: 87"},
      {"/VERYSILENT /DIR=E:\\VelmorPay", false, true, 87, "", "Çıkış kodu: 87"},
      {"/HELP", false, true, 0, SwitchesHelpText(), "Çıkış kodu: 0"},
      {"", true, true, 1618, another,
       "!!! HATA: Başka bir VelmorPay kurulumu veya güncellemesi şu anda çalışıyor. Lütfen o "
       "bitince yeniden deneyin."},
      {"/SILENT", true, true, 1618, "", "Çıkış kodu: 1618"},
      {"", false, false, 1603, "", not_admin_line},  // the box of the wizard itself
      {"/VERYSILENT /SUPPRESSMSGBOXES", false, false, 1603, "", not_admin_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + (c.other_running ? " (another running)" : "") +
                 (c.admin ? "" : " (no administrator)"));
    WizardHarness h;
    h.fake.drives['C'] = {DriveType::kFixed, 1ull << 30};
    // E exists but is removable, so /DIR=E:\VelmorPay is refused for the drive's type and not for
    // its absence.
    h.fake.drives['E'] = {DriveType::kRemovable, 1ull << 30};
    h.fake.other_installer_running = c.other_running;
    h.fake.admin = c.admin;
    h.args = c.args;
    TfrmSetup& f = h.Create();
    EXPECT_TRUE(h.ui.terminated);
    EXPECT_FALSE(f.IsInstalling());
    EXPECT_EQ(f.ExitCode(), c.exit_code);
    size_t boxes = c.box.empty() ? 0 : 1;
    // This row leaves box empty because the start test checks that text; the box is still counted.
    if (!c.admin && c.args.empty()) boxes = 1;
    ASSERT_EQ(h.ui.boxes.size(), boxes);
    if (!c.box.empty()) {
      EXPECT_EQ(h.ui.boxes[0].text, c.box);
    }
    h.form.reset();
    std::vector<std::string> log = FileLines(h.fake, kDefaultLog);
    ASSERT_FALSE(log.empty());
    // Searching backwards from position 0 can match only there, so this asks whether the line
    // starts with the text; the time after it is left open.
    EXPECT_EQ(log[0].rfind("VelmorPay Kurulum Günlüğü | Tarih: ", 0), 0u);
    EXPECT_TRUE(Contains(log, c.log_line));
    EXPECT_EQ(log.back(), "Çıkış kodu: " + std::to_string(c.exit_code));
  }
}

// Unlike the /HELP row above, which shows a box, /VERYSILENT sends the same text to the console,
// with a CR LF added. Asking for help is no error, so the run counts as a success.
TEST(WizardUnattended, HelpIsPrintedWhenNoWindowMayAppear) {
  WizardHarness h;
  h.args = "/? /VERYSILENT";
  TfrmSetup& f = h.Create();
  EXPECT_EQ(f.ExitCode(), kExitSuccess);
  EXPECT_TRUE(h.ui.boxes.empty());
  EXPECT_EQ(h.fake.console, SwitchesHelpText() + "\r\n");
}

TEST(WizardUnattended, OneInstallerAtATime) {
  WizardHarness h;
  TfrmSetup& first = h.Create();
  EXPECT_EQ(first.CurrentPage(), 0);
  // Both windows share the fake platform and with it the lock, but each has its own back end, so
  // what the second one does can be told apart. Neither this window nor the third gets as far as
  // unpacking, so a factory that returns null will do.
  ui::HeadlessBackend second_ui;
  auto second = std::make_unique<TfrmSetup>(h.fake, second_ui, [] { return nullptr; },
                                            ParseSwitches("/VERYSILENT"));
  EXPECT_EQ(second->ExitCode(), kExitAnotherInstaller);
  EXPECT_TRUE(second_ui.terminated);
  EXPECT_TRUE(second_ui.boxes.empty());
  // Two installers in the same second: the second one's log does not take
  // the first one's file.
  EXPECT_EQ(second->LogFile()->Path(), std::string(kTemp) + "VelmorPaySetup_20261214103000_2.log");
  // The refused window goes first, while the first still holds the lock; only then is the first
  // one destroyed. The third then shows that the lock is free again and that the refused one left
  // nothing behind.
  second.reset();
  h.form.reset();
  ui::HeadlessBackend third_ui;
  TfrmSetup third(h.fake, third_ui, [] { return nullptr; });
  EXPECT_FALSE(third_ui.terminated);  // the lock went with the first window
}

// The file is written after what it holds: a file named by mistake (or on
// purpose) keeps its content.
TEST(WizardUnattended, LogSwitchAppendsToTheFileInItsFolder) {
  WizardHarness h;
  h.fake.AddFile("D:\\Logs\\kasa 1\\kurulum.log", "earlier run\r\n");
  // The unknown switch ends the program at start, which keeps the file short: the earlier line,
  // the header, the error and the exit code make the four lines expected below.
  h.args = "/LOG=\"D:\\Logs\\kasa 1\\kurulum.log\" /FOO";
  h.Create();
  h.form.reset();
  std::vector<std::string> log = FileLines(h.fake, "D:\\Logs\\kasa 1\\kurulum.log");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "earlier run");
  EXPECT_EQ(log[1],
            "VelmorPay Kurulum Günlüğü | Tarih: 2026-12-14 10:30:00 | Dosya: VelmorPaySetup.exe | "
            "Sürüm: 3.2.0 | Anahtarlar: /LOG=\"D:\\Logs\\kasa 1\\kurulum.log\" /FOO");
  EXPECT_FALSE(h.fake.Exists(kDefaultLog));
}

// A missing folder is never created, and no link is followed, at the file
// or on its way: the log goes to the default place with a warning line.
TEST(WizardUnattended, LogSwitchFallsBackToTheDefaultPlace) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> plant;
  } cases[] = {
      {"missing folder", [](FakePlatform&) {}},
      {"a file where the folder should be",
       [](FakePlatform& f) { f.AddFile("D:\\Logs", "x"); }},
      {"the file is a link", [](FakePlatform& f) { f.AddLink("D:\\Logs\\kurulum.log", false); }},
      {"the folder is a link",
       [](FakePlatform& f) {
         // The link comes first and a file is put behind it, so that writing through the link
         // would change content the test can compare.
         f.AddLink("D:\\Logs", true);
         f.AddFile("D:\\Logs\\kurulum.log", "behind the link");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardHarness b;
    c.plant(b.fake);
    b.args = "/LOG=D:\\Logs\\kurulum.log";
    b.Create();
    b.form.reset();
    std::vector<std::string> log = FileLines(b.fake, kDefaultLog);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "  ! UYARI: Günlük dosyası açılamadı: D:\\Logs\\kurulum.log");
    if (std::string(c.name) == "missing folder") {
      EXPECT_FALSE(b.fake.Exists("D:\\Logs"));
    }
    // A path that is itself a link is left out; where an ordinary file answers, it is the planted
    // one and must be unchanged.
    if (b.fake.Exists("D:\\Logs\\kurulum.log") && !b.fake.IsLink("D:\\Logs\\kurulum.log")) {
      EXPECT_EQ(b.fake.ReadFile("D:\\Logs\\kurulum.log"), "behind the link");
    }
  }
}

// Control characters of the switches never reach the file raw: a value
// cannot add lines of its own.
TEST(WizardUnattended, ControlCharactersOfSwitchesAreShownEscaped) {
  WizardHarness h;
  // The quotes around the whole switch make CR, LF and the escape byte part of one value. In the
  // C++ literal \x1b ends at the bracket, which is no hexadecimal digit.
  h.args = "/VERYSILENT \"/DIR=C:\\x\r\n!!! HATA: sahte\x1b[2J\"";
  h.Create();
  h.form.reset();
  std::vector<std::string> log = FileLines(h.fake, kDefaultLog);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "VelmorPay Kurulum Günlüğü | Tarih: 2026-12-14 10:30:00 | Dosya: VelmorPaySetup.exe | "
                    "Sürüm: 3.2.0 | Anahtarlar: /VERYSILENT \"/DIR=C:\\x\\x0D\\x0A!!! HATA: sahte\\x1B[2J\"");
  for (const std::string& line : log) {
    // If the line break had been written raw, the rest of the value would start a line that looks
    // like a real error.
    EXPECT_NE(line.rfind("!!! HATA: sahte", 0), 0u) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  EXPECT_EQ(log.back(), "Çıkış kodu: 87");
}

// With /SILENT alone a failure still shows its box; with both switches only the exit code and the
// log tell of it. The box gives the general message and the log file's path, while the payload's
// own reason stands in the log.
TEST(WizardUnattended, SilentFailuresEndWith1603AndTheirReasonInTheLog) {
  struct Case {
    const char* args;
    size_t boxes;
  } cases[] = {{"/VERYSILENT /SUPPRESSMSGBOXES", 0}, {"/SILENT", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WizardHarness h;
    h.fake.drives['C'] = {DriveType::kFixed, 1ull << 30};
    h.payload->error = "ZIP arsiv acma basarisiz: bozuk";
    h.args = c.args;
    TfrmSetup& f = h.Create();
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
    EXPECT_EQ(f.ExitCode(), kExitFailed);
    ASSERT_EQ(h.ui.boxes.size(), c.boxes);
    // The one row with a box is also the one with the progress window, so its label may be read
    // just here.
    if (c.boxes) {
      EXPECT_EQ(h.ui.boxes[0].kind, TMsgKind::kError);
      EXPECT_EQ(h.ui.boxes[0].text, "Kurulum Başarısız!\r\n\r\nHATA: Dosyalar çıkartılamadı\r\n\r\n"
                                    "Günlük dosyası: " + std::string(kDefaultLog));
      EXPECT_EQ(f.lblSilentStep->Text(), "HATA: Dosyalar çıkartılamadı");
      EXPECT_EQ(f.lblSilentStep->Font().color, 255u);
    }
    h.form.reset();
    std::vector<std::string> log = FileLines(h.fake, kDefaultLog);
    EXPECT_TRUE(Contains(log, "!!! PAYLOAD HATASI: ZIP arsiv acma basarisiz: bozuk"));
    EXPECT_EQ(log.back(), "Çıkış kodu: 1603");
  }
}

TEST(WizardUnattended, InteractiveWizardEndsWithTheSameExitCodes) {
  {  // closed on the welcome page
    WizardHarness h;
    TfrmSetup& f = h.Create();
    f.btnCancel->Click();
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(f.ExitCode(), kExitCancelled);
  }
  {  // "Kapat" on the failure screen
    WizardHarness h;
    h.fake.drives['C'] = {DriveType::kFixed, 1ull << 30};
    h.payload->dir.clear();
    TfrmSetup& f = h.Create();
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    f.btnNext->Click();
    EXPECT_EQ(f.ExitCode(), kExitFailed);
  }
  {  // "Bitir" after a run; the question and its answer are logged
    WizardHarness h;
    h.PrepareConfirmedUpdate();
    h.fake.desktop_shell = true;
    TfrmSetup& f = h.Create();
    EXPECT_TRUE(f.chkRunApp->Checked());
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    f.btnNext->Click();
    EXPECT_EQ(f.ExitCode(), kExitSuccess);
    EXPECT_TRUE(ShellOpened(h));
    h.form.reset();
    EXPECT_TRUE(Contains(FileLines(h.fake, kDefaultLog),
                         "  Soru: GÜNCELLEME ALGILANDI! Mevcut verileriniz korunacaktır. Devam "
                         "etmeden önce YEDEK ALMANIZ onerilir! Devam edilsin mi? -> Evet"));
  }
}

TEST(WizardUnattended, LocalSystemNeverStartsTheApplication) {
  WizardHarness h;
  h.PrepareUpdate();
  h.fake.desktop_shell = true;
  h.fake.local_system = true;
  h.ui.answers = {TMsgResult::kYes};
  TfrmSetup& f = h.Create();
  h.StartRun();
  ASSERT_TRUE(h.WaitRunEnd());
  ASSERT_EQ(f.CurrentPage(), 3);
  EXPECT_FALSE(f.chkRunApp->Showing() || f.chkRunApp->Checked());
  f.btnNext->Click();
  EXPECT_TRUE(f.Closed());
  EXPECT_FALSE(ShellOpened(h));
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Under LocalSystem (fleet tools) nobody sees a window: every run is one
// without a window or a box, and the log file says why.
TEST(WizardUnattended, LocalSystemNeverWaitsForAPerson) {
  WizardHarness h;
  h.fake.local_system = true;
  h.payload->dir = "";  // a damaged payload: the failure needs no box either
  // No switch is given, yet the run is under way as soon as the window is created.
  TfrmSetup& f = h.Create();
  EXPECT_FALSE(f.ShowsWindow());
  EXPECT_TRUE(f.IsInstalling());
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
  EXPECT_EQ(f.ExitCode(), kExitFailed);
  EXPECT_TRUE(h.ui.boxes.empty());
  std::string log_path = f.LogFile()->Path();
  h.form.reset();
  std::vector<std::string> log = FileLines(h.fake, log_path);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1],
            "  LocalSystem hesabıyla çalışıyor: /VERYSILENT /SUPPRESSMSGBOXES ile çalışılıyor "
            "(kimsenin görmediği pencere ve soru yok)");
}

// /SUPPRESSMSGBOXES shows no box: a question is answered "Evet", as the
// help says, also in the wizard.
TEST(WizardUnattended, SuppressedBoxesAnswerQuestionsYes) {
  WizardHarness h;
  h.PrepareUpdate();
  h.args = "/SUPPRESSMSGBOXES";
  TfrmSetup& f = h.Create();
  // The wizard still waits for its pages; only the question inside StartRun is gone. No answer is
  // queued, and a box would show up in the list checked below.
  h.StartRun();
  EXPECT_TRUE(f.IsInstalling());
  EXPECT_TRUE(h.ui.boxes.empty());
  ASSERT_TRUE(h.WaitRunEnd());
  EXPECT_EQ(f.ExitCode(), kExitSuccess);
}

// Updates go where the uninstall entry says the installation is, even with
// another fixed drive that the default would pick; /DIR= still wins. An
// update edition where nothing is installed changes nothing.
TEST(WizardUnattended, UpdatesGoWhereTheEntrySaysTheInstallationIs) {
  struct Case {
    const char* args;
    bool installed;
    const char* target;
    int exit_code;
  } cases[] = {
      {"/VERYSILENT", true, "C:\\VP", kExitSuccess},
      {"/VERYSILENT /DIR=E:\\VelmorPay", true, "E:\\VelmorPay", kExitFailed},
      {"/VERYSILENT", false, "E:\\VelmorPay", kExitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + (c.installed ? " installed" : ""));
    WizardHarness h;
    h.fake.drives['D'] = {DriveType::kFixed, 1ull << 30};
    h.fake.drives['E'] = {DriveType::kFixed, 1ull << 30};
    if (c.installed) {
      h.fake.AddFile("C:\\VP\\VelmorPay.exe", "old");
      h.fake.AddDir("C:\\VP\\Data\\zuvevuvi");
      h.fake.registry[kUninstallEntryKey] = {{"InstallLocation", "REG_SZ", "C:\\VP"}};
    }
    h.AddExtracted("VelmorPay.exe", "new");
    h.args = c.args;
    TfrmSetup& f = h.Create("VelmorPayUpdate-3.2.3.exe");
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed() || h.ui.terminated; }));
    EXPECT_EQ(f.Engine()->InstallDir(), c.target);
    EXPECT_EQ(f.ExitCode(), c.exit_code);
    if (c.exit_code == kExitSuccess) EXPECT_EQ(h.fake.ReadFile("C:\\VP\\VelmorPay.exe"), "new");
    else EXPECT_FALSE(h.fake.Exists(c.target));  // nothing changed, no folder made
    EXPECT_FALSE(h.payload->started && c.exit_code != kExitSuccess);
  }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// An update older than the installed version ends with 1603 and its reason
// in the log, the installation untouched; /ALLOWDOWNGRADE lets it run.
TEST(WizardUnattended, AnOlderUpdateEndsWith1603UnlessAllowed) {
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "allowed" : "refused");
    WizardHarness h;
    h.PrepareUpdate();
    RecordInstalledVersion(h.fake, "3.10.0");
    h.args = std::string("/VERYSILENT /SUPPRESSMSGBOXES") + (allow ? " /ALLOWDOWNGRADE" : "");
    TfrmSetup& f = h.Create("VelmorPayUpdate-3.9.0.exe");
    ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
    EXPECT_EQ(f.ExitCode(), allow ? kExitSuccess : kExitFailed);
    h.form.reset();
    std::vector<std::string> log = FileLines(h.fake, kDefaultLog);
    EXPECT_EQ(Contains(log, "!!! HATA: Kurulu sürüm (3.10.0) bu paketin sürümünden (3.9.0) daha "
                            "yeni; eski sürüme dönülmedi, hiçbir şey değiştirilmedi. Bilerek "
                            "eski sürüme dönmek için kurulumu /ALLOWDOWNGRADE anahtarıyla "
                            "çalıştırın."),
              !allow);
    EXPECT_EQ(Contains(log, "  ! UYARI: /ALLOWDOWNGRADE verildi, sürüm denetimi atlandı: kurulu "
                            "3.10.0, paket 3.9.0"),
              allow);
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"),
              allow ? std::string(4096, 'n') : "old");
  }
}

// /DBPASSWORDFILE reaches the engine: a file others may read fails the run.
TEST(WizardUnattended, APasswordFileOthersCanReadEndsWith1603) {
  WizardHarness h;
  h.fake.drives['C'] = {DriveType::kFixed, 1ull << 30};
  h.fake.AddFile("C:\\Kurulum\\sifre.txt", "Zincir.2026\r\n");
  // Three entries of a Windows access list: full access for SYSTEM (SY) and Administrators (BA),
  // read access for ordinary users (BU). The last one alone makes the file unacceptable.
  h.fake.security["C:\\Kurulum\\sifre.txt"] = "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";
  h.args = "/VERYSILENT /DBPASSWORDFILE=C:\\Kurulum\\sifre.txt";
  TfrmSetup& f = h.Create();
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
  EXPECT_EQ(f.ExitCode(), kExitFailed);
  h.form.reset();
  std::vector<std::string> log = FileLines(h.fake, kDefaultLog);
  EXPECT_TRUE(Contains(log, "!!! HATA: Şifre dosyasını yönetici olmayan kullanıcılar "
                            "okuyabiliyor ya da değiştirebiliyor, güvenlik nedeniyle "
                            "kullanılmadı: C:\\Kurulum\\sifre.txt (dosyaya yalnızca "
                            "Administrators ve SYSTEM erişebilmeli)"));
  // Searches for a part of the password, so that even a line quoting the file only in part would
  // fail.
  for (const std::string& line : log) EXPECT_EQ(line.find("Zincir"), std::string::npos) << line;
}

}  // namespace
}  // namespace velmor
