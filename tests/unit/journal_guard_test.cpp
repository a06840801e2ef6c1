// A journal planted in the installation folder: the roll-back refuses every
// entry that reaches outside the folder, goes through a link or names a
// service the update never stops, logs each refused line, and still undoes
// the entries that are sound.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/journal_guard.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
const char kInstall[] = "C:\\VelmorPay";

TEST(JournalGuard, PathRules) {
  // Near misses that must pass: "..a" and "a ..asar" contain two dots without being a parent step,
  // and update.backupx only begins like the reserved folder. A plain substring or prefix test
  // would refuse them.
  for (const char* rel : {"VelmorPay.exe", "resources\\app.asar.unpacked\\a b\\x-1_2.node",
                          "locales\\tr.pak", "update.backupx\\a", "a.b\\c",
                          "resources\\a ..asar", "..a\\b"}) {
    EXPECT_TRUE(IsSafeJournalPath(rel)) << rel;
  }
  // Windows drops a trailing dot or space, so "x." would reach the file x under another spelling.
  // The reserved names are refused in any case, and the backup folder also with a hex suffix. The
  // literal holding \x01 is split because a hex escape takes every hex digit after it and would
  // swallow the c.
  for (const char* rel :
       {"", "..", "..\\victim.txt", "a\\..\\..\\x", ".\\a", "C:\\x", "C:x", "\\Windows\\x",
        "\\\\srv\\share\\x", "VelmorPay.exe:evil", "VelmorPay.exe::$DATA", "a/../b", "a\\\\b",
        "a\\", "x.", "x ", "...", ".. ", "update.journal", "UPDATE.BACKUP\\x", "a\\b\x01" "c",
        "a\tb", "*.dll", "a?b", "a<b", "a|b", "a\"b", "update.backup-0123456789abcdef\\x.dll"}) {
    EXPECT_FALSE(IsSafeJournalPath(rel)) << rel;
  }
}

TEST(JournalGuard, PlantedJournalTouchesNothingOutsideAndRunsNothing) {
  EngineHarness h;
  FakePlatform& fake = h.fake;
  const std::string i = std::string(kInstall) + "\\";
  fake.AddFile("C:\\victim.txt", "victim");
  fake.AddFile("C:\\outside\\keep.txt", "outside");
  // A junction made inside the folder, with what shows through it.
  fake.AddLink(i + "lnk", true);
  fake.AddFile(i + "lnk\\keep.txt", "outside");
  fake.AddFile(i + "update.backup\\lnk\\keep.txt", "planted");
  fake.AddLink(i + "update.backup\\evil", true);
  fake.AddFile(i + "update.backup\\evil\\x.dll", "outside");
  fake.AddFile(i + "x.dll", "installed");
  fake.AddFile(i + "new.dll", "new");
  fake.AddFile(i + "update.journal",
               "VELMORPAY-UPDATE 1\r\n"
               "S VelmorService & echo PWNED > D:\\pwned.txt\r\n"
               "S VelmorService\r\n"
               "A ..\\victim.txt\r\n"
               "A C:\\victim.txt\r\n"
               "C \\outside\r\n"
               "A \\\\srv\\share\\x.txt\r\n"
               "A x.dll:evil\r\n"
               "A lnk\\keep.txt\r\n"
               "R lnk\\keep.txt\r\n"
               "R evil\\x.dll\r\n"
               "M x.dll\t..\\moved.dll\r\n"
               "A update.journal\r\n"
               "A new.dll\r\n");
  h.engine.SetInstallDir(kInstall);
  h.engine.FinishInterruptedUpdate();

  EXPECT_EQ(fake.ReadFile("C:\\victim.txt"), "victim");
  EXPECT_EQ(fake.ReadFile(i + "lnk\\keep.txt"), "outside");
  EXPECT_EQ(fake.ReadFile(i + "x.dll"), "installed");
  EXPECT_FALSE(fake.Exists(i + "new.dll"));  // the one sound entry is undone
  EXPECT_FALSE(fake.Exists(i + "update.journal"));
  // Only the fixed stops before the undo run; no command carries the
  // injected text.
  for (const std::string& command : fake.Commands()) {
    EXPECT_EQ(command.find("PWNED"), std::string::npos) << command;
  }
  Lines journal = fake.Journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "start service VelmorService"), 1);
  for (const std::string& entry : journal) EXPECT_EQ(entry.find("PWNED"), std::string::npos);

  const std::string refused = "  ! UYARI: Güncelleme kaydındaki satır reddedildi: ";
  const std::string outside = " (kurulum klasörü dışına çıkan ya da geçersiz yol)";
  const std::string link = " (yol bir bağlantıdan (junction/symlink) geçiyor)";
  Lines expected = Concat({{
      "[GERİ ALMA] Yarım kalmış güncelleme bulundu, geri alınıyor...",
      "  Geri almadan önce işlemler durduruluyor..."}, RollbackStopLines(), {
      "  0 dosya/klasör geri yüklendi, 1 yeni dosya/klasör silindi",
      refused + "A update.journal" + outside,
      refused + "M x.dll\\x09..\\moved.dll" + outside,
      refused + "R evil\\x.dll" + link,
      refused + "R lnk\\keep.txt" + link,
      refused + "A lnk\\keep.txt" + link,
      refused + "A x.dll:evil" + outside,
      refused + "A \\\\srv\\share\\x.txt" + outside,
      refused + "C \\outside" + outside,
      refused + "A C:\\victim.txt" + outside,
      refused + "A ..\\victim.txt" + outside,
      refused + "S VelmorService & echo PWNED > D:\\pwned.txt (bilinmeyen servis)",
      "  Servis başlatılıyor: VelmorService",
      "  OK - önceki sürüm geri yüklendi",
  }});
  EXPECT_EQ(h.Lines(), expected);
}

// A service that will not start is a warning, not the end of the roll-back.
TEST(JournalGuard, AServiceThatWillNotStartIsAWarning) {
  EngineHarness h;
  h.fake.service_start_errors["VelmorService"] = 1058;
  // The service is the only entry, so nothing but its failed start can affect the outcome.
  h.fake.AddFile(std::string(kInstall) + "\\update.journal",
                 "VELMORPAY-UPDATE 1\r\nS VelmorService\r\n");
  h.engine.SetInstallDir(kInstall);
  h.engine.FinishInterruptedUpdate();
  // Kept in a local so that both iterators given to std::find belong to the same vector.
  Lines lines = h.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  ! UYARI: VelmorService başlatılamadı: " + h.fake.ErrorText(1058)),
            lines.end());
  // The closing line is still the success message, so the warning was logged before it and did not
  // cut the roll-back short.
  EXPECT_EQ(lines.back(), "  OK - önceki sürüm geri yüklendi");
}

}  // namespace
}  // namespace velmor
