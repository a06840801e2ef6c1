// The updates' transaction glue of the run: each call leaves the work to
// the run's TUpdateSession (update_session), which owns the update's
// transaction and what the last roll-back left to do.
#include "engine/uSetupEngine.h"
#include "engine/update_session.h"

namespace velmor {

// Starts the update's journal before the first change.
void TSetupEngine::BeginUpdate(bool stops_sync_service) { FUpdateSession.Begin(stops_sync_service); }

// Neither an update nor a new installation begins over a journal that the
// start of the run could not finish.
void TSetupEngine::RefuseOverUnfinishedUpdate(const std::string& what_not) {
  FUpdateSession.RefuseOverUnfinished(what_not);
}

// The update edition keeps the previous archive as old_app.asar.
void TSetupEngine::MovePreviousArchiveAside() {
  FUpdateSession.MovePreviousArchiveAside(FSourceDir, FEdition->keeps_previous_archive);
}

void TSetupEngine::CommitUpdate() { FUpdateSession.Commit(); }

// After a failure or a cancellation; never throws.
void TSetupEngine::RollBackFailedUpdate() { FUpdateSession.RollBackFailed(); }

void TSetupEngine::FinishInterruptedUpdate() { FUpdateSession.FinishInterrupted(); }

}  // namespace velmor
