// The three commands of velmor-pack and their argument handling.
#include "pack.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "libzip_writer.h"
#include "parallel_zip.h"
#include "payload/file_slice.h"
#include "payload/payload_trailer.h"
#include "payload/payload_version.h"
#include "payload/uPayload.h"
#include "payload/zip_directory.h"
#include "payload/zip_unpack.h"
#include "platform/winpath.h"
#include "progress.h"
#include "tree.h"

namespace velmor::pack {

namespace {

// Builds, checks and unpacks installers made of a stub image, an optional version record, an
// archive and a trailer. Control runs from RunPack through Dispatch to one command, and errors
// come back up as exceptions that RunPack turns into exit codes. Build checks its options and the
// tree or zip names first, then appends the parts in file order; the trailer goes last, because
// Verify starts from the end of the file and works back to the archive. Results go to the output
// stream, progress and errors to the error stream.
constexpr size_t kPiece = 1u << 20;

const char kUsage[] =
    "usage: velmor-pack build --stub STUB.exe (--dir TREE | --archive FILE.zip|FILE.7z) -o OUT.exe\n"
    "                         [--writer own|libzip] [--threads N] [--version X.Y.Z]\n"
    "       velmor-pack verify INSTALLER.exe\n"
    "       velmor-pack extract INSTALLER.exe\n";

// Kept apart from other runtime errors so that RunPack can answer with the usage text and exit
// code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "--name value" pairs after the command; every option takes a value.
std::map<std::string, std::string> ParseOptions(const std::vector<std::string>& args) {
  std::map<std::string, std::string> options;
  for (size_t i = 1; i < args.size(); i += 2) {
    const std::string& name = args[i];
    bool known = name == "--stub" || name == "--dir" || name == "--archive" || name == "-o" ||
                 name == "--writer" || name == "--threads" || name == "--version";
    // A known name at the very end has no value and is refused like an unknown one. A repeated
    // option keeps its last value.
    if (!known || i + 1 >= args.size()) throw UsageError("bad option " + name);
    options[name] = args[i + 1];
  }
  return options;
}

// Appends the whole of the file at path to out.
void AppendFile(Platform& platform, const std::string& path, File& out) {
  std::unique_ptr<File> in = platform.OpenRead(path);
  std::vector<uint8_t> piece(kPiece);
  while (size_t n = in->Read(piece.data(), piece.size())) out.Write(piece.data(), n);
}

// The size as 8 bytes, lowest first, then 8 marker characters: 16 in all. A size of 0x1234 starts
// 34 12 and goes on with six zero bytes. The marker must have at least 8 readable characters,
// since exactly that many are copied.
std::string TrailerBytes(uint64_t size, const char* marker) {
  std::string t;
  for (int i = 0; i < 8; ++i) t += static_cast<char>(size >> (8 * i) & 0xFF);
  return t + std::string(marker, 8);
}

// Where the command's output and progress go.
struct Console {
  std::ostream& out;
  std::ostream& err;
  bool terminal;
};

std::string Percent(uint64_t part, uint64_t whole) {
  char text[16];
  // An empty whole gives 0.0 instead of a division by zero; 25 of 200 gives "12.5 %".
  std::snprintf(text, sizeof text, "%.1f %%", whole ? 100.0 * static_cast<double>(part) / whole : 0.0);
  return text;
}

std::string Seconds(double seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Every core by default. Each thread holds about 6 MiB of buffers, so the
// count is capped to keep a 32-bit build well inside its address space.
unsigned ThreadCount(const std::map<std::string, std::string>& o) {
  constexpr unsigned kMaxThreads = 64;
  if (!o.count("--threads")) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // thread.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  }
  const std::string& n = o.at("--threads");
  // The length and digit tests come before stoi, so it gets one or two digits and cannot throw.
  // "08" passes as 8, while "0" and "65" are refused.
  if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(n) < 1 || static_cast<unsigned>(std::stoi(n)) > kMaxThreads) {
    throw UsageError("--threads takes a number from 1 to 64");
  }
  return static_cast<unsigned>(std::stoi(n));
}

// The tree of --dir with its names checked, before anything is written.
struct Tree {
  std::vector<TreeItem> items;
  uint64_t bytes = 0;
};

Tree ReadTree(Platform& platform, const std::string& dir) {
  Tree tree{ListTree(platform, dir), 0};
  CheckTreeNames(tree.items);
  // The sum of the uncompressed sizes, which serves as the progress total and the base of the
  // packed percentage.
  for (const TreeItem& item : tree.items) tree.bytes += item.size;
  return tree;
}

// Zero bytes after the image, then the version record: as many as make the
// installer's length (image, padding, record, archive of archive_size and
// trailer) a multiple of 8, so that a signature can follow the trailer
// directly. Returns where the archive starts.
uint64_t PadAndRecord(File& exe, uint64_t image, const std::string& record, uint64_t archive_size) {
  uint64_t length = image + record.size() + archive_size + kTrailerSize;
  // With an alignment of 8, a length of 1003 leaves 3 and needs 5 zero bytes. The outer remainder
  // turns a full 8 into 0 when the length already fits.
  std::string pad(static_cast<size_t>((kSignedAlignment - length % kSignedAlignment) % kSignedAlignment), '\0');
  exe.Write(pad.data(), pad.size());
  exe.Write(record.data(), record.size());
  return image + pad.size() + record.size();
}

// Appends the version record and the payload to the image in exe and
// returns the payload's size: the tree zipped straight into exe by our
// writer (whose end record pads the installer to a multiple of 8), or an
// archive file (given, or written by libzip) copied in after padding.
uint64_t AppendPayload(Platform& platform, const std::map<std::string, std::string>& o,
                       const PathMapper& to_platform, const Tree* tree, File& exe, uint64_t image,
                       const std::string& record, const std::string& archive,
                       const Console& console) {
  if (!tree) {
    // The size is needed before the archive is copied, since the padding that depends on it stands
    // in front.
    uint64_t size = platform.OpenRead(to_platform(archive))->Size();
    PadAndRecord(exe, image, record, size);
    AppendFile(platform, to_platform(archive), exe);
    return size;
  }
  std::string writer = o.count("--writer") ? o.at("--writer") : "own";
  // With libzip the --threads value is not looked at.
  unsigned threads = writer == "own" ? ThreadCount(o) : 1;
  Progress progress(console.err, console.terminal, "packing", tree->items.size(), tree->bytes);
  uint64_t payload = 0;
  std::string memory;
  if (writer == "own") {
    // No padding here, unlike the other two paths. The writer is told where its archive begins in
    // the installer: an image of 1000 bytes and a record of 20 make that 1020.
    exe.Write(record.data(), record.size());
    ZipStats stats =
        ZipTreeParallel(platform, tree->items, exe, image + record.size(), threads, &progress);
    payload = stats.archive_size;
    memory = ", buffers " + Megabytes(stats.peak_buffers);
  } else {
    // libzip opens files itself and so gets the paths as typed; the platform calls below need them
    // mapped.
    ZipTreeLibzip(tree->items, o.at("--dir"), archive);
    payload = platform.OpenRead(to_platform(archive))->Size();
    PadAndRecord(exe, image, record, payload);
    AppendFile(platform, to_platform(archive), exe);
    // The archive was only a stopover on its way into the installer, so it goes once copied.
    platform.DeleteFile(to_platform(archive));
  }
  progress.End();
  console.err << "packed " << tree->items.size() << " entries, " << Megabytes(tree->bytes) << " -> "
              << Megabytes(payload) << " (" << Percent(payload, tree->bytes) << "), "
              << Seconds(progress.Elapsed()) << ", " << threads << " thread(s)" << memory << "\n";
  return payload;
}

int Build(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
          const Console& console) {
  std::map<std::string, std::string> o = ParseOptions(args);
  // Equal counts mean that both or neither of --dir and --archive were given.
  if (!o.count("--stub") || !o.count("-o") || o.count("--dir") == o.count("--archive")) {
    throw UsageError("build needs --stub, -o and one of --dir and --archive");
  }
  // For a tree this names libzip's temporary file, "a.exe" giving "a.exe.payload.zip". Its .zip
  // ending also carries a tree through the extension test and selects the zip marker below.
  std::string archive = o.count("--archive") ? o["--archive"] : o["-o"] + ".payload.zip";
  std::string ext = ExtensionOf(FileNamePart(ReplaceAll(archive, "/", "\\")));
  if (!SameTextAscii(ext, ".zip") && !SameTextAscii(ext, ".7z")) {
    throw UsageError("the archive must be a .zip or a .7z file");
  }
  std::string writer = o.count("--writer") ? o["--writer"] : "own";
  if (writer != "own" && writer != "libzip") throw UsageError("unknown writer " + writer);
  std::string version = o.count("--version") ? o["--version"] : "";
  if (o.count("--version") && !IsVersionNumber(version)) {
    throw UsageError("--version takes N.N, N.N.N or N.N.N.N (up to five digits each)");
  }
  if (writer == "libzip" && !HaveLibzip()) throw UsageError("this build has no libzip");
  // The tree's names are judged before anything is written.
  std::optional<Tree> tree;
  if (o.count("--dir")) tree = ReadTree(platform, to_platform(o["--dir"]));
  // A given .zip has its names checked before the output is created; a .7z is copied without being
  // looked into.
  if (!tree && SameTextAscii(ext, ".zip")) {
    std::unique_ptr<File> given = platform.OpenRead(to_platform(archive));
    CheckArchiveNames(ReadZipNames(*given, given->Size()));
  }
  const char* marker = SameTextAscii(ext, ".zip") ? kZipMarker : k7zMarker;
  std::string out_path = to_platform(o["-o"]);
  // The stub's length is also the offset at which the appended parts begin.
  uint64_t image = platform.OpenRead(to_platform(o["--stub"]))->Size();
  uint64_t payload = 0;
  try {
    std::unique_ptr<File> exe = platform.CreateWrite(out_path);
    AppendFile(platform, to_platform(o["--stub"]), *exe);
    std::string record = version.empty() ? std::string() : VersionRecordBytes(version);
    payload = AppendPayload(platform, o, to_platform, tree ? &*tree : nullptr, *exe, image, record,
                            archive, console);
    std::string trailer = TrailerBytes(payload, marker);
    exe->Write(trailer.data(), trailer.size());
    // Closed inside the try, so an exception from closing also removes the output.
    exe->Close();
  } catch (...) {
    // exe was destroyed on leaving the try block, so the file is no longer held when it is
    // deleted. The error then goes on to RunPack.
    platform.DeleteFile(out_path);
    throw;
  }
  console.out << o["-o"] << ": image " << image << " bytes, payload " << payload << " bytes, marker "
              << std::string(marker, 8) << (version.empty() ? "" : ", version " + version) << "\n";
  return 0;
}

// Progress of a check, fed by the reader's workers.
class VerifyProgress : public VerifyObserver {
 public:
  explicit VerifyProgress(const Console& console) : console_(console) {}
  void Start(uint64_t entries, uint64_t bytes) override {
    bytes_ = bytes;
    // Created only now, because the totals come from the reader. EntryDone and Summary use it
    // unchecked, so Start must come first.
    progress_.emplace(console_.err, console_.terminal, "checking", entries, bytes);
  }
  void EntryDone(uint64_t bytes) override { progress_->Add(1, bytes); }
  // The summary line after a successful check.
  void Summary(size_t entries, uint64_t packed) {
    progress_->End();
    console_.err << "checked " << entries << " entries, " << Megabytes(bytes_) << " from "
                 << Megabytes(packed) << " (" << Percent(packed, bytes_) << "), "
                 << Seconds(progress_->Elapsed()) << "\n";
  }

 private:
  // A reference, so the console must outlive this object.
  const Console& console_;
  uint64_t bytes_ = 0;
  std::optional<Progress> progress_;
};

int Verify(Platform& platform, const std::string& path, const Console& console) {
  std::ostream& out = console.out;
  std::unique_ptr<File> file = platform.OpenRead(path);
  uint64_t size = file->Size();
  // A trailer takes 16 bytes, so a shorter file is not read and gets a default Trailer.
  Trailer t = size < 16 ? Trailer() : ReadTrailer(*file, size);
  // Tested before the marker, so a refused table is reported as such and not as a missing payload.
  if (!t.bad_table.empty()) {
    throw std::runtime_error("certificate table refused (" + t.bad_table + ") in " + path);
  }
  if (t.kind == PayloadKind::kNone) throw std::runtime_error("no payload marker in " + path);
  std::optional<uint64_t> at = PayloadOffset(t);
  if (!at) throw std::runtime_error("payload size out of range: " + std::to_string(t.size));
  uint64_t offset = *at;
  out << "marker: " << (t.kind == PayloadKind::kZip ? kZipMarker : k7zMarker) << "\n"
      << "payload offset: " << offset << "\n"
      << "payload size: " << t.size << "\n";
  std::string version = ReadVersionRecord(*file, offset);
  out << "version: " << (version.empty() ? "(none)" : version) << "\n";
  // The trailer ends before the file does, so something follows it.
  if (t.end != size) out << "signed: certificate table directly after the trailer\n";
  if (t.kind == PayloadKind::k7z) {
    out << "entries: not counted (a 7z payload is unpacked by 7za.exe)\n";
    return 0;
  }
  // The slice confines the zip reader to the payload, without the image before it or the trailer
  // after it.
  FileSlice slice(*file, offset, static_cast<uint64_t>(t.size));
  VerifyProgress progress(console);
  size_t entries = VerifyZip(slice, &progress);
  progress.Summary(entries, static_cast<uint64_t>(t.size));
  out << "entries: " << entries << " (sizes and CRC-32 checked)\n";
  return 0;
}

int Extract(Platform& platform, const std::string& path, std::ostream& out) {
  std::string folder = TPayloadExtractor(platform, path).ExtractToTemp();
  // An empty folder name is how the extractor reports that there was no payload.
  if (folder.empty()) throw std::runtime_error("no payload marker in " + path);
  out << folder << "\n";
  return 0;
}

int Dispatch(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
             const Console& console) {
  if (args.empty()) throw UsageError("no command");
  // Dispatched before the count test, since build takes option pairs while the other commands take
  // exactly one path.
  if (args[0] == "build") return Build(platform, args, to_platform, console);
  if (args.size() != 2) throw UsageError("one installer expected");
  if (args[0] == "verify") return Verify(platform, to_platform(args[1]), console);
  if (args[0] == "extract") return Extract(platform, to_platform(args[1]), console.out);
  throw UsageError("unknown command " + args[0]);
}

}  // namespace

// Returns 0 on success, 2 for a wrong command line and 1 for other standard exceptions. UsageError
// must be caught first, as it is itself a std::exception and would otherwise lose the usage text.
int RunPack(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
            std::ostream& out, std::ostream& err, bool err_is_terminal) {
  try {
    return Dispatch(platform, args, to_platform, Console{out, err, err_is_terminal});
  } catch (const UsageError& e) {
    err << "velmor-pack: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "velmor-pack: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace velmor::pack
