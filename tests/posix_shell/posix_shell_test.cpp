// Shell links and registry keys on POSIX, written as host files: their
// format, replacement, value order and overwriting, failures, and the
// engine's shortcuts and uninstall entry through the POSIX platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/shortcuts.h"
#include "engine/uninstall_entry.h"
#include "platform/posix_platform.h"
#include "platform/shell_impl.h"
#include "uninstall_entry_fixture.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;


// A fresh host folder with drive C: and a registry folder, named to the
// platform through the environment for the length of one test.
class PosixShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable string of its own.
    std::string pattern = fs::temp_directory_path().string() + "/velmor-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set only once the folder exists: when the assertion above fails, the test body is skipped
    // but TearDown still runs, and root_ must not name a folder this test did not make.
    root_ = pattern;
    fs::create_directories(root_ + "/c/VelmorPay");
    fs::create_directories(root_ + "/c/Users/Public/Desktop");
    fs::create_directories(root_ + "/registry");
    // With this map C:\VelmorPay.lnk lies at root_/c/VelmorPay.lnk; no other drive letter is
    // mapped.
    setenv("VELMOR_DRIVES", ("C=" + root_ + "/c").c_str(), 1);
    setenv("VELMOR_REGISTRY", (root_ + "/registry").c_str(), 1);
    setenv("VELMOR_COMMON_DESKTOP", "C:\\Users\\Public\\Desktop", 1);
  }

  void TearDown() override {
    unsetenv("VELMOR_DRIVES");
    unsetenv("VELMOR_REGISTRY");
    unsetenv("VELMOR_COMMON_DESKTOP");
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up does not turn a passed test into a
    // failed one.
    fs::remove_all(root_, ec);
  }

  static std::string Read(const std::string& host) {
    // A file that cannot be opened gives an empty text, so a missing file shows up as a failed
    // comparison, not as an exception.
    std::ifstream in(host, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string KeyFile() const { return root_ + "/registry/" + kUninstallEntryKey; }

  std::string root_;
};

TEST_F(PosixShell, ALinkIsATextFileThatReplacesAnOldOne) {
  // The temporary stream closes at the end of the statement, so the old text is on disk before
  // Save replaces it.
  std::ofstream(root_ + "/c/VelmorPay.lnk") << "an older and much longer link file\n";
  std::unique_ptr<ShellLink> link = NewShellLink();
  link->SetPath("C:\\VelmorPay\\VelmorPay.exe");
  link->SetWorkingDirectory("C:\\VelmorPay");
  link->SetDescription("VelmorPay");
  link->SetIconLocation("C:\\VelmorPay\\VelmorPay.exe", 0);
  link->Save("C:\\VelmorPay.lnk");
  EXPECT_EQ(Read(root_ + "/c/VelmorPay.lnk"),
            "target=C:\\VelmorPay\\VelmorPay.exe\nworkdir=C:\\VelmorPay\n"
            "description=VelmorPay\nicon=C:\\VelmorPay\\VelmorPay.exe,0\n");
  // A link on an unmapped drive is not saved, and that goes unreported.
  EXPECT_NO_THROW(link->Save("Q:\\x.lnk"));
}

TEST_F(PosixShell, KeyValuesKeepTheirFirstOrderAndAreOverwrittenInPlace) {
  uint32_t error = 0;
  std::unique_ptr<RegistryKey> key = OpenLocalMachineKey32(kUninstallEntryKey, &error);
  ASSERT_TRUE(key);
  EXPECT_EQ(Read(KeyFile()), std::string(kUninstallEntryKey) + "\n");  // created empty
  key->SetString("DisplayName", "Old");
  key->SetDword("NoModify", 1);
  key->SetString("displayname", "VelmorPay");
  key.reset();
  // The same key opened again, with other letter case, keeps its values.
  std::string upper = kUninstallEntryKey;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  key = OpenLocalMachineKey32(upper, &error);
  ASSERT_TRUE(key);
  key->SetString("InstallLocation", "C:\\VelmorPay");
  EXPECT_EQ(Read(KeyFile()), std::string(kUninstallEntryKey) +
                                 "\nDisplayName\tREG_SZ\tVelmorPay\nNoModify\tREG_DWORD\t1\n"
                                 "InstallLocation\tREG_SZ\tC:\\VelmorPay\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/registry"), fs::directory_iterator()), 1);
}

TEST_F(PosixShell, KeysThatCannotBeOpenedOrWrittenReportTheirError) {
  uint32_t error = 0;
  unsetenv("VELMOR_REGISTRY");
  EXPECT_FALSE(OpenLocalMachineKey32(kUninstallEntryKey, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));

  setenv("VELMOR_REGISTRY", (root_ + "/missing").c_str(), 1);
  error = 0;
  EXPECT_FALSE(OpenLocalMachineKey32(kUninstallEntryKey, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));

  setenv("VELMOR_REGISTRY", (root_ + "/registry").c_str(), 1);
  std::unique_ptr<RegistryKey> key = OpenLocalMachineKey32(kUninstallEntryKey, &error);
  ASSERT_TRUE(key);
  try {
    key->SetString("Comment", "two\nlines");
    ADD_FAILURE() << "a line break was stored";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), static_cast<uint32_t>(EINVAL));
  }
  fs::remove_all(root_ + "/registry");
  try {
    key->SetDword("NoRepair", 1);
    ADD_FAILURE() << "a write into a removed folder succeeded";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.what(), ErrnoText(ENOENT));
  }
}

TEST_F(PosixShell, TheShortcutsAndTheUninstallEntryAreWritten) {
  for (const char* exe : {"VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe"}) {
    std::ofstream(root_ + "/c/VelmorPay/" + exe) << "exe";
  }
  PosixPlatform platform;
  std::vector<std::string> lines;
  TLogLine log = [&](const std::string& line) { lines.push_back(line); };
  const std::string install_dir = "C:\\VelmorPay";
  const std::string version = "3.2.0";
  TShortcuts(platform, log, install_dir).Place();
  TUninstallEntry(platform, log, install_dir, version).Write();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  Desktop yolu: C:\\Users\\Public\\Desktop", "  VelmorPay.lnk OK",
                       "  Baskio.lnk OK", "  OK",
                       "  Uninstaller EXE OK: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                       "  Registry OK", "  OK"}));
  EXPECT_EQ(Read(root_ + "/c/Users/Public/Desktop/Baskio.lnk"),
            "target=C:\\VelmorPay\\Baskio.exe\nworkdir=C:\\VelmorPay\ndescription=Baskio\n"
            "icon=C:\\VelmorPay\\Baskio.exe,0\n");
  EXPECT_EQ(Read(KeyFile()),
            std::string(kUninstallEntryKey) +
                "\nDisplayName\tREG_SZ\tVelmorPay\nDisplayVersion\tREG_SZ\t3.2.0\n"
                "Publisher\tREG_SZ\tVelmorPay\nInstallLocation\tREG_SZ\tC:\\VelmorPay\n"
                "UninstallString\tREG_SZ\t\"C:\\VelmorPay\\Uninstall VelmorPay.exe\"\n"
                "QuietUninstallString\tREG_SZ\t\"C:\\VelmorPay\\Uninstall VelmorPay.exe\" "
                "/VERYSILENT /SUPPRESSMSGBOXES\n"
                "NoModify\tREG_DWORD\t1\nNoRepair\tREG_DWORD\t1\n"
                "DisplayIcon\tREG_SZ\tC:\\VelmorPay\\VelmorPay.exe,0\n");
}

TEST_F(PosixShell, WithoutARegistryFolderTheEntryWarnsAndEndsOk) {
  unsetenv("VELMOR_REGISTRY");
  PosixPlatform platform;
  std::vector<std::string> lines;
  const std::string install_dir = "C:\\VelmorPay";
  const std::string version = "3.2.0";
  TUninstallEntry(platform, [&](const std::string& line) { lines.push_back(line); }, install_dir,
                  version)
      .Write();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  ! Uninstaller EXE bulunamadı: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                       "  ! Registry anahtarı açılamadı", "  OK"}));
}

}  // namespace
}  // namespace velmor
