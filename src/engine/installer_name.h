// What the installer's own file name says: which edition it is and which
// version it carries, and the version the uninstall entry is given.
//
// The same executable is shipped under several names: "VelmorPaySetup.exe"
// (installs, or updates what it finds), "VelmorPayUpdate-X.Y.Z.exe" (full
// update), "VelmorPayDosyaUpdate-X.Y.Z.exe" (file update) and "Uninstall
// VelmorPay.exe" (removes the installation). Every part of the program that
// needs the edition or the version reads it here.
#pragma once

#include <string>
#include <vector>

namespace velmor {

// The version the uninstall entry names when nothing better is known.
inline constexpr char kDefaultProductVersion[] = "3.2.0";

enum class TEdition { kSetup, kFullUpdate, kFileUpdate, kUninstall };

struct TInstallerName {
  TEdition edition = TEdition::kSetup;
  // The text after the last hyphen (extension left out) when it begins
  // with a digit, as the sidebar has always shown it; empty otherwise. Not
  // checked further: see IsVersionNumber (platform/winpath.h).
  std::string version;
};

// Reads a file name (with its extension, without its folder); the edition
// table (edition_table) holds the part of the name that names each edition.
TInstallerName ReadInstallerName(const std::string& file_name);

// The version to record, and warnings for the log: a file name's version
// that is not one, or that differs from the payload's.
struct TVersionChoice {
  std::string version;
  std::vector<std::string> notes;
};

// The payload's version when it carries one; else the file name's when it
// is a version number (anything else is left out with a note); else the
// default. A file name that names another version than the payload is
// noted.
TVersionChoice ChooseProductVersion(const std::string& payload_version,
                                    const std::string& name_version);

}  // namespace velmor
