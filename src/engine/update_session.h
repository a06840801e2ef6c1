// TUpdateSession: the updates as transactions. An update is begun before
// anything is stopped, committed when every step has ended well, rolled
// back on any failure or cancellation, and finished by the next run when
// the installer was killed. The session owns the run's TUpdateTransaction
// (update_transaction), through which the placer (file_placer) makes every
// change with its undo, and keeps what the shop has to do about the last
// roll-back that stopped.
#pragma once

#include <memory>
#include <string>

#include "engine/command_runner.h"
#include "engine/file_placer.h"
#include "engine/sync_service.h"
#include "engine/update_transaction.h"
#include "platform/platform.h"

namespace velmor {

class TUpdateSession {
 public:
  // install_dir is the installation folder; it is read at each use, so it
  // may change later. sync is the installation's sync service, which a
  // roll-back starts again.
  TUpdateSession(Platform& platform, TLogLine log, TCommandRunner& runner, TSyncService& sync,
                 const std::string& install_dir);
  TUpdateSession(const TUpdateSession&) = delete;
  TUpdateSession& operator=(const TUpdateSession&) = delete;

  // Starts the journal before the first change. A full update
  // (stops_sync_service) records the sync service it is about to stop
  // (when its program is installed), so that a roll-back starts it again.
  void Begin(bool stops_sync_service);
  // Throws SetupError when a journal that could not be finished is left:
  // it keeps the only copy of some previous files, and a later roll-back
  // would put those back over whatever began now. what_not names what was
  // not begun.
  void RefuseOverUnfinished(const std::string& what_not) const;
  // The update edition (keeps_previous_archive) keeps the previous archive
  // as old_app.asar, when the source (source_dir) brings a new one.
  void MovePreviousArchiveAside(const std::string& source_dir, bool keeps_previous_archive);
  // The update ended well: nothing of it is undone any more.
  void Commit();
  // After a failure or a cancellation: undoes what the update under way
  // changed and starts the services it stopped. Never throws.
  void RollBackFailed();
  // Finishes what an update cut short left in the folder: rolls back a
  // journal still there, clears a committed backup and puts back an
  // app.asar that was moved aside. Never throws.
  void FinishInterrupted();
  // Places the payload's files: with undo through the update under way,
  // without when there is none (a new installation).
  TFilePlacer Placer() { return TFilePlacer(FPlatform, FUpdate.get()); }
  // What the shop has to do about the last roll-back that stopped; empty
  // when none did.
  const std::string& RollBackAdvice() const { return FRollBackAdvice; }

 private:
  void Log(const std::string& msg) { FLog(msg); }
  BeforeUndo StopForRollBack();
  void ReportRollBack(const RollBackResult& result);
  std::string AdviceFor(const RollBackResult& result);
  void StartServiceAgain(const std::string& service);
  void RestoreArchiveOfUnfinishedUpdate();

  Platform& FPlatform;
  TLogLine FLog;
  TCommandRunner& FRunner;
  TSyncService& FSync;
  const std::string& FInstallDir;
  // The update under way; none in a new installation and between runs.
  std::unique_ptr<TUpdateTransaction> FUpdate;
  std::string FRollBackAdvice;
};

}  // namespace velmor
