// Files of /proc read whole, and a read that fails (as for a process that
// ended after its file was opened) gives "" instead of an exception.
#include "platform/posix_proc_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace velmor {
namespace {

TEST(PosixProcFile, AFileIsReadWholeAndAFailedReadGivesNothing) {
  std::string self = ReadProcFile("/proc/self/stat");
  EXPECT_EQ(self.rfind(std::to_string(getpid()) + " (", 0), 0u) << self;
  EXPECT_EQ(self.back(), '\n');
  // More than one read's worth.
  std::string maps = ReadProcFile("/proc/self/maps");
  EXPECT_GT(maps.size(), 4096u);
  EXPECT_EQ(maps.back(), '\n');
  EXPECT_EQ(ReadProcFile("/proc/self/no-such-file"), "");
  // A folder opens but fails to read (EISDIR), like a file of a process
  // that has ended since (ESRCH).
  std::string dir = std::filesystem::temp_directory_path().string();
  std::string got = "x";
  EXPECT_NO_THROW(got = ReadProcFile(dir));
  EXPECT_EQ(got, "");
}

}  // namespace
}  // namespace velmor
