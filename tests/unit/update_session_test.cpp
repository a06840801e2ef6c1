// The update's session on the fake platform: what the next run finishes of
// an update cut short (a journal left, an archive moved aside), the stop
// before the undo, the journal's service note, the update edition's
// old_app.asar, the refusal over an unfinished update and the advice that
// goes with it.
#include "engine/update_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "collaborator_harness.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

struct SessionHarness : CollaboratorHarness {
  TSyncService sync{fake, log, runner, install_dir};
  TUpdateSession session{fake, log, runner, sync, install_dir};
};

// The next run stops the application (and the services the journal names)
// before it undoes anything: a killed update's app.asar is held by a
// VelmorPay.exe the shop started again after the power cut.
TEST(UpdateSession, TheNextRunStopsTheApplicationBeforeItUndoes) {
  SessionHarness h;
  h.fake.AddFile("C:\\VelmorPay\\VelmorServis\\VelmorServer.exe", "srv");
  h.fake.AddFile("C:\\VelmorPay\\update.backup\\resources\\app.asar", "current");
  h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "half written");
  h.fake.AddFile("C:\\VelmorPay\\update.journal",
                 "VELMORPAY-UPDATE 1\r\nS VelmorService\r\nR resources\\app.asar\r\n");
  bool app_runs = true;
  h.fake.on_run = [&](const std::string& cmd, const std::string&) {
    if (cmd.find("taskkill /F /IM VelmorPay.exe") != std::string::npos) app_runs = false;
    return FakeOutcome();
  };
  h.fake.on_delete = [&](const std::string& path) {
    return !(app_runs && Lower(path) == "c:\\velmorpay\\resources\\app.asar");
  };
  h.session.FinishInterrupted();
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "current");
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.journal"));
  EXPECT_TRUE(Contains(h.lines, "  OK - önceki sürüm geri yüklendi"));
  EXPECT_EQ(h.fake.Commands(),
            (Lines{"net stop VelmorService", "taskkill /F /IM VelmorServer.exe",
                   "taskkill /F /IM VelmorPay.exe", "taskkill /F /IM Baskio.exe",
                   "taskkill /F /IM electron.exe", "taskkill /F /IM node.exe"}));
  EXPECT_EQ(h.fake.Journal().back(), "start service VelmorService");
  EXPECT_TRUE(h.session.RollBackAdvice().empty());
}

// An app.asar moved to old_app.asar by an update that never put a new one in
// place is put back (with its unpacked folder) before anything else.
TEST(UpdateSession, AMissingArchiveBesideOldAppAsarIsPutBack) {
  SessionHarness h;
  h.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar", "previous");
  h.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar.unpacked\\a.node", "n");
  h.session.FinishInterrupted();
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "previous");
  EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar.unpacked\\a.node"));
  EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\resources\\old_app.asar"));
  EXPECT_EQ(h.lines, (Lines{"[GERİ ALMA] Önceki güncelleme tamamlanmamış: app.asar geri yükleniyor...",
                            "  OK"}));
  // With app.asar in place nothing is said or done.
  SessionHarness quiet;
  quiet.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "a");
  quiet.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar", "b");
  quiet.session.FinishInterrupted();
  EXPECT_TRUE(quiet.lines.empty());
  EXPECT_EQ(quiet.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), "b");
}

// Only an update that stops the sync service, with its program installed,
// notes it in the journal for the roll-back to start again.
TEST(UpdateSession, TheJournalNamesTheSyncServiceOnlyWhenTheUpdateStopsIt) {
  struct Case {
    bool stops, program, noted;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SessionHarness h;
    if (c.program) h.fake.AddFile("C:\\VelmorPay\\VelmorServis\\VelmorServer.exe", "srv");
    h.session.Begin(c.stops);
    std::string journal = h.fake.ReadFile("C:\\VelmorPay\\update.journal");
    EXPECT_EQ(journal.find("S VelmorService") != std::string::npos, c.noted)
        << c.stops << c.program << ": " << journal;
    // Nothing was changed yet: the roll-back finds nothing to undo and
    // leaves no journal.
    h.session.RollBackFailed();
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\update.journal"));
  }
}

// The update edition keeps the previous archive as old_app.asar when the
// source brings a new one; an older old_app.asar goes to the backup, and a
// roll-back puts everything back.
TEST(UpdateSession, ThePreviousArchiveIsKeptAsOldAppAsarAndComesBackWithTheRollBack) {
  struct Case {
    bool keeps, source_archive, moved;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keeps) + std::to_string(c.source_archive));
    SessionHarness h;
    h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "installed");
    h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar.unpacked\\a.node", "n");
    h.fake.AddFile("C:\\VelmorPay\\resources\\old_app.asar", "older");
    if (c.source_archive) h.fake.AddFile("C:\\Temp\\src\\resources\\app.asar", "new");
    h.session.Begin(false);
    h.session.MovePreviousArchiveAside("C:\\Temp\\src", c.keeps);
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), c.moved ? "installed" : "older");
    EXPECT_EQ(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar"), !c.moved);
    EXPECT_EQ(h.fake.Exists("C:\\VelmorPay\\resources\\old_app.asar.unpacked\\a.node"), c.moved);
    h.session.RollBackFailed();
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "installed");
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), "older");
    EXPECT_TRUE(h.fake.Exists("C:\\VelmorPay\\resources\\app.asar.unpacked\\a.node"));
  }
}

// A roll-back that stops at a file in use names the programs that hold it;
// the advice goes with the refusal of whatever would begin over the
// journal left.
TEST(UpdateSession, TheAdviceOfAStoppedRollBackGoesWithTheRefusal) {
  SessionHarness h;
  h.fake.AddFile("C:\\VelmorPay\\ffmpeg.dll", "new dll");
  h.fake.AddFile("C:\\VelmorPay\\update.backup\\ffmpeg.dll", "old dll");
  h.fake.AddFile("C:\\VelmorPay\\update.journal", "VELMORPAY-UPDATE 1\r\nR ffmpeg.dll\r\n");
  h.fake.on_delete = [](const std::string& path) { return Lower(path) != "c:\\velmorpay\\ffmpeg.dll"; };
  h.fake.programs_using["C:\\VelmorPay\\ffmpeg.dll"] = {"VelmorPay", "Rapor"};
  EXPECT_EQ(StepFailure([&] { h.session.RefuseOverUnfinished("kurulum başlatılmadı"); }),
            "Önceki güncelleme geri alınamadı, kurulum başlatılmadı: C:\\VelmorPay\\update.journal");
  h.session.FinishInterrupted();
  const std::string advice =
      "ffmpeg.dll kullanımda: VelmorPay, Rapor kapatılıp kurulum yeniden çalıştırılmalı";
  EXPECT_EQ(h.session.RollBackAdvice(), advice);
  EXPECT_TRUE(Contains(h.lines, "  ! " + advice));
  EXPECT_EQ(StepFailure([&] { h.session.Begin(true); }),
            "Önceki güncelleme geri alınamadı, yeni güncelleme başlatılmadı: "
            "C:\\VelmorPay\\update.journal - " + advice);
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\update.backup\\ffmpeg.dll"), "old dll");
}

}  // namespace
}  // namespace velmor
