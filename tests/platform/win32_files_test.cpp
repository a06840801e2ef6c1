// The Win32 platform's file system against the real one (under Wine in
// the native test run).
#include <map>
#include <thread>

#include "win32_fixture.h"

#include <winioctl.h>

namespace velmor {
namespace {

using Win32Files = Win32Fixture;

TEST_F(Win32Files, ListsEveryEntryWithFlagsAndLargeSizes) {
  ASSERT_TRUE(p_.CreateDirs(In("dir\\sub")));
  WriteText(In("dir\\hidden.txt"), "xyz");
  SetFileAttributesW(Wide(In("dir\\hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN);
  WriteText(In("dir\\Ünï şğ.txt"), "12345");
  // A file of 5 GiB whose size does not fit in 32 bits; its end is set
  // without writing data.
  HANDLE big = CreateFileW(Wide(In("dir\\big.bin")).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(big, INVALID_HANDLE_VALUE);
  DWORD ignored = 0;
  DeviceIoControl(big, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = 5LL << 30;
  ASSERT_TRUE(SetFilePointerEx(big, end, nullptr, FILE_BEGIN) && SetEndOfFile(big));
  CloseHandle(big);

  std::vector<DirEntry> entries = {DirEntry{"stale"}};
  ASSERT_TRUE(p_.ListDir(In("dir"), &entries));
  std::map<std::string, DirEntry> by_name;
  for (const DirEntry& e : entries) by_name[e.name] = e;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(by_name["hidden.txt"].size, 3u);
  EXPECT_EQ(by_name["Ünï şğ.txt"].size, 5u);
  EXPECT_EQ(by_name["big.bin"].size, 5ULL << 30);
  EXPECT_TRUE(by_name["sub"].is_dir && !by_name["sub"].is_link);
  EXPECT_FALSE(by_name["big.bin"].is_dir || by_name["big.bin"].is_link);
  EXPECT_TRUE(p_.ListDir(In("dir\\"), &entries));
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_FALSE(p_.ListDir(In("missing"), &entries));
  EXPECT_TRUE(entries.empty());
}

// A folder is held (what it holds can still be deleted, and it can be
// removed once let go); a file or a missing path is not. That a held
// folder cannot be renamed is Windows' sharing rule (the handle does not
// share delete access); Wine does not keep it for folders, so it is not
// checked here.
TEST_F(Win32Files, FoldersAreHeldFilesAndMissingPathsAreNot) {
  ASSERT_TRUE(p_.CreateDirs(In("Rapor\\a")));
  WriteText(In("Rapor\\a\\gunluk.txt"), "x");
  std::unique_ptr<FolderHold> hold = p_.HoldFolder(In("Rapor\\a"));
  ASSERT_TRUE(hold);
  EXPECT_TRUE(p_.DeleteFile(In("Rapor\\a\\gunluk.txt")));
  hold.reset();
  EXPECT_TRUE(p_.RemoveDir(In("Rapor\\a")));
  EXPECT_FALSE(p_.HoldFolder(In("Rapor\\a")));
  WriteText(In("Rapor\\file.txt"), "x");
  EXPECT_FALSE(p_.HoldFolder(In("Rapor\\file.txt")));
}

TEST_F(Win32Files, CreatesFoldersWithTheirParentsAndTellsFilesFromFolders) {
  EXPECT_TRUE(p_.CreateDirs(In("a\\b\\c")));
  EXPECT_TRUE(p_.CreateDirs(In("a\\b\\c")));
  WriteText(In("a\\f.txt"), "x");
  EXPECT_TRUE(p_.DirExists(In("a\\b")) && !p_.FileExists(In("a\\b")));
  EXPECT_TRUE(p_.FileExists(In("A\\F.TXT")) && !p_.DirExists(In("a\\f.txt")));
  EXPECT_FALSE(p_.CreateDirs(In("a\\f.txt\\sub")));
  EXPECT_TRUE(p_.DirExists("C:\\"));
}

// The journal of an update: appended line by line, created by the first.
TEST_F(Win32Files, AppendDurablyCreatesThenAppends) {
  uint32_t error = 1;
  ASSERT_TRUE(p_.AppendDurably(In("journal.txt"), "one\r\n", &error));
  EXPECT_EQ(error, 0u);
  ASSERT_TRUE(p_.AppendDurably(In("journal.txt"), "two\r\n", &error));
  EXPECT_EQ(ReadText(In("journal.txt")), "one\r\ntwo\r\n");
  EXPECT_FALSE(p_.AppendDurably(In("no-folder\\journal.txt"), "x", &error));
  EXPECT_EQ(error, 3u);  // ERROR_PATH_NOT_FOUND
}

// The commit of an update flushes each file it wrote where the volume
// cannot be had (Wine has no volume to open); a path without a drive letter
// names no volume.
TEST_F(Win32Files, FlushFileWritesOutAFileAndFlushVolumeNeedsADrive) {
  ASSERT_TRUE(p_.AppendDurably(In("written.bin"), "data", nullptr));
  EXPECT_TRUE(p_.FlushFile(In("written.bin")));
  EXPECT_FALSE(p_.FlushFile(In("missing.bin")));
  EXPECT_FALSE(p_.FlushVolume("\\\\server\\share\\x"));
  // A read-only file (as a payload may carry) is flushed and stays read-only.
  ASSERT_TRUE(p_.AppendDurably(In("readonly.bin"), "data", nullptr));
  SetReadOnly(In("readonly.bin"));
  EXPECT_TRUE(p_.FlushFile(In("readonly.bin")));
  EXPECT_NE(GetFileAttributesW(FilePath(In("readonly.bin")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(p_.ClearReadOnly(In("readonly.bin")));
}

// Full drive and network paths go behind the long-path prefix; paths the
// prefix would change the meaning of ("/", ".", "..", empty names, names
// ending in a full stop or blank) and relative ones keep their form.
TEST(Win32FilePaths, FullPathsGetTheLongPathPrefix) {
  struct Case {
    const char* path;
    const wchar_t* expected;
  } cases[] = {
      {"C:\\VelmorPay\\update.backup\\app.asar", L"\\\\?\\C:\\VelmorPay\\update.backup\\app.asar"},
      {"d:\\", L"\\\\?\\d:\\"},
      {"C:\\Temp\\*", L"\\\\?\\C:\\Temp\\*"},
      {"\\\\server\\share\\VelmorPay", L"\\\\?\\UNC\\server\\share\\VelmorPay"},
      {"C:\\VelmorPay\\..\\x", L"C:\\VelmorPay\\..\\x"},
      {"C:\\VelmorPay\\.\\x", L"C:\\VelmorPay\\.\\x"},
      {"C:\\VelmorPay\\\\x", L"C:\\VelmorPay\\\\x"},
      {"C:\\VelmorPay/x", L"C:\\VelmorPay/x"},
      {"C:\\VelmorPay\\name.", L"C:\\VelmorPay\\name."},
      {"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {"\\\\.\\C:", L"\\\\.\\C:"},
      {"relative\\x", L"relative\\x"},
      {"C:x", L"C:x"},
  };
  for (const Case& c : cases) EXPECT_TRUE(FilePath(c.path) == c.expected) << c.path;
}

// A file whose path passes 260 characters (the backup of an installed file
// near the limit) is made, listed, copied, renamed and removed like any
// other.
TEST_F(Win32Files, PathsLongerThan260CharactersWork) {
  std::string deep = dir_;
  while (deep.size() < 300) deep += "\\" + std::string(40, 'k');
  ASSERT_TRUE(p_.CreateDirs(deep));
  std::string file = deep + "\\app.asar";
  ASSERT_TRUE(p_.AppendDurably(file, "data", nullptr));
  uint32_t error = 0;
  EXPECT_TRUE(p_.CopyFile(file, deep + "\\copy.asar", &error)) << error;
  EXPECT_TRUE(p_.Rename(deep + "\\copy.asar", deep + "\\moved.asar", &error)) << error;
  std::vector<DirEntry> entries;
  ASSERT_TRUE(p_.ListDir(deep, &entries));
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(p_.FileExists(deep + "\\moved.asar"));
  EXPECT_TRUE(p_.FlushFile(file));
  EXPECT_TRUE(p_.DeleteFile(file));
  EXPECT_TRUE(p_.DeleteFile(deep + "\\moved.asar"));
  EXPECT_TRUE(p_.RemoveDir(deep));
  EXPECT_FALSE(p_.DirExists(deep));
}

TEST_F(Win32Files, CopyReplacesTheDestinationAndReportsFailures) {
  WriteText(In("src.txt"), "new");
  WriteText(In("dest.txt"), "an older and longer content");
  uint32_t error = 99;
  ASSERT_TRUE(p_.CopyFile(In("src.txt"), In("dest.txt"), &error));
  EXPECT_EQ(ReadText(In("dest.txt")), "new");
  struct Case {
    std::string from, to;
    uint32_t error;
  } cases[] = {
      {In("src.txt"), In("missing\\x.txt"), ERROR_PATH_NOT_FOUND},
      {In("nothing.txt"), In("x.txt"), ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(p_.CopyFile(c.from, c.to, &error)) << c.to;
    EXPECT_EQ(error, c.error) << c.from << " -> " << c.to;
  }
}

// Wine run by root can write read-only files (it keeps the attribute in the
// host's permission bits); there the system itself gives no refusal to test.
bool ReadOnlyIsEnforced(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

TEST_F(Win32Files, ReadOnlyFilesAreNeitherReplacedNorCreatedAnew) {
  WriteText(In("src.txt"), "new");
  WriteText(In("locked.txt"), "old");
  SetReadOnly(In("locked.txt"));
  if (!ReadOnlyIsEnforced(In("locked.txt"))) GTEST_SKIP() << "read-only files are writable here";
  uint32_t error = 0;
  EXPECT_FALSE(p_.CopyFile(In("src.txt"), In("locked.txt"), &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  try {
    p_.CreateWrite(In("locked.txt"));
    ADD_FAILURE() << "a read-only file was created anew";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(ReadText(In("locked.txt")), "old");
}

TEST_F(Win32Files, RenameNeverReplacesFilesOrFolders) {
  WriteText(In("a.txt"), "a");
  WriteText(In("b.txt"), "b");
  ASSERT_TRUE(p_.CreateDirs(In("dir1\\inner")) && p_.CreateDirs(In("dir2")));
  uint32_t error = 0;
  EXPECT_FALSE(p_.Rename(In("a.txt"), In("b.txt"), &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(p_.Rename(In("dir1"), In("dir2"), &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadText(In("b.txt")), "b");
  EXPECT_TRUE(p_.Rename(In("a.txt"), In("dir2\\moved.txt"), &error));
  EXPECT_EQ(ReadText(In("dir2\\moved.txt")), "a");
  EXPECT_TRUE(p_.Rename(In("dir1"), In("dir3"), &error));
  EXPECT_TRUE(p_.DirExists(In("dir3\\inner")) && !p_.DirExists(In("dir1")));
}

TEST_F(Win32Files, DeleteRefusesReadOnlyFilesAndFullFolders) {
  WriteText(In("plain.txt"), "x");
  WriteText(In("readonly.txt"), "x");
  SetReadOnly(In("readonly.txt"));
  ASSERT_TRUE(p_.CreateDirs(In("full\\keep")));
  EXPECT_FALSE(p_.DeleteFile(In("readonly.txt")));
  EXPECT_TRUE(p_.FileExists(In("readonly.txt")));
  EXPECT_TRUE(p_.DeleteFile(In("plain.txt")));
  EXPECT_FALSE(p_.FileExists(In("plain.txt")));
  EXPECT_FALSE(p_.DeleteFile(In("full")));
  EXPECT_FALSE(p_.RemoveDir(In("full")));
  EXPECT_TRUE(p_.RemoveDir(In("full\\keep")));
  EXPECT_TRUE(p_.RemoveDir(In("full")));
  // Clearing the attribute lets it go.
  EXPECT_TRUE(p_.ClearReadOnly(In("readonly.txt")));
  EXPECT_TRUE(p_.DeleteFile(In("readonly.txt")));
  EXPECT_FALSE(p_.ClearReadOnly(In("readonly.txt")));
}

TEST_F(Win32Files, WritesAndReadsFiles) {
  std::string content;
  for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
  std::unique_ptr<File> out = p_.CreateWrite(In("data.bin"));
  out->Write(content.data(), content.size());
  out->Close();
  EXPECT_THROW(out->Write("x", 1), OsError);

  std::unique_ptr<File> in = p_.OpenRead(In("data.bin"));
  EXPECT_EQ(in->Size(), content.size());
  char buf[10];
  in->Seek(26 * 3 + 2);
  ASSERT_EQ(in->Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "cde");
  // Positional reads from several threads leave each other and the
  // position alone.
  int ok[4] = {0, 0, 0, 0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      bool all = true;
      for (uint64_t off = t; off + 5 < content.size(); off += 997) {
        char chunk[5];
        all = all && in->ReadAt(off, chunk, 5) == 5 && std::string(chunk, 5) == content.substr(off, 5);
      }
      ok[t] = all;
    });
  }
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(ok[0] + ok[1] + ok[2] + ok[3], 4);
  ASSERT_EQ(in->Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "fgh");
  EXPECT_EQ(in->ReadAt(content.size() - 2, buf, 10), 2u);
  EXPECT_EQ(in->ReadAt(content.size(), buf, 10), 0u);
  in->Close();

  // Another reader and a writer may share an open file for reading.
  std::unique_ptr<File> reader = p_.OpenRead(In("data.bin"));
  std::unique_ptr<File> second = p_.OpenRead(In("data.bin"));
  reader->Close();
  second->Close();
  std::unique_ptr<File> again = p_.CreateWrite(In("data.bin"));
  again->Write("short", 5);
  again->Close();
  EXPECT_EQ(ReadText(In("data.bin")), "short");
}

// Offsets and sizes past 2 GiB and 4 GiB reach the system whole (in the
// 32-bit build size_t and the address space stop at 4 GiB): a write across
// the 2 GiB line and one past 4 GiB read back in place. The file system
// leaves the parts never written as holes (under Wine).
TEST_F(Win32Files, ReadsAndWritesAtOffsetsPastTwoAndFourGiB) {
  const uint64_t two_gib = 1ULL << 31, four_gib = 1ULL << 32;
  std::unique_ptr<File> out = p_.CreateWrite(In("big.bin"));
  out->Seek(two_gib - 2);
  out->Write("ACROSS", 6);
  out->Seek(four_gib + 5);
  out->Write("tail", 4);
  out->Close();

  std::unique_ptr<File> in = p_.OpenRead(In("big.bin"));
  EXPECT_EQ(in->Size(), four_gib + 9);
  char buf[8] = {};
  ASSERT_EQ(in->ReadAt(two_gib - 2, buf, 6), 6u);
  EXPECT_EQ(std::string(buf, 6), "ACROSS");
  ASSERT_EQ(in->ReadAt(four_gib + 5, buf, 8), 4u);
  EXPECT_EQ(std::string(buf, 4), "tail");
  ASSERT_EQ(in->ReadAt(four_gib, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), std::string(2, '\0'));
  in->Seek(four_gib + 6);
  ASSERT_EQ(in->Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "ai");
  in->Close();

  std::vector<DirEntry> entries;
  ASSERT_TRUE(p_.ListDir(dir_, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, four_gib + 9);
}

TEST_F(Win32Files, FileAccessFailuresThrowWithTheSystemsReason) {
  auto code_of = [](auto&& action) -> uint32_t {
    try {
      action();
    } catch (const OsError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      return e.code();
    }
    return 0;
  };
  EXPECT_EQ(code_of([&] { p_.OpenRead(In("missing.txt")); }), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(code_of([&] { p_.CreateWrite(In("missing\\x.txt")); }), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
}

// A full disk, a full handle's disk and a used-up quota are all "no room":
// none of them is tried again as if the file were held.
TEST_F(Win32Files, NoRoomOfAnyKindIsAFullDisk) {
  // 1295: ERROR_DISK_QUOTA_EXCEEDED.
  for (DWORD code : {DWORD{ERROR_DISK_FULL}, DWORD{ERROR_HANDLE_DISK_FULL}, DWORD{1295}}) {
    EXPECT_EQ(p_.KindOfError(code), ErrorKind::kDiskFull) << code;
  }
  for (DWORD code : {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_ACCESS_DENIED},
                     DWORD{ERROR_LOCK_VIOLATION}}) {
    EXPECT_EQ(p_.KindOfError(code), ErrorKind::kOther) << code;
  }
}

}  // namespace
}  // namespace velmor
