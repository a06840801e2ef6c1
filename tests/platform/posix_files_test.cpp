// The POSIX platform's file system against real host folders: listing,
// copying, renaming, deleting and file access, with Windows' rules where
// POSIX differs.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

#include "posix_fixture.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using PosixFiles = PosixFixture;

// Sets up files, folders and links directly on the host, acts on them through PosixPlatform by
// Windows paths, and checks the result on the host again. OnC gives the host path behind a path on
// C:, so both views meet in the same file. Many checks concern places where plain POSIX calls
// would behave differently from Windows: renaming over a file, deleting a read-only file, or
// following a link. Failures are checked by their errno value, which comes back through an error
// argument or in an OsError.
std::map<std::string, DirEntry> ByName(const std::vector<DirEntry>& entries) {
  std::map<std::string, DirEntry> result;
  for (const DirEntry& e : entries) result[e.name] = e;
  return result;
}

// Follows links and keeps the nine permission bits alone. If stat fails, the test is marked failed
// and the result is 0.
mode_t ModeOf(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
  return st.st_mode & 0777;
}

TEST_F(PosixFiles, ListsEveryEntryWithFlagsAndLargeSizes) {
  fs::create_directories(OnC("dir/sub"));
  WriteHost(OnC("dir/.hidden"), "xyz");
  WriteHost(OnC("dir/target.txt"), "12345");
  // A sparse file of 5 GiB: its size does not fit in 32 bits.
  int fd = open(OnC("dir/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The LL suffix is needed: 5 shifted by 30 does not fit in a 32-bit int.
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
  close(fd);
  fs::create_directory_symlink(OnC("dir/sub"), OnC("dir/dirlink"));
  fs::create_symlink(OnC("dir/target.txt"), OnC("dir/filelink"));
  fs::create_symlink(OnC("dir/missing"), OnC("dir/dangling"));

  PosixPlatform p = Platform();
  // The leftover entry shows that ListDir replaces what the vector held instead of adding to it.
  std::vector<DirEntry> entries = {DirEntry{"stale"}};
  ASSERT_TRUE(p.ListDir("C:\\dir", &entries));
  auto by_name = ByName(entries);
  // Counted on the vector, not the map, because ByName would merge an entry listed twice. The
  // seven are .hidden, target.txt, big.bin, sub, dirlink, filelink and dangling.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_FALSE(by_name.count(".") || by_name.count("..") || by_name.count("stale"));
  EXPECT_EQ(by_name[".hidden"].size, 3u);
  EXPECT_EQ(by_name["big.bin"].size, 5ULL << 30);
  EXPECT_TRUE(by_name["sub"].is_dir && !by_name["sub"].is_link);
  // is_dir describes what the link leads to, is_link the entry itself, so a link to a folder sets
  // both.
  EXPECT_TRUE(by_name["dirlink"].is_dir && by_name["dirlink"].is_link);
  EXPECT_TRUE(!by_name["filelink"].is_dir && by_name["filelink"].is_link);
  // The 5 bytes of target.txt, not the length of the path stored in the link.
  EXPECT_EQ(by_name["filelink"].size, 5u);
  EXPECT_TRUE(!by_name["dangling"].is_dir && by_name["dangling"].is_link);

  EXPECT_FALSE(p.ListDir("C:\\nothing", &entries));
  EXPECT_FALSE(p.ListDir("C:\\dir\\target.txt", &entries));
  EXPECT_FALSE(p.ListDir("F:\\", &entries));  // no such drive
  // The seven entries of the successful listing are gone: a failed call empties the vector too.
  EXPECT_TRUE(entries.empty());
}

TEST_F(PosixFiles, CreatesFoldersWithTheirParentsAndTellsFilesFromFolders) {
  PosixPlatform p = Platform();
  EXPECT_TRUE(p.CreateDirs("C:\\a\\b\\c"));
  EXPECT_TRUE(p.CreateDirs("C:\\a\\b\\c"));  // already there
  EXPECT_TRUE(fs::is_directory(OnC("a/b/c")));
  WriteHost(OnC("a/f.txt"), "x");
  // Forward slashes and a lower-case drive letter name the same folder.
  EXPECT_TRUE(p.DirExists("c:/a/b") && !p.FileExists("C:\\a\\b"));
  EXPECT_TRUE(p.FileExists("C:\\a\\f.txt") && !p.DirExists("C:\\a\\f.txt"));
  EXPECT_FALSE(p.FileExists("C:\\A\\f.txt"));  // the host's names are case-sensitive
  // A parent that is a file cannot be passed through.
  EXPECT_FALSE(p.CreateDirs("C:\\a\\f.txt\\sub"));
  EXPECT_FALSE(p.CreateDirs("F:\\x"));
}

TEST_F(PosixFiles, CopyKeepsModeBitsAndReplacesTheDestinationInPlace) {
  PosixPlatform p = Platform();
  WriteHost(OnC("tool.sh"), "#!/bin/sh\n");
  chmod(OnC("tool.sh").c_str(), 0755);
  // Longer than the source, so a copy that did not cut the old content off would leave its tail
  // behind.
  WriteHost(OnC("dest.sh"), "an older and much longer content\n");
  struct stat before {};
  stat(OnC("dest.sh").c_str(), &before);

  uint32_t error = 99;
  ASSERT_TRUE(p.CopyFile("C:\\tool.sh", "C:\\dest.sh", &error));
  EXPECT_EQ(ReadHost(OnC("dest.sh")), "#!/bin/sh\n");
  EXPECT_EQ(ModeOf(OnC("dest.sh")), 0755u);
  struct stat after {};
  stat(OnC("dest.sh").c_str(), &after);
  // An unchanged inode rules out a copy made under another name and renamed over the destination.
  EXPECT_EQ(after.st_ino, before.st_ino);  // written in place

  // D: is a different host folder, and the file does not exist there yet, so the mode bits must
  // also reach a newly created file.
  ASSERT_TRUE(p.CopyFile("C:\\tool.sh", "D:\\new.sh", &error));
  EXPECT_EQ(ModeOf(root_ + "/d/new.sh"), 0755u);
}

TEST_F(PosixFiles, CopyFailuresGiveTheReasonAndLeaveFilesAlone) {
  PosixPlatform p = Platform();
  WriteHost(OnC("src.txt"), "new");
  WriteHost(OnC("locked.txt"), "old");
  chmod(OnC("locked.txt").c_str(), 0444);
  fs::create_directory(OnC("folder"));
  struct Case {
    const char* from;
    const char* to;
    int error;
  } cases[] = {
      {"C:\\src.txt", "C:\\locked.txt", EACCES},     // read-only destination
      {"C:\\src.txt", "C:\\missing\\x.txt", ENOENT},  // destination folder missing
      {"C:\\nothing.txt", "C:\\x.txt", ENOENT},
      {"C:\\src.txt", "C:\\folder", EISDIR},
      {"C:\\src.txt", "C:\\src.txt", EBUSY},  // onto itself: kept, not truncated
      {"C:\\src.txt", "F:\\x.txt", ENOENT},   // no such drive
  };
  for (const Case& c : cases) {
    // Reset for each row, so that a code left over from the row before cannot pass for this one.
    uint32_t error = 0;
    EXPECT_FALSE(p.CopyFile(c.from, c.to, &error)) << c.from << " -> " << c.to;
    EXPECT_EQ(error, static_cast<uint32_t>(c.error)) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(ReadHost(OnC("locked.txt")), "old");
  // Copying a file onto itself is the danger here: opening the destination for writing would empty
  // the source before it was read.
  EXPECT_EQ(ReadHost(OnC("src.txt")), "new");
  EXPECT_FALSE(fs::exists(OnC("x.txt")));
  EXPECT_EQ(p.ErrorText(EACCES), "Permission denied");
}

TEST_F(PosixFiles, RenameNeverReplacesFilesOrFolders) {
  PosixPlatform p = Platform();
  WriteHost(OnC("a.txt"), "a");
  WriteHost(OnC("b.txt"), "b");
  fs::create_directories(OnC("dir1/inner"));
  fs::create_directories(OnC("dir2"));
  uint32_t error = 0;
  // POSIX rename() would silently replace b.txt, and in the next case the empty folder dir2 as
  // well, so the platform has to refuse an existing target itself.
  EXPECT_FALSE(p.Rename("C:\\a.txt", "C:\\b.txt", &error));
  EXPECT_EQ(error, static_cast<uint32_t>(EEXIST));
  EXPECT_FALSE(p.Rename("C:\\dir1", "C:\\dir2", &error));  // an empty target too
  EXPECT_EQ(error, static_cast<uint32_t>(EEXIST));
  EXPECT_EQ(ReadHost(OnC("a.txt")), "a");
  EXPECT_EQ(ReadHost(OnC("b.txt")), "b");
  EXPECT_TRUE(fs::exists(OnC("dir1/inner")));

  EXPECT_TRUE(p.Rename("C:\\a.txt", "C:\\dir2\\moved.txt", &error));
  EXPECT_EQ(ReadHost(OnC("dir2/moved.txt")), "a");
  // The folder moves with what it holds, since dir3 does not exist yet.
  EXPECT_TRUE(p.Rename("C:\\dir1", "C:\\dir3", &error));
  EXPECT_TRUE(fs::exists(OnC("dir3/inner")) && !fs::exists(OnC("dir1")));
  EXPECT_FALSE(p.Rename("C:\\nothing", "C:\\x", &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

TEST_F(PosixFiles, DeleteRefusesReadOnlyFilesAndFoldersAndRemovesLinksAsLinks) {
  PosixPlatform p = Platform();
  WriteHost(OnC("plain.txt"), "x");
  WriteHost(OnC("readonly.txt"), "x");
  chmod(OnC("readonly.txt").c_str(), 0444);
  fs::create_directories(OnC("full/keep"));
  fs::create_directories(OnC("empty"));
  fs::create_directory_symlink(OnC("full"), OnC("dirlink"));
  fs::create_symlink(OnC("plain.txt"), OnC("filelink"));

  // unlink() asks for write permission on the folder, not on the file, so it would remove this
  // file; Windows' read-only rule has to be added.
  EXPECT_FALSE(p.DeleteFile("C:\\readonly.txt"));
  EXPECT_TRUE(fs::exists(OnC("readonly.txt")));
  EXPECT_FALSE(p.DeleteFile("C:\\empty"));
  EXPECT_FALSE(p.DeleteFile("C:\\dirlink"));  // a link to a folder is a folder
  EXPECT_TRUE(p.DeleteFile("C:\\filelink"));
  // The link went and its target stayed.
  EXPECT_TRUE(fs::exists(OnC("plain.txt")));
  EXPECT_TRUE(p.DeleteFile("C:\\plain.txt"));
  EXPECT_FALSE(fs::exists(OnC("plain.txt")));
  EXPECT_FALSE(p.DeleteFile("C:\\plain.txt"));

  EXPECT_FALSE(p.RemoveDir("C:\\full"));  // not empty
  // rmdir() fails on a symbolic link, so the platform must treat this case apart and remove the
  // link, without touching full or what it holds.
  EXPECT_TRUE(p.RemoveDir("C:\\dirlink"));
  // is_symlink looks at the link itself, where exists would follow it.
  EXPECT_FALSE(fs::is_symlink(OnC("dirlink")));
  EXPECT_TRUE(fs::exists(OnC("full/keep")));  // the link's target is untouched
  EXPECT_TRUE(p.RemoveDir("C:\\empty"));
  EXPECT_FALSE(p.RemoveDir("C:\\readonly.txt"));

  // Clearing the attribute lets it go; a link and its target stay as they are.
  EXPECT_FALSE(p.ClearReadOnly("C:\\filelink2"));
  fs::create_symlink(OnC("readonly.txt"), OnC("filelink2"));
  EXPECT_FALSE(p.ClearReadOnly("C:\\filelink2"));
  // Still refused, which shows that the attempt through the link did not change the mode of its
  // target.
  EXPECT_FALSE(p.DeleteFile("C:\\readonly.txt"));
  EXPECT_TRUE(p.ClearReadOnly("C:\\readonly.txt"));
  EXPECT_TRUE(p.DeleteFile("C:\\readonly.txt"));
}

TEST_F(PosixFiles, WritesAndReadsFiles) {
  PosixPlatform p = Platform();
  std::unique_ptr<File> out = p.CreateWrite("C:\\data.bin");
  std::string content;
  // Byte n is the letter at n % 26, so the content expected at an offset can be worked out.
  for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
  out->Write(content.data(), content.size());
  out->Close();
  EXPECT_THROW(out->Write("x", 1), OsError);

  std::unique_ptr<File> in = p.OpenRead("C:\\data.bin");
  EXPECT_EQ(in->Size(), content.size());
  char buf[10];
  // Offset 80 is 3 whole alphabets and 2 letters, so reading starts at c.
  in->Seek(26 * 3 + 2);
  ASSERT_EQ(in->Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "cde");
  in->Seek(content.size() - 2);
  // Two bytes are left: a read across the end returns the smaller count, and the next one returns
  // 0 instead of failing.
  EXPECT_EQ(in->Read(buf, 10), 2u);
  EXPECT_EQ(in->Read(buf, 10), 0u);
  // Positional reads from several threads at once leave each other alone.
  std::vector<std::thread> readers;
  // Each thread writes its own element, and they are read after the joins, so no lock is needed.
  int ok[4] = {0, 0, 0, 0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value; by reference, the threads would see it change as the loop goes on.
    readers.emplace_back([&, t] {
      bool all = true;
      for (uint64_t off = t; off + 5 < content.size(); off += 997) {
        char chunk[5];
        // Once a read has failed, the && skips the remaining ones and all stays false.
        all = all && in->ReadAt(off, chunk, 5) == 5 && std::string(chunk, 5) == content.substr(off, 5);
      }
      ok[t] = all;
    });
  }
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(ok[0] + ok[1] + ok[2] + ok[3], 4);
  EXPECT_EQ(in->Read(buf, 10), 0u);  // the position stayed at the end
  in->Close();

  // Creating anew replaces a longer file.
  std::unique_ptr<File> again = p.CreateWrite("C:\\data.bin");
  again->Write("short", 5);
  again->Close();
  EXPECT_EQ(ReadHost(OnC("data.bin")), "short");
}

// The journal of an update: appended line by line, created by the first.
TEST_F(PosixFiles, AppendDurablyCreatesThenAppends) {
  PosixPlatform p = Platform();
  // Starts at a value other than 0, so the check below shows that success sets it.
  uint32_t error = 1;
  ASSERT_TRUE(p.AppendDurably("C:\\journal.txt", "one\r\n", &error));
  EXPECT_EQ(error, 0u);
  ASSERT_TRUE(p.AppendDurably("C:\\journal.txt", "two\r\n", &error));
  EXPECT_EQ(ReadHost(OnC("journal.txt")), "one\r\ntwo\r\n");
  // The missing file would be created, but not its folder.
  EXPECT_FALSE(p.AppendDurably("C:\\no-folder\\journal.txt", "x", &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

// The commit of an update waits for the file system of the installation
// folder (a path outside the drive map has none), or for each file.
TEST_F(PosixFiles, FlushVolumeWritesOutTheFileSystemOfAPath) {
  PosixPlatform p = Platform();
  EXPECT_TRUE(p.FlushVolume("C:\\"));
  EXPECT_FALSE(p.FlushVolume("Q:\\nowhere"));
  // The error argument may be null when the caller has no use for the reason.
  ASSERT_TRUE(p.AppendDurably("C:\\written.bin", "data", nullptr));
  EXPECT_TRUE(p.FlushFile("C:\\written.bin"));
  EXPECT_FALSE(p.FlushFile("C:\\missing.bin"));
}

// The log file's opening: after what a file holds, never through a link or
// a second name of another file, never creating a folder; new_only refuses
// any file already there.
TEST_F(PosixFiles, OpenAppendWritesAtTheEndAndRefusesLinks) {
  PosixPlatform p = Platform();
  WriteHost(OnC("log.txt"), "earlier\r\n");
  {
    std::unique_ptr<File> f = p.OpenAppend("C:\\log.txt", false);
    f->Write("next\r\n", 6);
    f->Close();
  }
  EXPECT_EQ(ReadHost(OnC("log.txt")), "earlier\r\nnext\r\n");
  WriteHost(OnC("precious.txt"), "keep");
  fs::create_symlink(OnC("precious.txt"), OnC("link.log"));
  // Opening this for writing with creation allowed would follow the link and create missing.txt.
  fs::create_symlink(OnC("missing.txt"), OnC("dangling.log"));
  // A hard link is an ordinary file to the system and no link check finds it; a second name shows
  // in the link count.
  fs::create_hard_link(OnC("precious.txt"), OnC("hard.log"));
  for (const char* path : {"C:\\link.log", "C:\\dangling.log", "C:\\hard.log", "C:\\no-folder\\x.log"}) {
    EXPECT_THROW(p.OpenAppend(path, false), OsError) << path;
  }
  // The file exists and is a plain one, so new_only alone causes this refusal.
  EXPECT_THROW(p.OpenAppend("C:\\log.txt", true), OsError);
  EXPECT_EQ(ReadHost(OnC("precious.txt")), "keep");
  EXPECT_FALSE(fs::exists(OnC("missing.txt")));
  EXPECT_FALSE(fs::exists(OnC("no-folder")));
  p.OpenAppend("C:\\new.log", true)->Close();
  EXPECT_TRUE(fs::exists(OnC("new.log")));
}

TEST_F(PosixFiles, FileAccessFailuresThrowWithTheSystemsReason) {
  PosixPlatform p = Platform();
  WriteHost(OnC("readonly.txt"), "keep");
  chmod(OnC("readonly.txt").c_str(), 0444);
  fs::create_directory(OnC("folder"));
  // Returns the code of the OsError thrown, or 0 if the action succeeds; other exceptions pass
  // through and fail the test.
  auto code_of = [](auto&& action) -> uint32_t {
    try {
      action();
    } catch (const OsError& e) {
      return e.code();
    }
    return 0;
  };
  EXPECT_EQ(code_of([&] { p.OpenRead("C:\\missing.txt"); }), static_cast<uint32_t>(ENOENT));
  // open() for reading succeeds on a folder, so the refusal needs a check of its own.
  EXPECT_EQ(code_of([&] { p.OpenRead("C:\\folder"); }), static_cast<uint32_t>(EISDIR));
  EXPECT_EQ(code_of([&] { p.OpenRead("F:\\x"); }), static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(code_of([&] { p.CreateWrite("C:\\readonly.txt"); }), static_cast<uint32_t>(EACCES));
  EXPECT_EQ(code_of([&] { p.CreateWrite("C:\\missing\\x.txt"); }), static_cast<uint32_t>(ENOENT));
  // The refused CreateWrite must not have emptied the file.
  EXPECT_EQ(ReadHost(OnC("readonly.txt")), "keep");
  try {
    p.OpenRead("C:\\missing.txt");
  } catch (const OsError& e) {
    // what() is the system's text alone, with neither the path nor the code.
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
}

}  // namespace
}  // namespace velmor
