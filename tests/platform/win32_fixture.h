// A fresh folder in the user's temporary folder per test, and the real
// Win32 platform. Used by the Win32 tests, which run under Wine.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"
#include "platform/winpath.h"

namespace velmor {

// Gives each test an empty folder of its own and prepares and inspects files there with direct
// Win32 calls, so the platform object is not checked by its own answers. SetUp makes the folder,
// tests name paths in it through In, and TearDown deletes what is left, even after a failed
// assertion.
class Win32Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The process id keeps simultaneous runs apart, the counter the tests of one run: the first
    // two names end in "-1" and "-2". TempDir already ends in a backslash.
    dir_ = p_.TempDir() + "velmor-plat-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter);
    // Fails if the folder exists, so no test starts on leftovers.
    ASSERT_TRUE(CreateDirectoryW(Wide(dir_).c_str(), nullptr));
  }

  void TearDown() override { RemoveTree(dir_); }

  // A path in the test's folder.
  std::string In(const std::string& rel) const { return dir_ + "\\" + rel; }

  static void WriteText(const std::string& path, const std::string& text) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(h);
  }

  static std::string ReadText(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    // A single read: content past 65536 bytes is cut off, and an empty file gives "".
    std::string text(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(h);
    text.resize(got);
    return text;
  }

  static void SetReadOnly(const std::string& path) {
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
  }

  // Deletes a tree, read-only files included.
  static void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(Wide(dir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = Utf8(data.cFileName);
        if (name == "." || name == "..") continue;
        std::string path = dir + "\\" + name;
        // Windows refuses to delete read-only files, so the attribute is cleared first.
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          DeleteFileW(Wide(path).c_str());
        }
      } while (FindNextFileW(find, &data));
      // The open search holds the folder, so it must end before RemoveDirectoryW.
      FindClose(find);
    }
    RemoveDirectoryW(Wide(dir).c_str());
  }

  Win32Platform p_;
  std::string dir_;
};

}  // namespace velmor
