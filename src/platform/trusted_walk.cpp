/*
 * Splits a local path into its parts and puts each through the same tests from the top down, so
 * the result names the highest one that fails; the loop decides which parts must be folders and
 * where added names are tolerated.
 */
#include "platform/trusted_walk.h"

namespace velmor {

std::vector<std::string> ParentFolders(const std::string& path) {
  std::vector<std::string> folders;
  // "X:\" is the root; each later backslash ends one folder.
  for (size_t end = path.find('\\', 3); end != std::string::npos; end = path.find('\\', end + 1)) {
    folders.push_back(path.substr(0, end));
  }
  return folders;
}

namespace {

TrustedWalkFault Judge(Platform& platform, const std::string& part, const TrustedWalk& walk,
                       bool folder, bool may_add) {
  if (platform.IsLink(part)) return TrustedWalkFault::kLink;
  // A plain file passes only as the path itself; one standing where a folder belongs counts as
  // missing.
  bool there = platform.DirExists(part) || (!folder && platform.FileExists(part));
  if (!there) return TrustedWalkFault::kMissing;
  if (!platform.HasTrustedOwner(part)) return TrustedWalkFault::kOwner;
  OthersAccess others = platform.AccessOfOthers(part);
  if (others.may_change || (others.may_add && !may_add) ||
      (others.this_account && !walk.this_account_trusted)) {
    return TrustedWalkFault::kChangeable;
  }
  return TrustedWalkFault::kNone;
}

}  // namespace

TrustedWalkResult FirstUntrustedPart(Platform& platform, const std::string& path,
                                     const TrustedWalk& walk) {
  bool local = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
  if (!local) return TrustedWalkResult{TrustedWalkFault::kChangeable, path};
  std::vector<std::string> parts = ParentFolders(path);
  if (walk.from_root) parts.insert(parts.begin(), path.substr(0, 3));
  size_t own_folder = parts.size();  // the path's parent: the last folder
  if (walk.path_itself) parts.push_back(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    // With from_root and path_itself, "C:\a\b\c.exe" gives four parts and own_folder 3: "C:\" and
    // "C:\a" may allow added names, "C:\a\b" and the file may not.
    bool may_add = walk.others_may_add_above && i + 1 < own_folder;
    TrustedWalkFault fault = Judge(platform, parts[i], walk, i < own_folder, may_add);
    if (fault != TrustedWalkFault::kNone) return TrustedWalkResult{fault, parts[i]};
  }
  // Also reached with nothing judged: "C:\App" has no parts unless from_root or path_itself is
  // set.
  return TrustedWalkResult{};
}

}  // namespace velmor
