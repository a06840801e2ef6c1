// Updates as transactions on the fake platform: whatever stops an update
// (a cancellation at a check, a file that will not copy, a short copy, a
// failing later step, the commit, the process killed at any change), the
// installation folder ends byte for byte as it was, the sync service the
// full update stopped is started again, and the roll-back is in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/uUpdateJournal.h"
#include "engine/uUpdateTransaction.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
const char kInstall[] = "C:\\VelmorPay";
const char kSrc[] = "C:\\Temp\\src";

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Every path below a folder with its content ("<dir>" for folders).
std::map<std::string, std::string> Snapshot(FakePlatform& fake, const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& path : fake.Tree(dir)) {
    out[Lower(path)] = fake.DirExists(path) ? "<dir>" : fake.ReadFile(path);
  }
  return out;
}

// An installed tree with everything a full update must keep or replace, and
// a payload that replaces, adds and brings protected names.
void LayOut(FakePlatform& fake) {
  const std::string i = std::string(kInstall) + "\\";
  fake.AddFile(i + "VelmorPay.exe", "old exe");
  fake.AddFile(i + "ffmpeg.dll", "old dll");
  fake.AddFile(i + "resources\\app.asar", "old asar");
  fake.AddFile(i + "resources\\app.asar.unpacked\\addon.node", "old node");
  fake.AddFile(i + "resources\\old_app.asar", "older asar");
  fake.AddFile(i + "locales\\tr.pak", "old tr");
  fake.AddFile(i + "only-installed.txt", "mine");
  fake.AddFile(i + "Data\\zuvevuvi\\urun.ibd", "db");
  fake.AddFile(i + "db-config.json", "cfg");
  fake.AddFile(i + "VelmorServis\\VelmorServer.exe", "srv");
  fake.AddFile(i + "Rapor\\gun.txt", "rapor");
  const std::string s = std::string(kSrc) + "\\";
  fake.AddFile(s + "VelmorPay.exe", "new exe");
  fake.AddFile(s + "ffmpeg.dll", "new dll");
  fake.AddFile(s + "resources\\app.asar", "new asar, longer");
  fake.AddFile(s + "resources\\app.asar.unpacked\\addon.node", "new node");
  fake.AddFile(s + "resources\\app.asar.unpacked\\sub\\extra.node", "new extra");
  fake.AddFile(s + "locales\\tr.pak", "new tr");
  fake.AddFile(s + "locales\\en.pak", "new en");
  fake.AddFile(s + "newdir\\deep\\x.dll", "new x");
  fake.AddFile(s + "Data\\zuvevuvi\\urun.ibd", "payload db");
  fake.AddFile(s + "db-config.json", "payload cfg");
}

struct Mode {
  const char* name;
  const char* exe;
  bool full;
};
const Mode kModes[] = {
    {"full update (update edition)", "VelmorPayUpdate-3.3.0.exe", true},
    {"file update (update edition)", "VelmorPayDosyaUpdate-3.3.0.exe", false},
    {"file update (installer)", "VelmorPaySetup.exe", false},
};

void Prepare(EngineHarness& h, const Mode& mode) {
  h.fake.exe_path = std::string("C:\\Downloads\\") + mode.exe;
  LayOut(h.fake);
  h.engine.SetInstallDir(kInstall);
  h.engine.SetSourceDir(kSrc);
  h.engine.SetOptDesktopShortcut(false);
  h.engine.DetectExistingInstall();
  ASSERT_TRUE(h.engine.IsUpdateInstall());
  ASSERT_EQ(h.engine.IsFullUpdate(), mode.full);
}

// Fails every copy whose source file name is `name`.
std::function<uint32_t(const std::string&, const std::string&)> FailCopiesOf(std::string name) {
  return [name](const std::string& from, const std::string&) {
    return Lower(from).size() >= name.size() &&
                   Lower(from).compare(from.size() - name.size(), name.size(), name) == 0
               ? 32u
               : 0u;
  };
}

struct Stage {
  const char* name;
  bool full_only, file_only;
  std::function<void(EngineHarness&)> inject;
};

TEST(UpdateRollBack, AnyFailureLeavesTheInstallationAsItWas) {
  const Stage stages[] = {
      {"cancel at the check after the stop", false, false,
       [](EngineHarness& h) {
         h.fake.on_sleep = [&h](uint32_t ms) {
           if (ms == 2000) h.engine.Cancel();
         };
       }},
      {"top-level dll will not copy", true, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("ffmpeg.dll"); }},
      {"node file in a subfolder will not copy", false, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("extra.node"); }},
      {"dll in a new folder will not copy", true, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("x.dll"); }},
      {"app.asar will not copy", false, true,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("app.asar"); }},
      {"installed app.asar stays in use", false, false,
       [](EngineHarness& h) {
         h.fake.on_rename = [](const std::string& from, const std::string&) {
           return Lower(from) == "c:\\velmorpay\\resources\\app.asar" ? 32u : 0u;
         };
       }},
      {"app.asar copy cut short", false, true,
       [](EngineHarness& h) {
         h.fake.on_copied = [&h](const std::string& from, const std::string& to) {
           if (Lower(from).find("app.asar") != std::string::npos && to.find(".new") != std::string::npos) {
             h.fake.AddFileLocked(to, "short");
           }
         };
       }},
      {"cancel at the check after the copy", false, false,
       [](EngineHarness& h) {
         h.fake.on_copy = [&h](const std::string&, const std::string&) {
           h.engine.Cancel();
           return 0u;
         };
       }},
      {"sync service restart fails", true, false,
       [](EngineHarness& h) {
         h.fake.on_run = [](const std::string& cmd, const std::string&) -> FakeOutcome {
           if (cmd.find("/install") != std::string::npos) throw SetupError("kayıt hatası");
           return FakeOutcome();
         };
       }},
      {"journal cannot be deleted at the commit", false, false,
       [](EngineHarness& h) {
         auto once = std::make_shared<bool>(true);
         h.fake.before_change = [once](const std::string& op, const std::string& path) {
           if (op == "delete" && Lower(path).find("update.journal") != std::string::npos && *once) {
             *once = false;
             throw SetupError("silme hatası");
           }
         };
       }},
  };
  for (const Mode& mode : kModes) {
    for (const Stage& stage : stages) {
      if ((stage.full_only && !mode.full) || (stage.file_only && mode.full)) continue;
      SCOPED_TRACE(std::string(mode.name) + ": " + stage.name);
      EngineHarness h;
      Prepare(h, mode);
      auto before = Snapshot(h.fake, kInstall);
      stage.inject(h);
      h.Run();
      EXPECT_FALSE(h.success);
      EXPECT_EQ(Snapshot(h.fake, kInstall), before);
      Lines lines = h.Lines();
      EXPECT_TRUE(Contains(lines, "[GERİ ALMA] Güncelleme geri alınıyor..."));
      EXPECT_TRUE(Contains(lines, "  OK - önceki sürüm geri yüklendi"));
      EXPECT_EQ(lines.back(), "!!! HATA: " + h.error);
      // The full update stopped the sync service: the roll-back starts it.
      Lines journal = h.fake.Journal();
      EXPECT_EQ(std::count(journal.begin(), journal.end(), "start service VelmorService"),
                mode.full ? 1 : 0);
    }
  }
}

// A success keeps nothing of the transaction, and the update edition keeps
// the previous archive as old_app.asar (the older one is gone).
TEST(UpdateRollBack, ASuccessfulUpdateLeavesNoJournalNorBackup) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    EngineHarness h;
    Prepare(h, mode);
    h.Run();
    ASSERT_TRUE(h.success) << h.error;
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.journal"));
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.backup"));
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar.new"));
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "new asar, longer");
    bool edition = std::string(mode.exe).find("Update") != std::string::npos;
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"),
              edition ? "old asar" : "older asar");
    EXPECT_EQ(h.fake.Exists("C:\\VelmorPay\\resources\\old_app.asar.unpacked\\addon.node"),
              edition);
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\VelmorPay.exe"), mode.full ? "new exe" : "old exe");
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\db-config.json"), "cfg");
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\only-installed.txt"), "mine");
    for (const std::string& line : h.Lines()) EXPECT_EQ(line.find("GERİ ALMA"), std::string::npos);
  }
}

// The process is killed before the k-th change of the file system (every
// change from then on fails as well), for every k up to the end of the run
// and through a roll-back that was under way. The next run finishes the
// roll-back before anything else.
TEST(UpdateRollBack, AKillAtAnyChangeIsUndoneByTheNextRun) {
  struct Killed : std::runtime_error {
    Killed() : std::runtime_error("killed") {}
  };
  for (const Mode& mode : kModes) {
    // What a complete update leaves.
    std::map<std::string, std::string> after;
    {
      EngineHarness done;
      Prepare(done, mode);
      done.Run();
      ASSERT_TRUE(done.success);
      after = Snapshot(done.fake, kInstall);
    }
    for (bool failing_copy : {false, true}) {
      for (int k = 1;; ++k) {
        SCOPED_TRACE(std::string(mode.name) + (failing_copy ? ", failing copy" : "") +
                     ", killed at change " + std::to_string(k));
        auto h = std::make_unique<EngineHarness>();
        Prepare(*h, mode);
        auto before = Snapshot(h->fake, kInstall);
        if (failing_copy) h->fake.on_copy = FailCopiesOf(mode.full ? "x.dll" : "extra.node");
        auto changes = std::make_shared<int>(0);
        auto committed = std::make_shared<bool>(false);
        h->fake.before_change = [changes, committed, k](const std::string& op,
                                                        const std::string& path) {
          if (++*changes >= k) throw Killed();
          // Once the journal is deleted the update is complete.
          if (op == "delete" && Lower(path).find("update.journal") != std::string::npos) {
            *committed = true;
          }
        };
        h->Run();
        bool killed = *changes >= k;
        h->fake.before_change = nullptr;
        h->fake.on_copy = nullptr;
        if (!killed) {  // k went past the last change of the run
          EXPECT_GT(k, failing_copy ? 10 : 20);
          break;
        }
        // The installer starts again on the same folder.
        EngineHarness next;
        FakePlatform& fake = next.fake;
        fake.AddDir(kInstall);
        for (const std::string& path : h->fake.Tree(kInstall)) {
          if (h->fake.DirExists(path)) fake.AddDir(path);
          else fake.AddFile(path, h->fake.ReadFile(path));
        }
        next.engine.SetInstallDir(kInstall);
        next.engine.FinishInterruptedUpdate();
        EXPECT_EQ(Snapshot(fake, kInstall), *committed ? after : before);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(UpdateJournal, LinesRoundTripAndACutLineIsIgnored) {
  FakePlatform fake;
  fake.AddDir("C:\\VelmorPay");
  TUpdateJournal journal(fake, "C:\\VelmorPay");
  journal.Start();
  journal.Add('S', "VelmorService");
  journal.Add('C', "newdir");
  journal.Add('A', "newdir\\x.dll");
  journal.Add('R', "resources\\app.asar");
  journal.Add('M', "resources\\app.asar", "resources\\old_app.asar");
  journal.MarkUndone(3);
  EXPECT_EQ(fake.ReadFile("C:\\VelmorPay\\update.journal"),
            "VELMORPAY-UPDATE 1\r\nS VelmorService\r\nC newdir\r\nA newdir\\x.dll\r\n"
            "R resources\\app.asar\r\nM resources\\app.asar\tresources\\old_app.asar\r\nU 3\r\n");
  // A power cut in the middle of a line: the line never counted.
  fake.AddFile("C:\\VelmorPay\\update.journal",
               fake.ReadFile("C:\\VelmorPay\\update.journal") + "A half");
  std::vector<JournalEntry> entries = journal.Read();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[4].kind, 'M');
  EXPECT_EQ(entries[4].path, "resources\\app.asar");
  EXPECT_EQ(entries[4].to, "resources\\old_app.asar");
  EXPECT_TRUE(entries[2].undone);
  EXPECT_FALSE(entries[1].undone);
  // Another format is not ours to undo.
  fake.AddFile("C:\\VelmorPay\\update.journal", "SOMETHING ELSE\r\nA x\r\n");
  EXPECT_TRUE(journal.Read().empty());
}

// A roll-back that cannot put a file back keeps the journal and the backup
// and says so; the next attempt finishes it.
TEST(UpdateRollBack, AnUndoThatFailsIsTriedAgainNextTime) {
  EngineHarness h;
  Prepare(h, kModes[0]);
  auto before = Snapshot(h.fake, kInstall);
  h.fake.on_copy = FailCopiesOf("x.dll");
  bool blocked = true;
  h.fake.on_rename = [&](const std::string& from, const std::string&) {
    return blocked && Lower(from).find("update.backup\\ffmpeg.dll") != std::string::npos ? 5u
                                                                                        : 0u;
  };
  h.Run();
  Lines lines = h.Lines();
  EXPECT_TRUE(Contains(lines, "  ! Geri alınamadı: ffmpeg.dll: " + h.fake.ErrorText(5)));
  EXPECT_TRUE(Contains(
      lines, "  ! UYARI: Geri alma tamamlanamadı; kalanı bir sonraki çalıştırmada yeniden denenecek"));
  EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\update.journal"));
  // Another update does not begin over it while it stays unfinished.
  {
    EngineHarness again;
    again.fake.on_rename = h.fake.on_rename;
    Prepare(again, kModes[0]);
    again.fake.AddFile("C:\\VelmorPay\\update.journal", h.fake.ReadFile("C:\\VelmorPay\\update.journal"));
    again.fake.AddFile("C:\\VelmorPay\\update.backup\\ffmpeg.dll", "old dll");
    again.fake.DeleteFile("C:\\VelmorPay\\ffmpeg.dll");
    again.Run();
    EXPECT_EQ(again.error,
              "Önceki güncelleme geri alınamadı, yeni güncelleme başlatılmadı: "
              "C:\\VelmorPay\\update.journal");
    EXPECT_EQ(again.fake.ReadFile("C:\\VelmorPay\\update.backup\\ffmpeg.dll"), "old dll");
    // Only the sync service was started again, through the service
    // manager; nothing was stopped.
    EXPECT_TRUE(again.fake.Commands().empty());
    Lines journal = again.fake.Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start service VelmorService"), 1);
  }
  blocked = false;
  h.engine.FinishInterruptedUpdate();
  EXPECT_EQ(Snapshot(h.fake, kInstall), before);
}

// An app.asar moved to old_app.asar by an update that never put a new one in
// place is put back (with its unpacked folder) before anything else.
TEST(UpdateRollBack, AMissingArchiveBesideOldAppAsarIsPutBack) {
  EngineHarness h;
  h.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar", "previous");
  h.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar.unpacked\\a.node", "n");
  h.engine.SetInstallDir(kInstall);
  h.engine.FinishInterruptedUpdate();
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "previous");
  EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar.unpacked\\a.node"));
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\resources\\old_app.asar"));
  EXPECT_EQ(h.Lines(), (Lines{"[GERİ ALMA] Önceki güncelleme tamamlanmamış: app.asar geri yükleniyor...",
                              "  OK"}));
  // With app.asar in place nothing is said or done.
  EngineHarness quiet;
  quiet.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "a");
  quiet.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar", "b");
  quiet.engine.SetInstallDir(kInstall);
  quiet.engine.FinishInterruptedUpdate();
  EXPECT_TRUE(quiet.Lines().empty());
  EXPECT_EQ(quiet.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), "b");
}

}  // namespace
}  // namespace velmor
