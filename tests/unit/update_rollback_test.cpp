// Updates as transactions on the fake platform: whatever stops an update
// (a cancellation at a check, a file that will not copy, a short copy, a
// failing later step, the commit, the process killed at any change), the
// installation folder ends byte for byte as it was, the sync service the
// full update stopped is started again, and the roll-back is in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/update_journal.h"
#include "engine/update_transaction.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
const char kInstall[] = "C:\\VelmorPay";
const char kSrc[] = "C:\\Temp\\src";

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
  fake.AddFile(s + "resources\\app.asar.unpacked\\package.json", "new package");
  fake.AddFile(s + "locales\\tr.pak", "new tr");
  fake.AddFile(s + "locales\\en.pak", "new en");
  fake.AddFile(s + "newdir\\deep\\x.dll", "new x");
  fake.AddFile(s + "Data\\zuvevuvi\\urun.ibd", "payload db");
  fake.AddFile(s + "db-config.json", "payload cfg");
  fake.AddFile(s + "readme.txt", "new readme");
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
  h.engine.SetOption(TOptionId::kDesktopShortcut, false);
  h.engine.DetectExistingInstall();
  ASSERT_EQ(h.engine.Mode(), mode.full ? TRunMode::kFullUpdate : TRunMode::kFileUpdate);
}

// Makes the installation folder of `to` the same as the one of `from`, as
// the next run finds it.
void CopyInstallation(FakePlatform& from, FakePlatform& to) {
  std::vector<std::string> stale = to.Tree(kInstall);
  for (auto it = stale.rbegin(); it != stale.rend(); ++it) {
    if (from.Exists(*it)) continue;
    if (to.DirExists(*it)) to.RemoveDir(*it);
    else to.DeleteFile(*it);
  }
  to.AddDir(kInstall);
  for (const std::string& path : from.Tree(kInstall)) {
    if (from.DirExists(path)) to.AddDir(path);
    else to.AddFile(path, from.ReadFile(path));
  }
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
         // The application takes one poll to go; cancelled meanwhile.
         h.fake.processes_running["VelmorPay.exe"] = {true, false};
         h.fake.on_sleep = [&h](uint32_t) { h.engine.Cancel(); };
       }},
      {"top-level dll will not copy", true, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("ffmpeg.dll"); }},
      {"node file in a subfolder will not copy", false, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("extra.node"); }},
      {"dll in a new folder will not copy", true, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("x.dll"); }},
      {"pak file will not copy", true, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("tr.pak"); }},
      {"json file in the unpacked folder will not copy", false, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("package.json"); }},
      {"top-level text file will not copy", true, false,
       [](EngineHarness& h) { h.fake.on_copy = FailCopiesOf("readme.txt"); }},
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

// What the update left that is not a failure to undo: a new file that is
// read-only is deleted all the same, and a folder the update made that now
// holds a file of the application's is kept while the roll-back goes on.
TEST(UpdateRollBack, AReadOnlyNewFileAndAFolderInUseDoNotStopTheRollBack) {
  FakePlatform fake;
  fake.AddDir("C:\\VelmorPay");
  TUpdateJournal journal(fake, "C:\\VelmorPay");
  journal.Start();
  journal.Add('C', "newdir");
  journal.Add('A', "newdir\\x.dll");
  journal.Add('A', "ro.dll");
  fake.AddFile("C:\\VelmorPay\\newdir\\x.dll", "new");
  fake.AddFile("C:\\VelmorPay\\newdir\\app.log", "the application's");
  fake.AddFile("C:\\VelmorPay\\ro.dll", "new");
  fake.SetReadOnly("C:\\VelmorPay\\ro.dll");
  RollBackResult result = RollBackUpdate(fake, "C:\\VelmorPay");
  EXPECT_TRUE(result.complete);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.kept, (std::vector<std::string>{"newdir"}));
  EXPECT_FALSE(fake.Exists("C:\\VelmorPay\\ro.dll"));
  EXPECT_FALSE(fake.Exists("C:\\VelmorPay\\newdir\\x.dll"));
  EXPECT_TRUE(fake.Exists("C:\\VelmorPay\\newdir\\app.log"));
  EXPECT_FALSE(fake.Exists("C:\\VelmorPay\\update.journal"));
}

// A roll-back that cannot undo an entry stops there and keeps the journal
// and the backup, says what to close, and refuses a new update over it;
// the next attempt finishes it. Nothing earlier for the same path is undone
// over what the failed entry left: the app.asar still in use must not let
// the undo of the old_app.asar move put the older archive back.
TEST(UpdateRollBack, AnUndoThatFailsStopsTheRollBackUntilTheNextAttempt) {
  struct Case {
    const char* name;
    const Mode& mode;
    const char* failing_copy;
    std::string blocked_path;  // refused to the roll-back's rename or delete
    bool delete_refused;
    std::string failure;       // after "  ! Geri alınamadı: "
    std::string holder;        // the program the system names as holding it
  } cases[] = {
      {"previous dll cannot be renamed back", kModes[0], "x.dll",
       "c:\\velmorpay\\update.backup\\ffmpeg.dll", false, "ffmpeg.dll: ", ""},
      {"new app.asar cannot be deleted", kModes[1], "extra.node",
       "c:\\velmorpay\\resources\\app.asar", true, "resources\\app.asar: silinemedi", ""},
      {"new app.asar held by a named program", kModes[1], "extra.node",
       "c:\\velmorpay\\resources\\app.asar", true, "resources\\app.asar: silinemedi",
       "Baskio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    Prepare(h, c.mode);
    auto before = Snapshot(h.fake, kInstall);
    h.fake.on_copy = FailCopiesOf(c.failing_copy);
    bool blocked = true;
    auto rename_rule = [&](const std::string& from, const std::string&) {
      return blocked && !c.delete_refused && Lower(from) == c.blocked_path ? 5u : 0u;
    };
    auto delete_rule = [&](const std::string& path) {
      return !(blocked && c.delete_refused && Lower(path) == c.blocked_path);
    };
    h.fake.on_rename = rename_rule;
    h.fake.on_delete = delete_rule;
    if (!c.holder.empty()) h.fake.programs_using[c.blocked_path] = {c.holder};
    h.Run();
    Lines lines = h.Lines();
    std::string failure = c.failure + (c.delete_refused ? "" : h.fake.ErrorText(5));
    std::string rel = failure.substr(0, failure.find(':'));
    std::string advice =
        c.holder.empty()
            ? rel + " kullanımda olabilir: VelmorPay.exe ve bu dosyayı açık tutan programlar "
                    "kapatılıp kurulum yeniden çalıştırılmalı"
            : rel + " kullanımda: " + c.holder + " kapatılıp kurulum yeniden çalıştırılmalı";
    EXPECT_TRUE(Contains(lines, "  ! Geri alınamadı: " + failure));
    EXPECT_TRUE(Contains(lines, "  ! " + advice));
    EXPECT_TRUE(Contains(
        lines, "  ! UYARI: Geri alma tamamlanamadı; kalanı bir sonraki çalıştırmada yeniden denenecek"));
    EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\update.journal"));
    // The previous archive is still the one the roll-back will put back.
    if (c.delete_refused) {
      EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), "old asar");
      EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\update.backup\\resources\\old_app.asar"),
                "older asar");
    }
    // The next run tries again (the processes stopped first), and another
    // update does not begin over what stays unfinished.
    {
      EngineHarness again;
      again.fake.on_rename = rename_rule;
      again.fake.on_delete = delete_rule;
      again.fake.programs_using = h.fake.programs_using;
      Prepare(again, c.mode);
      CopyInstallation(h.fake, again.fake);
      again.Run();
      EXPECT_EQ(again.error, "Önceki güncelleme geri alınamadı, yeni güncelleme başlatılmadı: "
                             "C:\\VelmorPay\\update.journal - " + advice);
      EXPECT_TRUE(Contains(again.Lines(), "  Geri almadan önce işlemler durduruluyor..."));
    }
    blocked = false;
    h.engine.FinishInterruptedUpdate();
    EXPECT_EQ(Snapshot(h.fake, kInstall), before);
  }
}

// A journal that takes no undone mark (another program holds it, the disk
// is full) ends the roll-back at the undo whose mark failed: both updates
// journal "M app.asar -> old_app.asar" and then "A app.asar", and an undo of
// the A repeated after the M was undone would delete the restored archive.
// While the journal stays held, each later run stops at the same place,
// changes nothing, and never says the previous version is back; once it is
// free, the roll-back ends with the installation as it was.
TEST(UpdateRollBack, AJournalThatTakesNoMarkStopsTheRollBackAndLosesNothing) {
  const char kJournal[] = "C:\\VelmorPay\\update.journal";
  for (const Mode& mode : kModes) {
    // The copy that fails comes after app.asar (and for the full update, one
    // that leaves app.asar moved aside when undone first); from then on the
    // journal is held.
    for (const char* failing_name : {"extra.node", "tr.pak"}) {
      if (!mode.full && std::string(failing_name) == "tr.pak") continue;
      SCOPED_TRACE(std::string(mode.name) + ", " + failing_name);
      EngineHarness h;
      Prepare(h, mode);
      auto before = Snapshot(h.fake, kInstall);
      auto failing = FailCopiesOf(failing_name);
      h.fake.on_copy = [&](const std::string& from, const std::string& to) {
        uint32_t code = failing(from, to);
        if (code) h.fake.SetReadOnly(kJournal);
        return code;
      };
      h.Run();
      EXPECT_FALSE(h.success);
      Lines lines = h.Lines();
      EXPECT_FALSE(Contains(lines, "  OK - önceki sürüm geri yüklendi"));
      EXPECT_TRUE(Contains(lines,
                           "  ! update.journal yazılamıyor: bu dosyayı açık tutan programlar "
                           "kapatılıp diskte yer açıldıktan sonra kurulum yeniden "
                           "çalıştırılmalı"));
      EXPECT_TRUE(Contains(
          lines,
          "  ! UYARI: Geri alma tamamlanamadı; kalanı bir sonraki çalıştırmada yeniden denenecek"));
      EXPECT_EQ(lines.back(), "!!! HATA: " + h.error);
      EXPECT_TRUE(h.fake.Exists(kJournal));
      // Two more runs while it stays held: nothing changes.
      auto held = Snapshot(h.fake, kInstall);
      for (int run = 0; run < 2; ++run) {
        size_t from = h.Lines().size();
        h.engine.FinishInterruptedUpdate();
        Lines again = h.Lines();
        again.erase(again.begin(), again.begin() + static_cast<long>(from));
        EXPECT_FALSE(Contains(again, "  OK - önceki sürüm geri yüklendi"));
        EXPECT_EQ(Snapshot(h.fake, kInstall), held);
      }
      h.fake.ClearReadOnly(kJournal);
      size_t from = h.Lines().size();
      h.engine.FinishInterruptedUpdate();
      Lines last = h.Lines();
      last.erase(last.begin(), last.begin() + static_cast<long>(from));
      EXPECT_TRUE(Contains(last, "  OK - önceki sürüm geri yüklendi"));
      EXPECT_EQ(Snapshot(h.fake, kInstall), before);
    }
  }
}

// Everything the update wrote is on the disk before its journal goes: the
// volume at once, else each file written; a file that cannot be flushed
// keeps the journal and rolls the update back.
TEST(UpdateRollBack, TheCommitFlushesWhatTheUpdateWroteBeforeTheJournalGoes) {
  struct Case {
    const char* name;
    bool volume_fails;
    const char* unflushable;  // a file whose flush fails, or ""
  } cases[] = {
      {"volume", false, ""},
      {"each file", true, ""},
      {"a file that cannot be flushed", true, "app.asar"},
  };
  for (const Mode& mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
      EngineHarness h;
      Prepare(h, mode);
      auto before = Snapshot(h.fake, kInstall);
      h.fake.volume_flush_fails = c.volume_fails;
      std::string unflushable = std::string(kInstall) + "\\resources\\" + c.unflushable;
      h.fake.on_flush = [&](const std::string& path) { return !*c.unflushable || path != unflushable; };
      Lines flushed_at_commit;
      h.fake.before_change = [&](const std::string& op, const std::string& path) {
        if (op != "delete" || Lower(path).find("update.journal") == std::string::npos) return;
        for (const std::string& line : h.fake.Journal()) {
          if (line.rfind("flush ", 0) == 0) flushed_at_commit.push_back(line);
        }
      };
      h.Run();
      if (*c.unflushable) {
        EXPECT_EQ(h.error, "Güncelleme diske yazılamadı: " + unflushable);
        EXPECT_EQ(Snapshot(h.fake, kInstall), before);
        continue;
      }
      ASSERT_TRUE(h.success) << h.error;
      ASSERT_FALSE(flushed_at_commit.empty());
      EXPECT_EQ(flushed_at_commit[0], "flush volume C:\\VelmorPay");
      if (c.volume_fails) {
        EXPECT_TRUE(Contains(flushed_at_commit, "flush C:\\VelmorPay\\resources\\app.asar"));
        EXPECT_EQ(Contains(flushed_at_commit, "flush C:\\VelmorPay\\VelmorPay.exe"), mode.full);
      } else {
        EXPECT_EQ(flushed_at_commit.size(), 1u);
      }
    }
  }
}

// A journal that cannot be trusted is not undone: journal and backup stay,
// the roll-back is reported as incomplete, and no update begins over it.
TEST(UpdateRollBack, AJournalThatCannotBeReadKeepsJournalAndBackup) {
  struct Case {
    const char* name;
    std::string journal;
    bool open_fails;
    std::string problem;
  } cases[] = {
      {"another version", "VELMORPAY-UPDATE 2\r\nR ffmpeg.dll\r\n", false, "bilinmeyen sürüm"},
      {"file held by another program", "VELMORPAY-UPDATE 1\r\nR ffmpeg.dll\r\n", true,
       "okunamadı - "},
      {"damaged entry", "VELMORPAY-UPDATE 1\r\nR ffmpeg.dll\r\nR\x01VelmorPay.exe\r\n", false,
       "bozuk satır 3"},
      {"damaged undone mark", "VELMORPAY-UPDATE 1\r\nR ffmpeg.dll\r\nU 7\r\n", false,
       "bozuk satır 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    Prepare(h, kModes[0]);
    h.fake.AddFile("C:\\VelmorPay\\ffmpeg.dll", "new dll");
    h.fake.AddFile("C:\\VelmorPay\\update.backup\\ffmpeg.dll", "old dll");
    h.fake.AddFile("C:\\VelmorPay\\update.journal", c.journal);
    if (c.open_fails) {
      h.fake.on_open = [](const std::string& path) {
        return Lower(path).find("update.journal") != std::string::npos ? 32u : 0u;
      };
    }
    auto before = Snapshot(h.fake, kInstall);
    h.Run();
    EXPECT_FALSE(h.success);
    // Nothing was changed: not even the archive of the update edition.
    EXPECT_EQ(Snapshot(h.fake, kInstall), before);
    std::string problem = c.problem + (c.open_fails ? h.fake.ErrorText(32) : "");
    Lines lines = h.Lines();
    EXPECT_TRUE(Contains(lines, "  ! Geri alınamadı: update.journal: " + problem));
    EXPECT_FALSE(Contains(lines, "  OK - önceki sürüm geri yüklendi"));
    EXPECT_EQ(h.error,
              "Önceki güncelleme geri alınamadı, yeni güncelleme başlatılmadı: "
              "C:\\VelmorPay\\update.journal - Güncelleme kaydı okunamadı; update.journal ve "
              "update.backup korunuyor, teknik destek ile görüşün");
    // The sync service a full update stops runs again all the same.
    Lines journal = h.fake.Journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "start service VelmorService"),
              journal.end());
  }
}

// A backup the commit of the last update could not delete is never taken
// for the previous version of this one: it is moved aside, and a roll-back
// of this update puts back the installed file, not the ancient one. When
// it cannot be moved aside either, the update does not begin.
TEST(UpdateRollBack, ABackupThatCannotBeEmptiedStopsTheUpdateBeforeAnyChange) {
  for (bool movable : {true, false}) {
    SCOPED_TRACE(movable ? "moved aside" : "cannot be moved");
    EngineHarness h;
    Prepare(h, kModes[0]);
    h.fake.AddFile("C:\\VelmorPay\\update.backup\\ffmpeg.dll", "ancient dll");
    h.fake.on_delete = [](const std::string& path) {
      return Lower(path).find("\\ffmpeg.dll") == std::string::npos ||
             Lower(path).find("c:\\velmorpay\\update.backup") != 0;
    };
    h.fake.on_rename = [movable](const std::string& from, const std::string&) {
      return !movable && Lower(from).find("c:\\velmorpay\\update.backup") == 0 ? 5u : 0u;
    };
    h.fake.on_copy = FailCopiesOf("x.dll");
    auto before = Snapshot(h.fake, kInstall);
    h.Run();
    if (!movable) {
      EXPECT_EQ(h.error,
                "Önceki güncellemenin yedeği silinemedi, güncelleme başlatılmadı: "
                "C:\\VelmorPay\\update.backup");
      EXPECT_EQ(Snapshot(h.fake, kInstall), before);
      EXPECT_TRUE(h.fake.Commands().empty());
      continue;
    }
    EXPECT_EQ(h.error, "Kritik dosya kopyalanamadı: x.dll - " + h.fake.ErrorText(32));
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\ffmpeg.dll"), "old dll");
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\update.backup-" + std::string(kFakeRandomHex) +
                              "\\ffmpeg.dll"),
              "ancient dll");
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.backup"));
  }
}

// A read-only installed file keeps its attribute in the backup: the commit
// clears it to delete the backup, so that the next update can begin.
TEST(UpdateRollBack, AReadOnlyPreviousFileDoesNotKeepTheBackup) {
  EngineHarness h;
  Prepare(h, kModes[0]);
  h.fake.SetReadOnly("C:\\VelmorPay\\ffmpeg.dll");
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.backup"));
}

// A run cut short between "sc delete" and "/install" (or an "/install" that
// failed) leaves no sync service: the roll-back registers it again before
// it starts it.
TEST(UpdateRollBack, TheRollBackRegistersAMissingSyncServiceBeforeStartingIt) {
  EngineHarness h;
  Prepare(h, kModes[0]);
  h.fake.service_states["VelmorService"] = {ServiceState::kNotInstalled};
  h.fake.on_run = [](const std::string& cmd, const std::string&) {
    FakeOutcome outcome;
    if (cmd.find("/install") != std::string::npos) outcome.exit_code = 1;
    return outcome;
  };
  auto once = std::make_shared<bool>(true);
  h.fake.before_change = [once](const std::string& op, const std::string& path) {
    if (op == "delete" && Lower(path).find("update.journal") != std::string::npos && *once) {
      *once = false;
      throw SetupError("silme hatası");
    }
  };
  h.Run();
  EXPECT_FALSE(h.success);
  Lines journal = h.fake.Journal();
  auto install = std::find(journal.begin(), journal.end(),
                           "run \"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /install | "
                           "C:\\VelmorPay\\VelmorServis");
  ASSERT_NE(install, journal.end());
  EXPECT_NE(std::find(install, journal.end(), "start service VelmorService"), journal.end());
}

}  // namespace
}  // namespace velmor
