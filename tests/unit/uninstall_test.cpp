// The removal of an installation on the fake platform: what it stops,
// removes and keeps, what it leaves to others, its refusals, and a removal
// cut short that a second run finishes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

const char kRule[] = "========================================";
const char kDesktop[] = "C:\\Users\\Public\\Desktop";

// An installation in C:\VelmorPay with its services, shortcuts and entry;
// the uninstaller runs from the folder.
void LayOutInstallation(EngineHarness& h) {
  FakePlatform& f = h.fake;
  const std::string i = "C:\\VelmorPay\\";
  for (const char* rel : {"VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe",
                          "resources\\app.asar", "VelmorServis\\VelmorServer.exe",
                          "mariadb\\bin\\mariadbd.exe", "mariadb\\my.ini", "db-config.json",
                          "Data\\zuvevuvi\\urun.ibd", "Data\\ibdata1"}) {
    f.AddFile(i + rel, "x");
  }
  f.SetReadOnly(i + "resources\\app.asar");
  f.exe_path = i + "Uninstall VelmorPay.exe";
  f.service_configs["VelmorService"] = {"LocalSystem",
                                        "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /service"};
  f.service_configs["ZuvevuVI"] = {
      "LocalSystem", "\"C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --defaults-file=x ZuvevuVI"};
  f.service_states["VelmorService"] = {ServiceState::kRunning, ServiceState::kStopPending,
                                       ServiceState::kStopped};
  f.service_states["ZuvevuVI"] = {ServiceState::kRunning, ServiceState::kStopped};
  f.shell_folders[ShellFolder::kCommonDesktop] = kDesktop;
  f.AddFile(std::string(kDesktop) + "\\VelmorPay.lnk", "lnk C:\\VelmorPay\\VelmorPay.exe");
  f.AddFile(std::string(kDesktop) + "\\Baskio.lnk", "lnk C:\\VelmorPay\\Baskio.exe");
  f.registry[kUninstallEntryKey] = {{"InstallLocation", "REG_SZ", "C:\\VelmorPay"}};
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.engine.AskUninstall();
  h.engine.DetectExistingInstall();
}

TEST(Uninstall, RemovesWhatTheInstallationMadeAndKeepsTheData) {
  EngineHarness h;
  LayOutInstallation(h);
  // A link to a folder elsewhere, with what shows through it: the link
  // goes as a link, what it leads to stays.
  h.fake.AddLink("C:\\VelmorPay\\Yedek", true);
  h.fake.AddFile("C:\\VelmorPay\\Yedek\\rapor.pdf", "outside");
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_FALSE(h.fake.IsLink("C:\\VelmorPay\\Yedek"));
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\Yedek\\rapor.pdf"), "outside");
  EXPECT_EQ(h.Lines(),
            Concat({{kRule, "VelmorPay Kurulum", "Hedef: C:\\VelmorPay", "Mod: KALDIRMA", kRule, "",
                     "[KALDIRMA] Uygulama ve servisler durduruluyor..."},
                    StopAllLines(),
                    {"  OK",
                     "[KALDIRMA] Servisler kaldırılıyor...",
                     "  VelmorService durduruldu ve kaldırıldı",
                     "  ZuvevuVI durduruldu ve kaldırıldı", "  OK",
                     "[KALDIRMA] Güvenlik duvarı kuralları siliniyor...",
                     "  > netsh advfirewall firewall delete rule name=\"ZuvevuVI\"",
                     "  > netsh advfirewall firewall delete rule name=\"VelmorSync\"", "  OK",
                     "[KALDIRMA] Kısayollar siliniyor...",
                     std::string("  Desktop yolu: ") + kDesktop,
                     "  VelmorPay.lnk silindi", "  Baskio.lnk silindi", "  OK",
                     "[KALDIRMA] Dosyalar siliniyor...", "  Veriler korundu: C:\\VelmorPay\\Data",
                     "  Kaldırma programı kapanınca silinecek: C:\\VelmorPay\\Uninstall "
                     "VelmorPay.exe",
                     "  OK", "[KALDIRMA] Program Ekle/Kaldır kaydı siliniyor...", "  OK", "",
                     kRule, "KALDIRMA BAŞARIYLA TAMAMLANDI", kRule}}));
  EXPECT_EQ(h.fake.Tree("C:\\VelmorPay"),
            (Lines{"C:\\VelmorPay\\Data", "C:\\VelmorPay\\Data\\ibdata1",
                   "C:\\VelmorPay\\Data\\zuvevuvi", "C:\\VelmorPay\\Data\\zuvevuvi\\urun.ibd",
                   "C:\\VelmorPay\\Uninstall VelmorPay.exe",
                   "C:\\VelmorPay\\Yedek\\rapor.pdf"}));  // outside, seen through the link
  EXPECT_FALSE(h.fake.Exists(std::string(kDesktop) + "\\VelmorPay.lnk"));
  EXPECT_EQ(h.fake.registry.count(kUninstallEntryKey), 0u);
  Lines services;
  for (const std::string& e : h.fake.Journal()) {
    if (e.find(" service ") != std::string::npos) services.push_back(e);
  }
  EXPECT_EQ(services, (Lines{"stop service VelmorService", "delete service VelmorService",
                             "stop service ZuvevuVI", "delete service ZuvevuVI"}));
}

// Another installation's service of the same name and a shortcut that
// leads elsewhere stay; a service already gone is no problem; with the
// data to go, the folder goes too when the uninstaller lies elsewhere.
TEST(Uninstall, LeavesWhatIsNotOursAndRemovesTheDataWhenAsked) {
  EngineHarness h;
  LayOutInstallation(h);
  h.fake.exe_path = "C:\\Users\\kasa\\Downloads\\VelmorPaySetup.exe";
  h.fake.service_configs["ZuvevuVI"] = {"LocalSystem", "\"D:\\Eski\\mariadb\\bin\\mariadbd.exe\""};
  h.fake.service_states["VelmorService"] = {ServiceState::kNotInstalled};
  h.fake.AddFile(std::string(kDesktop) + "\\Baskio.lnk", "lnk D:\\Eski\\Baskio.exe");
  h.engine.SetRemoveData(true);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  Lines lines = h.Lines();
  EXPECT_EQ(lines[3], "Mod: KALDIRMA (veriler de silinecek)");
  for (const char* line :
       {"  VelmorService: kurulu değil",
        "  ! ZuvevuVI başka bir klasörden çalışıyor, dokunulmadı: D:\\Eski\\mariadb\\bin\\mariadbd.exe",
        "  ! Baskio.lnk başka bir yeri gösteriyor, bırakıldı: D:\\Eski\\Baskio.exe"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay"));
  EXPECT_TRUE(h.fake.Exists(std::string(kDesktop) + "\\Baskio.lnk"));
  for (const std::string& e : h.fake.Journal()) {
    EXPECT_EQ(e.find("service ZuvevuVI"), std::string::npos) << e;
  }
}

// A file that cannot go (held open) fails the removal and keeps the entry,
// so that the uninstaller can be run again; the second run finishes.
TEST(Uninstall, ARemovalCutShortIsFinishedByTheNextRun) {
  std::unique_ptr<EngineHarness> h = std::make_unique<EngineHarness>();
  LayOutInstallation(*h);
  h->fake.on_delete = [](const std::string& path) { return path.find("Baskio.exe") == std::string::npos; };
  h->Run();
  EXPECT_FALSE(h->success);
  EXPECT_EQ(h->error,
            "Kaldırma tamamlanamadı (silinemedi: C:\\VelmorPay\\Baskio.exe); kaldırma programını "
            "yeniden çalıştırın");
  EXPECT_EQ(h->fake.registry.count(kUninstallEntryKey), 1u);

  auto again = std::make_unique<EngineHarness>();
  for (const std::string& path : h->fake.Tree("C:\\VelmorPay")) {
    if (!h->fake.DirExists(path)) again->fake.AddFile(path, "x");
  }
  again->fake.registry = h->fake.registry;
  again->fake.exe_path = h->fake.exe_path;
  again->fake.service_states["VelmorService"] = {ServiceState::kNotInstalled};
  again->fake.service_states["ZuvevuVI"] = {ServiceState::kNotInstalled};
  again->engine.SetInstallDir("C:\\VelmorPay");
  again->engine.AskUninstall();
  again->engine.DetectExistingInstall();
  again->Run();
  ASSERT_TRUE(again->success) << again->error;
  EXPECT_FALSE(again->fake.Exists("C:\\VelmorPay\\Baskio.exe"));
  EXPECT_EQ(again->fake.registry.count(kUninstallEntryKey), 0u);
}

// Run from outside the folder with the data to go, a removal that cannot
// delete a file keeps the files that mark the folder as an installation,
// so that the next run still takes it for one and finishes.
TEST(Uninstall, AFailureKeepsTheMarksForTheNextRun) {
  EngineHarness h;
  LayOutInstallation(h);
  h.fake.exe_path = "C:\\Users\\kasa\\Downloads\\VelmorPaySetup.exe";
  h.fake.AddFile("C:\\VelmorPay\\vulkan-1.dll", "held");
  h.fake.on_delete = [](const std::string& path) { return path.find("vulkan") == std::string::npos; };
  h.engine.SetRemoveData(true);
  h.Run();
  EXPECT_FALSE(h.success);
  for (const char* kept : {"VelmorPay.exe", "Uninstall VelmorPay.exe", "resources\\app.asar",
                           "Data\\zuvevuvi\\urun.ibd", "VelmorServis\\VelmorServer.exe"}) {
    EXPECT_TRUE(h.fake.Exists(std::string("C:\\VelmorPay\\") + kept)) << kept;
  }
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\Baskio.exe"));
}

// Only a folder of ours is emptied: never a drive's root, Windows, a folder
// of everybody's or one user's files (whatever was planted there), or a
// folder holding nothing an installation of VelmorPay holds.
TEST(Uninstall, RefusesFoldersThatAreNotAnInstallation) {
  for (const char* dir : {"C:", "C:\\Windows\\VelmorPay", "C:\\Users\\kasa\\Belgeler",
                          "C:\\Users\\kasa", "C:\\Program Files", "D:\\ProgramData"}) {
    EngineHarness h;
    h.fake.AddFile(std::string(dir) + "\\rapor.docx", "keep");
    h.fake.AddFile(std::string(dir) + "\\VelmorPay.exe.bak", "keep");
    // Anybody may make such a folder in a folder of theirs.
    if (std::string(dir).find("Belgeler") == std::string::npos) {
      h.fake.AddDir(std::string(dir) + "\\VelmorServis");
    }
    h.fake.registry[kUninstallEntryKey] = {};
    h.engine.SetInstallDir(dir);
    h.engine.AskUninstall();
    h.engine.DetectExistingInstall();
    h.Run();
    EXPECT_FALSE(h.success) << dir;
    EXPECT_EQ(h.error, std::string("Klasör bir VelmorPay kurulumu değil, güvenlik nedeniyle "
                                   "dokunulmadı: ") + dir);
    EXPECT_TRUE(h.fake.Exists(std::string(dir) + "\\rapor.docx")) << dir;
    EXPECT_TRUE(h.fake.Commands().empty()) << dir;
    EXPECT_TRUE(h.fake.security.empty()) << dir;  // not even its access list
    EXPECT_EQ(h.fake.registry.count(kUninstallEntryKey), 1u) << dir;
  }
}

}  // namespace
}  // namespace velmor
