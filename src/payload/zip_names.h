// Entry names of a ZIP archive: decoding them to UTF-8 and turning them into
// safe relative Windows paths.
#pragma once

#include <optional>
#include <string>

namespace velmor {

// Converts a name stored in code page 437 (the ZIP default) to UTF-8.
std::string Cp437ToUtf8(const std::string& raw);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

// The relative Windows path for an entry name ("a/b/c.txt" gives
// "a\b\c.txt"; a folder's trailing slash is dropped). Nothing when the name
// could reach outside the target folder: an absolute path, a leading slash
// or backslash, a colon anywhere (drive letters, alternate streams), or a
// ".." part, also in the forms Windows reduces to it ("..." and ".. ").
// Empty and "." parts are passed over; a name of nothing but those gives "".
std::optional<std::string> SafeRelativePath(const std::string& name);

// Why Windows cannot store a path under the name it has: a part that is a
// device name (with or without an extension, any case), a character that
// Windows refuses in names, or a part that ends in a dot or a blank (Windows
// drops those, so the file lands under another name).
enum class WindowsNameProblem { kNone, kDeviceName, kForbiddenCharacter, kTrailingDotOrBlank };

// The first problem of a relative path whose parts are separated by slashes
// or backslashes; kNone when Windows stores it as it is.
WindowsNameProblem CheckWindowsName(const std::string& path);

}  // namespace velmor
