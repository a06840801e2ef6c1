// A path judged from the drive's root down: whether anyone but an
// administrator can change where it leads.
//
// The installer runs elevated. A folder on the way that a standard user
// owns or may change (or a junction or link there, which leads wherever
// its maker likes) lets that user swap what lies below it after every
// check, so every folder on the way is judged, not only the last one.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor {

// What the walk asks of the path.
struct TrustedWalk {
  // Judge the drive's root ("C:\") too. On Windows any user may make a
  // folder there; with others_may_add_above a root that only lets others
  // add names passes.
  bool from_root = false;
  // The folders above the path's own folder may let others add new names
  // (OthersAccess::may_add): a new name changes nothing that is already
  // there. The path's own folder and the path itself never may.
  bool others_may_add_above = false;
  // Judge the path itself last, as its folders.
  bool path_itself = false;
  // The account this process runs as may own or change a part
  // (OthersAccess::this_account). A program the installer is to run asks
  // for less: the account's programs that were not elevated could have
  // planted it.
  bool this_account_trusted = true;
};

enum class TrustedWalkFault {
  kNone,
  // A link, junction or other reparse point.
  kLink,
  // Not there: nothing below it exists yet.
  kMissing,
  // Owned by someone else than an administrator (HasTrustedOwner).
  kOwner,
  // Others may change it (AccessOfOthers), or this process's account where
  // it is not trusted.
  kChangeable,
};

struct TrustedWalkResult {
  TrustedWalkFault fault = TrustedWalkFault::kNone;
  // The first part that failed; empty with kNone.
  std::string part;
};

// Judges the folders from the drive's root (or the one below it) down to
// the path's parent, then the path itself when asked, in that order, and
// stops at the first part that fails. A path that is not a full local one
// ("X:\...") fails as kChangeable on itself: whoever serves a share
// decides what it holds.
TrustedWalkResult FirstUntrustedPart(Platform& platform, const std::string& path,
                                     const TrustedWalk& walk);

// The folders from the one below the drive's root to the path's parent, in
// that order ("D:\Kasa\VelmorPay": "D:\Kasa").
std::vector<std::string> ParentFolders(const std::string& path);

}  // namespace velmor
