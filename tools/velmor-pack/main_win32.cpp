// velmor-pack on Windows: the arguments arrive as UTF-16 (wmain) and are
// Windows paths already.
#include <io.h>
#include <stdio.h>

#include <iostream>
#include <string>

#include "pack.h"

namespace {

// UTF-16 to UTF-8, surrogate pairs included.
std::string Utf8(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    uint32_t cp = static_cast<uint16_t>(*w);
    // At the last character w[1] is the terminating zero, which fails the range test, so the
    // look-ahead stays inside the string.
    if (cp >= 0xD800 && cp < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) {
      // The pair D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex); the ++w consumes the second
      // half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint16_t>(*++w) - 0xDC00);
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes: U+0131 becomes C4 B1.
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // The program name is skipped, so args[0] is the command.
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  auto same = [](const std::string& path) { return path; };
  // Asked of stderr, where progress goes; redirecting stdout changes nothing.
  bool terminal = _isatty(_fileno(stderr)) != 0;
  return velmor::pack::RunPack(velmor::SystemPlatform(), args, same, std::cout, std::cerr, terminal);
}
