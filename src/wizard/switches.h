// The installer's command-line switches and its exit codes.
//
// Fleet tools (Intune, Configuration Manager, winget, Ansible, scripts)
// start the installer with the switches administrators know from other
// installers and read the exit code of Windows Installer's conventions.
// The parser is pure string work: the platform gives the command line, the
// wizard acts on the result.
#pragma once

#include <optional>
#include <string>

#include "engine/setup_options.h"

namespace velmor {

// Exit codes, as Windows Installer's.
constexpr int kExitSuccess = 0;
constexpr int kExitBadSwitches = 87;         // ERROR_INVALID_PARAMETER
constexpr int kExitCancelled = 1602;         // ERROR_INSTALL_USEREXIT
constexpr int kExitFailed = 1603;            // ERROR_INSTALL_FAILURE
constexpr int kExitAnotherInstaller = 1618;  // ERROR_INSTALL_ALREADY_RUNNING
constexpr int kExitNotInstalled = 1605;      // ERROR_UNKNOWN_PRODUCT: nothing to remove

struct TSetupSwitches {
  bool silent = false;          // /SILENT: only a small progress window
  bool very_silent = false;     // /VERYSILENT: no window at all
  bool suppress_boxes = false;  // /SUPPRESSMSGBOXES
  bool help = false;            // /? or /HELP
  bool no_restart = false;      // /NORESTART: accepted, no effect
  // The options that their switches (/NODEMO, /NOSHORTCUT, ...) clear.
  TOptionsOverride options;
  bool uninstall = false;       // /UNINSTALL: remove the installation the entry names
  bool remove_data = false;     // /REMOVEDATA: the removal deletes the data too
  // /ALLOWDOWNGRADE: an update may put a version older than the installed
  // one in place (logged); without it such an update is refused.
  bool allow_downgrade = false;
  // /REMOVEAFTER=: the uninstaller's own file, which a copy of it started
  // from a private temporary folder deletes once that uninstaller has
  // ended (a running program cannot delete its own file). Not for people:
  // the uninstaller passes it to its copy.
  std::string remove_after;
  // /DIR=: a fully qualified folder without a trailing backslash; empty
  // means the wizard's default.
  std::string dir;
  // /LOG=: the log file; empty means the default place.
  std::string log;
  // /DBPASSWORDFILE=: a file on a drive of the machine that holds the
  // database password; empty means the default password.
  std::string db_password_file;
  // The arguments as given, for the log's header line.
  std::string given;
  // Why the command line is refused (Turkish); empty when it is fine.
  std::string error;

  // No wizard pages and no questions.
  bool Unattended() const { return silent || very_silent; }
  // /VERYSILENT wins over /SILENT.
  bool ShowsProgressWindow() const { return silent && !very_silent; }
  // Error, warning and information boxes may appear: never with
  // /VERYSILENT (no window at all) nor with /SUPPRESSMSGBOXES.
  bool ShowsBoxes() const { return !very_silent && !suppress_boxes; }
  // Questions are answered "Evet" without being shown: no run without
  // pages can be asked, and /SUPPRESSMSGBOXES shows no box at all.
  bool AnswersQuestions() const { return Unattended() || suppress_boxes; }
};

// The arguments of a Windows command line: what follows the program name
// (a quoted name ends at its closing quote, an unquoted one at the first
// blank), without the blanks around it.
std::string ArgumentsOf(const std::string& command_line);

// Parses the arguments that follow the program name. Switch names are taken
// without regard to case. A word is split at blanks outside double quotes;
// a double quote opens or closes quoting anywhere in a word, "" inside
// quotes stands for one double quote, and backslashes are plain characters
// (so /DIR="C:\Program Files\VelmorPay\" keeps its folder).
TSetupSwitches ParseSwitches(const std::string& arguments);

// "X:\folder[\...]" with its trailing backslashes removed and the drive
// letter in upper case, when it is a folder the installer may use (what
// /DIR= accepts); nothing otherwise.
std::optional<std::string> NormalizeInstallFolder(const std::string& value);

// The help text that /? shows.
std::string SwitchesHelpText();

}  // namespace velmor
