// TFilePlacer: puts the payload's files and folders into the installation
// folder, the same calls for a new installation and for an update.
//
// Each change is a piece of work with its undo. In an update the undo is on:
// every change goes through the update's transaction (update_transaction),
// which writes it to the journal before it is made and keeps what it
// replaces in the backup, so that a roll-back puts the previous version
// back. In a new installation the undo is off: there is no previous version
// to keep, nothing is rolled back, and the same calls act on the disk
// directly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velmor {

class TUpdateTransaction;

class TFilePlacer {
 public:
  // undo: the update's transaction, or null for a new installation (undo
  // off). It must outlive the placer.
  TFilePlacer(Platform& platform, TUpdateTransaction* undo);

  // Whether the changes can be undone (an update).
  bool UndoOn() const { return undo_ != nullptr; }
  // Every file is required: an update is all or nothing, so a file it
  // cannot place ends it (and its roll-back puts the previous version
  // back). A new installation only warns about a non-critical file.
  bool EveryFileRequired() const { return UndoOn(); }

  // Creates a folder with its missing parents.
  void MakeFolder(const std::string& dir);
  // Copies src over dest. With undo on a failed copy leaves dest as it was;
  // with undo off it may leave part of a file. False with *error set on
  // failure.
  bool PlaceFile(const std::string& src, const std::string& dest, uint32_t* error);
  // Before another attempt at dest: with undo off a file left there by a
  // failed attempt is deleted, and true says so (the caller then gives the
  // system a moment). With undo on a failed attempt has already put the
  // previous file back, which must never be deleted: nothing is done.
  bool ClearForRetry(const std::string& dest);

  // A file that must be whole before it stands at dest (app.asar) is
  // written to a staging path, then published. With undo on the staging
  // path is a new temporary file beside dest (recorded, so that a roll-back
  // deletes it); with undo off it is dest itself.
  std::string StagingPath(const std::string& dest);
  // Frees dest for the staged file: with undo on the installed one moves to
  // the backup (false when it is in use); with undo off nothing is to do.
  bool ClearTarget(const std::string& dest, uint32_t* error);
  // Puts the complete staged file at dest (a rename with undo on).
  bool Publish(const std::string& staged, const std::string& dest, uint32_t* error);

 private:
  Platform& platform_;
  TUpdateTransaction* undo_;
};

}  // namespace velmor
