#include "engine/file_placer.h"

#include "engine/update_transaction.h"

namespace velmor {

TFilePlacer::TFilePlacer(Platform& platform, TUpdateTransaction* undo)
    : platform_(platform), undo_(undo) {}

// With undo on, each folder created is recorded for the roll-back.
void TFilePlacer::MakeFolder(const std::string& dir) {
  if (undo_) undo_->CreateFolder(dir);
  else platform_.CreateDirs(dir);
}

// With undo on, through the backup; else a plain copy over dest.
bool TFilePlacer::PlaceFile(const std::string& src, const std::string& dest, uint32_t* error) {
  if (undo_) return undo_->ReplaceFile(src, dest, error);
  return platform_.CopyFile(src, dest, error);
}

// Deletes what a failed plain copy left at dest (new installation only).
bool TFilePlacer::ClearForRetry(const std::string& dest) {
  if (undo_ || !platform_.FileExists(dest)) return false;
  platform_.DeleteFile(dest);
  return true;
}

// dest + ".new" with undo on, noted before anything is written to it.
std::string TFilePlacer::StagingPath(const std::string& dest) {
  if (!undo_) return dest;
  std::string staging = dest + ".new";
  undo_->NoteNewFile(staging);
  return staging;
}

// With undo off the staged file is dest itself: nothing stands in its way.
bool TFilePlacer::ClearTarget(const std::string& dest, uint32_t* error) {
  return !undo_ || undo_->MoveToBackup(dest, error);
}

// With undo off the staged file is already in place.
bool TFilePlacer::Publish(const std::string& staged, const std::string& dest, uint32_t* error) {
  return !undo_ || undo_->RenameNew(staged, dest, error);
}

}  // namespace velmor
