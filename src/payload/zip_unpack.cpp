// Parallel unpacking. The archive is opened once and read with positional
// reads from every worker. Each worker takes the next task from a shared list
// ordered by size, largest first, so that the largest entry starts at once
// and the small ones fill the other cores. A task is one output file: entries
// that name the same file (ASCII case ignored, as Windows does) are one task
// and are written in archive order, the last one winning.
#include "payload/zip_unpack.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "payload/zip_decode.h"
#include "payload/zip_directory.h"
#include "platform/disk_full.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// Buffers small enough to stay in a core's cache between inflate, checksum
// and write.
constexpr size_t kInputBuffer = 256 * 1024;
constexpr size_t kDirectBlock = 128 * 1024;
// Entries from this size on are checksummed and written by a helper thread.
constexpr uint64_t kPipelineFrom = 8u << 20;
constexpr size_t kPipelineBlock = 256 * 1024;
constexpr size_t kPipelineBlocks = 8;
// Bounds the memory: each worker holds at most ~2.5 MiB of buffers.
constexpr unsigned kMaxWorkers = 8;

// A worker's own buffers, reused for every entry it unpacks.
struct Buffers {
  ByteBuffer input;
  ByteBuffer output;
};

struct Task {
  std::vector<const ZipEntry*> entries;
  uint64_t weight = 0;
};

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// One task per output file; folders are no tasks.
std::vector<Task> PlanTasks(const std::vector<ZipEntry>& entries) {
  std::vector<Task> tasks;
  std::map<std::string, size_t> by_path;
  for (const ZipEntry& e : entries) {
    if (e.is_dir) continue;
    auto [it, fresh] = by_path.emplace(LowerAscii(e.path), tasks.size());
    if (fresh) tasks.emplace_back();
    Task& t = tasks[it->second];
    t.entries.push_back(&e);
    t.weight += e.compressed_size + e.size;
  }
  std::stable_sort(tasks.begin(), tasks.end(),
                   [](const Task& a, const Task& b) { return a.weight > b.weight; });
  return tasks;
}

// Every folder entry and every file's parent, with their parents.
void CreateFolders(Platform& platform, const std::vector<ZipEntry>& entries,
                   const std::string& dest_dir) {
  std::set<std::string> folders;
  for (const ZipEntry& e : entries) {
    std::string folder = e.is_dir ? e.path : FolderPart(e.path);
    if (!folder.empty()) folders.insert(folder);
  }
  for (const std::string& folder : folders) platform.CreateDirs(dest_dir + "\\" + folder);
}

unsigned WorkerCount(size_t tasks) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>({cores, kMaxWorkers, std::max<size_t>(tasks, 1)}));
}

// The workers and what they share: the task list, the stop flag and the
// first failure.
class UnpackJob {
 public:
  // platform null: check only, write nothing.
  UnpackJob(Platform* platform, File& archive, std::string dest_dir,
            VerifyObserver* observer = nullptr)
      : platform_(platform), archive_(archive), dest_dir_(std::move(dest_dir)), observer_(observer) {}

  void Run(const std::vector<Task>& tasks) {
    tasks_ = &tasks;
    for (const Task& t : tasks) {
      for (const ZipEntry* e : t.entries) total_bytes_ += e->size;
    }
    SizeBuffers(tasks);
    std::vector<std::thread> workers;
    unsigned count = WorkerCount(tasks.size());
    for (unsigned i = 1; i < count; ++i) workers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& w : workers) w.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // No larger than the largest entry needs: small archives, small buffers.
  void SizeBuffers(const std::vector<Task>& tasks) {
    uint64_t compressed = 1, size = 1;
    for (const Task& t : tasks) {
      for (const ZipEntry* e : t.entries) {
        compressed = std::max(compressed, e->compressed_size);
        size = std::max(size, e->size);
      }
    }
    input_size_ = static_cast<size_t>(std::min<uint64_t>(kInputBuffer, compressed));
    output_size_ = static_cast<size_t>(std::min<uint64_t>(kDirectBlock, size));
  }

  // Takes tasks until none is left or a failure stops every worker.
  void Work() {
    try {
      Buffers buffers{ByteBuffer(input_size_), ByteBuffer(output_size_)};
      size_t i;
      while (!stop_.load() && (i = next_.fetch_add(1)) < tasks_->size()) {
        for (const ZipEntry* e : (*tasks_)[i].entries) {
          Unpack(*e, buffers);
          if (observer_) observer_->EntryDone(e->size);
        }
      }
    } catch (const DecodeStopped&) {
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // Decodes one entry into its file (or into nothing when checking).
  void Unpack(const ZipEntry& e, Buffers& buffers) {
    std::unique_ptr<File> out;
    try {
      if (platform_) out = platform_->CreateWrite(dest_dir_ + "\\" + e.path);
      Decode(e, out.get(), buffers);
      if (out) out->Close();
    } catch (const OsError& err) {
      // The system's text for a full disk may be in another language; the
      // shop is told in Turkish how much room the whole tree needs.
      if (platform_ && IsDiskFull(*platform_, err.code())) {
        throw DiskFullError(DiskFullText(*platform_, dest_dir_, total_bytes_));
      }
      throw std::runtime_error("Giris cikarilamadi: " + e.name + " (" + err.what() + ")");
    }
  }

  void Decode(const ZipEntry& e, File* out, Buffers& buffers) {
    if (e.size >= kPipelineFrom) {
      PipelinedSink sink(out, kPipelineBlock, kPipelineBlocks);
      DecodeEntry(archive_, e, sink, buffers.input, stop_);
    } else {
      DirectSink sink(out, buffers.output);
      DecodeEntry(archive_, e, sink, buffers.input, stop_);
    }
  }

  void Fail(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!failure_) failure_ = failure;
    stop_.store(true);
  }

  Platform* platform_;
  File& archive_;
  std::string dest_dir_;
  VerifyObserver* observer_;
  const std::vector<Task>* tasks_ = nullptr;
  size_t input_size_ = 0, output_size_ = 0;
  uint64_t total_bytes_ = 0;  // what the whole tree takes on the disk
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::exception_ptr failure_;
};

}  // namespace

void UnpackZip(Platform& platform, File& archive, const std::string& dest_dir) {
  std::vector<ZipEntry> entries = ReadZipDirectory(archive, archive.Size());
  CreateFolders(platform, entries, dest_dir);
  UnpackJob(&platform, archive, dest_dir).Run(PlanTasks(entries));
}

size_t VerifyZip(File& archive, VerifyObserver* observer) {
  std::vector<ZipEntry> entries = ReadZipDirectory(archive, archive.Size());
  if (observer) {
    uint64_t bytes = 0;
    for (const ZipEntry& e : entries) bytes += e.size;
    observer->Start(entries.size(), bytes);
  }
  UnpackJob(nullptr, archive, "", observer).Run(PlanTasks(entries));
  // Folders are no tasks: they are done once the files are.
  if (observer) {
    for (const ZipEntry& e : entries) {
      if (e.is_dir) observer->EntryDone(0);
    }
  }
  return entries.size();
}

}  // namespace velmor
