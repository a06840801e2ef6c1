// A fresh host folder per test, with drives C: and D: mapped to two folders
// in it, and a POSIX platform that knows only those drives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix_platform.h"

namespace velmor {

class PosixFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/velmor-plat-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ + "/c");
    std::filesystem::create_directory(root_ + "/d");
    settings_.drives = ParseDriveMap("C=" + root_ + "/c;D=" + root_ + "/d");
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A platform with the settings as they are now.
  PosixPlatform Platform() { return PosixPlatform(settings_); }

  // The host path of a path below the C: drive ("a/b" is C:\a\b).
  std::string OnC(const std::string& rel) const { return root_ + "/c/" + rel; }

  static void WriteHost(const std::string& host, const std::string& content) {
    std::ofstream(host, std::ios::binary) << content;
  }

  static std::string ReadHost(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string root_;
  PosixSettings settings_;
};

}  // namespace velmor
