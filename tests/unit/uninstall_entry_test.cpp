// The uninstall entry on the fake platform: the new installation's values
// in their order, the version an update records into an existing entry,
// and registry problems as warnings.
#include "engine/uninstall_entry.h"

#include <gtest/gtest.h>

#include "collaborator_harness.h"
#include "uninstall_entry_fixture.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

struct EntryHarness : CollaboratorHarness {
  std::string version = "3.2.0";
  TUninstallEntry entry{fake, log, install_dir, version};

  // The installation folder with the programs named.
  explicit EntryHarness(const Lines& programs = {}) {
    fake.AddDir(install_dir);
    for (const std::string& p : programs) fake.AddFile(install_dir + "\\" + p, "exe");
  }

  // The entry's values, "name type data" each, in their order.
  Lines Values() {
    Lines out;
    for (const FakeRegValue& v : fake.registry[kUninstallEntryKey]) {
      out.push_back(v.name + " " + v.type + " " + v.data);
    }
    return out;
  }
};

const Lines kValuesWithoutIcon = {
    "DisplayName REG_SZ VelmorPay",
    "DisplayVersion REG_SZ 3.2.0",
    "Publisher REG_SZ VelmorPay",
    "InstallLocation REG_SZ C:\\VelmorPay",
    "UninstallString REG_SZ \"C:\\VelmorPay\\Uninstall VelmorPay.exe\"",
    "QuietUninstallString REG_SZ \"C:\\VelmorPay\\Uninstall VelmorPay.exe\" /VERYSILENT "
    "/SUPPRESSMSGBOXES",
    "NoModify REG_DWORD 1",
    "NoRepair REG_DWORD 1",
};

TEST(UninstallEntry, WritesTheValuesInOrderWithTheIconWhenTheAppExists) {
  EntryHarness h({"VelmorPay.exe", "Uninstall VelmorPay.exe"});
  h.entry.Write();
  EXPECT_EQ(h.lines, (Lines{"  Uninstaller EXE OK: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                            "  Registry OK", "  OK"}));
  Lines expected = kValuesWithoutIcon;
  expected.push_back("DisplayIcon REG_SZ C:\\VelmorPay\\VelmorPay.exe,0");
  EXPECT_EQ(h.Values(), expected);
  EXPECT_EQ(h.fake.registry.size(), 1u);
}

TEST(UninstallEntry, WithoutTheProgramsTheValuesStillPointToTheUninstaller) {
  EntryHarness h;
  h.entry.Write();
  EXPECT_EQ(h.lines, (Lines{"  ! Uninstaller EXE bulunamadı: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                            "  Registry OK", "  OK"}));
  EXPECT_EQ(h.Values(), kValuesWithoutIcon);
}

// The version and the folder are the ones at the time of writing.
TEST(UninstallEntry, WritesTheVersionAndFolderSetAfterItWasMade) {
  EntryHarness h;
  h.version = "3.3.0";
  h.install_dir = "D:\\Kasa";
  h.entry.Write();
  Lines values = h.Values();
  ASSERT_EQ(values.size(), kValuesWithoutIcon.size());
  EXPECT_EQ(values[1], "DisplayVersion REG_SZ 3.3.0");
  EXPECT_EQ(values[3], "InstallLocation REG_SZ D:\\Kasa");
}

TEST(UninstallEntry, RegistryFailuresAreWarningsAndTheStepEndsOk) {
  struct Case {
    uint32_t open_error, write_error;
    std::string warning;
  } cases[] = {
      {5, 0, "  ! Registry anahtarı açılamadı"},
      {0, 5, "  ! Registry hatası: Sistem hatası 5"},
  };
  for (const Case& c : cases) {
    EntryHarness h({"VelmorPay.exe", "Uninstall VelmorPay.exe"});
    h.fake.registry_open_error = c.open_error;
    h.fake.registry_write_error = c.write_error;
    h.entry.Write();
    EXPECT_EQ(h.lines, (Lines{"  Uninstaller EXE OK: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                              c.warning, "  OK"}));
    EXPECT_TRUE(h.Values().empty());
  }
}

// An update's version goes into an existing entry only, with the quiet
// command line when the uninstaller is there; a registry problem is a
// warning that leaves the entry as it was.
TEST(UninstallEntry, AnUpdateRecordsItsVersionIntoAnExistingEntry) {
  const std::string tag = "[TAM GÜNCELLEME] ";
  const std::string quiet =
      "QuietUninstallString REG_SZ \"C:\\VelmorPay\\Uninstall VelmorPay.exe\" /VERYSILENT "
      "/SUPPRESSMSGBOXES";
  struct Case {
    const char* what;
    bool entry, uninstaller;
    uint32_t open_error, write_error;
    Lines lines;
    Lines values;
  } cases[] = {
      {"no entry", false, true, 0, 0, {}, {}},
      {"an entry", true, true, 0, 0,
       {tag + "Program Ekle/Kaldır sürümü: 3.3.0", "  OK"},
       {"DisplayVersion REG_SZ 3.3.0", quiet}},
      {"an entry without the uninstaller", true, false, 0, 0,
       {tag + "Program Ekle/Kaldır sürümü: 3.3.0", "  OK"},
       {"DisplayVersion REG_SZ 3.3.0"}},
      {"an entry that cannot be opened", true, true, 5, 0,
       {tag + "Program Ekle/Kaldır sürümü: 3.3.0", "  ! Registry anahtarı açılamadı"},
       {"DisplayVersion REG_SZ 3.2.0"}},
      {"an entry that cannot be written", true, true, 0, 5,
       {tag + "Program Ekle/Kaldır sürümü: 3.3.0", "  ! Registry hatası: Sistem hatası 5"},
       {"DisplayVersion REG_SZ 3.2.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryHarness h(c.uninstaller ? Lines{"Uninstall VelmorPay.exe"} : Lines{});
    if (c.entry) RecordInstalledVersion(h.fake, "3.2.0");
    h.fake.registry_open_error = c.open_error;
    h.fake.registry_write_error = c.write_error;
    h.version = "3.3.0";
    h.entry.RecordUpdatedVersion(tag);
    EXPECT_EQ(h.lines, c.lines);
    EXPECT_EQ(h.fake.registry.count(kUninstallEntryKey), c.entry ? 1u : 0u);
    EXPECT_EQ(h.Values(), c.values);
  }
}

}  // namespace
}  // namespace velmor
