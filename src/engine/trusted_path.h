// Whether anyone but an administrator can change where a path leads.
//
// The installer runs elevated and leaves services that run as LocalSystem
// from the installation folder; it reads the database password from a
// file. A folder on the way that a standard user owns or may change (or a
// junction or link there, which leads wherever its maker likes) lets that
// user swap what lies below it after every check: the service manager
// would then start the user's programs as LocalSystem, or the installer
// read the user's password. So every folder from the one below the drive's
// root down to the path's parent is checked, not only the last. The root
// itself is not: on Windows any user may make folders there, but cannot
// rename or delete one whose own list gives that user no such right, which
// the check asks of every folder below the root.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/trusted_walk.h"

namespace velmor {

// Empty when every folder from the one below the drive's root to the
// path's parent is a real folder (no link, junction or other reparse
// point), owned by an administrator and changeable by nobody else (only
// reading and running for others). Else the reason, in Turkish, naming the
// first folder that fails; `what` begins it ("Kurulum yolundaki"). A
// folder that is not there ends the check (nothing below it exists yet):
// *missing gets it then, else it is emptied. The walk is FirstUntrustedPart's
// (platform/trusted_walk.h, which also gives ParentFolders).
std::string UntrustedParentRefusal(Platform& platform, const std::string& path,
                                   const std::string& what, std::string* missing);

}  // namespace velmor
