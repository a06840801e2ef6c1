// Small helpers on Windows paths, names and command lines. Pure string work:
// nothing here asks the operating system.
#pragma once

#include <string>
#include <vector>

namespace velmor {

// What follows the last backslash or colon ("VelmorPay.exe" of
// "C:\VelmorPay\VelmorPay.exe").
std::string FileNamePart(const std::string& path);

// Everything before the last backslash, without a trailing backslash unless
// that is a drive's root ("C:\"). Empty when there is no backslash.
std::string FolderPart(const std::string& path);

// The name's part from its last full stop on (".exe"), or empty.
std::string ExtensionOf(const std::string& name);

// Compares with the letters A-Z and a-z taken without regard to case; every
// other byte must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b);

// The path lies inside the folder (not the folder itself), letters compared
// without regard to case.
bool IsPathBelow(const std::string& path, const std::string& folder);

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// Splits a command line into arguments by the rules of the Microsoft C
// runtime (quotes, backslashes before quotes, "" inside quotes).
std::vector<std::string> SplitCommandLine(const std::string& command_line);

// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(const std::string& arg);

// Removes trailing characters of code 32 or below and trailing full stops.
std::string TrimSystemText(std::string text);

// The text with every control character (codes below 32 and 127) shown as
// \xNN, the tab too unless keep_tab: text from outside cannot make lines of
// its own in a log.
std::string ShowControlCharacters(const std::string& text, bool keep_tab);

// "N.N", "N.N.N" or "N.N.N.N", each N one to five digits: what Windows and
// fleet tools compare as a version.
bool IsVersionNumber(const std::string& text);

}  // namespace velmor
