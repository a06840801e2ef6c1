/*
 * Cuts paths at their separators, compares names, splits and builds command lines, and tidies or
 * checks short texts, all on plain strings with no state kept between calls. The case folding here
 * serves the text comparison, which in turn serves the test for a path inside a folder. Quoting
 * and splitting are a pair: a change to the backslash rules in one must be matched in the other.
 * The pair holds for arguments after the program name, which is split by simpler rules.
 */
#include "platform/winpath.h"

#include <cstdio>

namespace velmor {

std::string FileNamePart(const std::string& path) {
  size_t pos = path.find_last_of("\\:");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FolderPart(const std::string& path) {
  size_t pos = path.find_last_of('\\');
  if (pos == std::string::npos) return std::string();
  // Keep the backslash of a drive's root: "C:\x" gives "C:\".
  if (pos == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, pos);
}

// Expects a bare name: given "C:\a.b\c" it would return ".b\c".
std::string ExtensionOf(const std::string& name) {
  size_t pos = name.find_last_of('.');
  return pos == std::string::npos ? std::string() : name.substr(pos);
}

static char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The backslash added to the folder keeps "C:\App2" from counting as below "C:\App".
bool IsPathBelow(const std::string& path, const std::string& folder) {
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  return path.size() > prefix.size() && SameTextAscii(path.substr(0, prefix.size()), prefix);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Steps over the inserted text, so replacing "a" with "aa" ends.
    pos += to.size();
  }
  return text;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  bool first = true;
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool in_quotes = false;
    if (first) {
      // The program name: quotes delimit it, backslashes are literal.
      while (i < n && (in_quotes || (line[i] != ' ' && line[i] != '\t'))) {
        if (line[i] == '"') in_quotes = !in_quotes;
        else arg += line[i];
        ++i;
      }
      first = false;
      args.push_back(arg);
      continue;
    }
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') { ++slashes; ++i; }
        if (i < n && line[i] == '"') {
          // Each pair of backslashes before a quote gives one; an odd one left over makes the
          // quote literal. Three and a quote give \" in the argument, while after two the quote
          // stays unread and the next pass toggles in_quotes.
          arg.append(slashes / 2, '\\');
          if (slashes % 2) { arg += '"'; ++i; }
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (in_quotes && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        in_quotes = !in_quotes;
        ++i;
        continue;
      }
      if (!in_quotes && (c == ' ' || c == '\t')) break;
      arg += c;
      ++i;
    }
    // Pushed even when empty, so that "" counts as an argument.
    args.push_back(arg);
  }
  return args;
}

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      // Doubles the pending backslashes and adds one for the quote itself: a\"b is written with
      // three before the quote.
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out += c;
  }
  // The closing quote follows, so trailing backslashes are doubled too, or the last would escape
  // it.
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

std::string TrimSystemText(std::string text) {
  while (!text.empty()) {
    // Unsigned, since bytes of UTF-8 letters could otherwise be negative and be trimmed as codes
    // below 32.
    unsigned char c = static_cast<unsigned char>(text.back());
    if (c <= 32 || c == '.') text.pop_back();
    else break;
  }
  return text;
}

std::string ShowControlCharacters(const std::string& text, bool keep_tab) {
  std::string shown;
  for (unsigned char c : text) {
    if ((c < 0x20 && !(keep_tab && c == '\t')) || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

bool IsVersionNumber(const std::string& text) {
  int parts = 0;
  size_t digits = 0;
  // Runs one step past the text so that its end closes the last number as a full stop does; "1.2."
  // fails there with no digits.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (digits == 0 || digits > 5) return false;
      ++parts;
      digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return parts >= 2 && parts <= 4;
}

}  // namespace velmor
