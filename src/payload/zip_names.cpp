// Name decoding and the path safety rule.
#include "payload/zip_names.h"

#include <cstdint>
#include <string_view>

namespace velmor {

namespace {

// Unicode code points of bytes 0x80 to 0xFF in code page 437.
const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Writes one to three bytes, which covers the 16-bit values its caller passes. Example: 0x20A7
// becomes E2 82 A7.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A part Windows would reduce to nothing or to "..": dots and blanks only
// (trailing dots and blanks are dropped from every path part).
bool CollapsesOnWindows(const std::string& part) {
  // An empty part would count too, so the caller skips empty and "." parts first. The ".." part is
  // caught here.
  return part.find_first_not_of(". ") == std::string::npos;
}

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Windows opens a device for these names whatever extension follows them
// (the name up to its first dot, blanks before the dot ignored). The
// superscript digits one to three count as digits here.
bool IsDeviceName(const std::string& part) {
  std::string base = UpperAscii(part.substr(0, part.find('.')));
  // For "nul .txt" the base is "NUL " before this line and "NUL" after it. With blanks only, npos
  // + 1 wraps to 0 and the base becomes empty.
  base.erase(base.find_last_not_of(' ') + 1);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  if (base.rfind("COM", 0) != 0 && base.rfind("LPT", 0) != 0) return false;
  // The prefix test above guarantees three characters, so substr cannot throw. "COM10" leaves "10"
  // and "COMMON" leaves "MON", and neither is taken for a device.
  std::string digit = base.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool HasForbiddenCharacter(const std::string& part) {
  // The bytes must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative
  // and fall below 0x20.
  for (unsigned char c : part) {
    if (c < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (unsigned char c : raw) AppendUtf8(out, c < 0x80 ? c : kCp437High[c - 0x80]);
  return out;
}

bool IsValidUtf8(const std::string& bytes) {
  size_t i = 0, n = bytes.size();
  while (i < n) {
    unsigned char c = bytes[i];
    // Counts the continuation bytes the lead byte announces; 9 marks a byte that cannot start a
    // sequence.
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    // Refuses a sequence cut off by the end of the string, before the loop below would index past
    // it.
    if (extra == 9 || i + extra >= n) return false;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = bytes[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    // The smallest code point that needs each length. C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> SafeRelativePath(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
  if (name.find(':') != std::string::npos) return std::nullopt;
  std::string path;
  size_t start = 0;
  // The last part sets start to size + 1, which ends the loop. After a trailing slash, start
  // equals size and gives one empty part, which is skipped.
  while (start <= name.size()) {
    size_t stop = name.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = name.size();
    std::string part = name.substr(start, stop - start);
    start = stop + 1;
    if (part.empty() || part == ".") continue;
    // A ".." part is refused, never resolved, so "a/../b" fails although it would stay inside the
    // folder.
    if (CollapsesOnWindows(part)) return std::nullopt;
    // Joining only the kept parts normalizes the separators: "a//b/./c" gives "a\b\c".
    if (!path.empty()) path += '\\';
    path += part;
  }
  return path;
}

WindowsNameProblem CheckWindowsName(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t stop = path.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = path.size();
    std::string part = path.substr(start, stop - start);
    start = stop + 1;
    // A ".." part is no naming problem here; ReadZipDirectory's check has SafeRelativePath refuse
    // it beforehand.
    if (part.empty() || part == "." || part == "..") continue;
    if (HasForbiddenCharacter(part)) return WindowsNameProblem::kForbiddenCharacter;
    // Tested before the trailing dot, so "nul." is reported as a device name.
    if (IsDeviceName(part)) return WindowsNameProblem::kDeviceName;
    if (part.back() == '.' || part.back() == ' ') return WindowsNameProblem::kTrailingDotOrBlank;
  }
  return WindowsNameProblem::kNone;
}

}  // namespace velmor
