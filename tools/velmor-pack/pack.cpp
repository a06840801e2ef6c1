// The three commands of velmor-pack and their argument handling.
#include "pack.h"

#include <map>
#include <stdexcept>

#include "libzip_writer.h"
#include "payload/file_slice.h"
#include "payload/payload_trailer.h"
#include "payload/uPayload.h"
#include "payload/zip_unpack.h"
#include "platform/winpath.h"
#include "zip_writer.h"

namespace velmor::pack {

namespace {

constexpr size_t kPiece = 1u << 20;

const char kUsage[] =
    "usage: velmor-pack build --stub STUB.exe (--dir TREE | --archive FILE.zip|FILE.7z) -o OUT.exe\n"
    "                         [--writer libzip|own]\n"
    "       velmor-pack verify INSTALLER.exe\n"
    "       velmor-pack extract INSTALLER.exe\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "--name value" pairs after the command; every option takes a value.
std::map<std::string, std::string> ParseOptions(const std::vector<std::string>& args) {
  std::map<std::string, std::string> options;
  for (size_t i = 1; i < args.size(); i += 2) {
    const std::string& name = args[i];
    bool known = name == "--stub" || name == "--dir" || name == "--archive" || name == "-o" ||
                 name == "--writer";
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

std::string TrailerBytes(uint64_t size, const char* marker) {
  std::string t;
  for (int i = 0; i < 8; ++i) t += static_cast<char>(size >> (8 * i) & 0xFF);
  return t + std::string(marker, 8);
}

// Zips the tree into the host file archive, with libzip or our writer.
void ZipTree(Platform& platform, const std::map<std::string, std::string>& o,
             const PathMapper& to_platform, const std::string& archive) {
  std::string writer = o.count("--writer") ? o.at("--writer") : (HaveLibzip() ? "libzip" : "own");
  const std::string& dir = o.at("--dir");
  if (writer == "libzip" && HaveLibzip()) {
    ZipTreeLibzip(platform, to_platform(dir), dir, archive);
  } else if (writer == "own" || writer == "libzip") {
    ZipTreeOwn(platform, to_platform(dir), to_platform(archive));
  } else {
    throw UsageError("unknown writer " + writer);
  }
}

int Build(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
          std::ostream& out) {
  std::map<std::string, std::string> o = ParseOptions(args);
  if (!o.count("--stub") || !o.count("-o") || o.count("--dir") == o.count("--archive")) {
    throw UsageError("build needs --stub, -o and one of --dir and --archive");
  }
  std::string archive = o.count("--archive") ? o["--archive"] : o["-o"] + ".payload.zip";
  std::string ext = ExtensionOf(FileNamePart(ReplaceAll(archive, "/", "\\")));
  if (!SameTextAscii(ext, ".zip") && !SameTextAscii(ext, ".7z")) {
    throw UsageError("the archive must be a .zip or a .7z file");
  }
  const char* marker = SameTextAscii(ext, ".zip") ? kZipMarker : k7zMarker;
  if (o.count("--dir")) ZipTree(platform, o, to_platform, archive);
  std::unique_ptr<File> exe = platform.CreateWrite(to_platform(o["-o"]));
  AppendFile(platform, to_platform(o["--stub"]), *exe);
  uint64_t image = platform.OpenRead(to_platform(o["--stub"]))->Size();
  uint64_t payload = platform.OpenRead(to_platform(archive))->Size();
  AppendFile(platform, to_platform(archive), *exe);
  std::string trailer = TrailerBytes(payload, marker);
  exe->Write(trailer.data(), trailer.size());
  exe->Close();
  if (o.count("--dir")) platform.DeleteFile(to_platform(archive));
  out << o["-o"] << ": image " << image << " bytes, payload " << payload << " bytes, marker "
      << std::string(marker, 8) << "\n";
  return 0;
}

int Verify(Platform& platform, const std::string& path, std::ostream& out) {
  std::unique_ptr<File> file = platform.OpenRead(path);
  uint64_t size = file->Size();
  Trailer t = size < 16 ? Trailer() : ReadTrailer(*file, size);
  if (t.kind == PayloadKind::kNone) throw std::runtime_error("no payload marker in " + path);
  if (t.size <= 0 || static_cast<uint64_t>(t.size) > t.end - 16) {
    throw std::runtime_error("payload size out of range: " + std::to_string(t.size));
  }
  uint64_t offset = t.end - 16 - static_cast<uint64_t>(t.size);
  out << "marker: " << (t.kind == PayloadKind::kZip ? kZipMarker : k7zMarker) << "\n"
      << "payload offset: " << offset << "\n"
      << "payload size: " << t.size << "\n";
  if (t.end != size) out << "signed: certificate table after the trailer\n";
  if (t.kind == PayloadKind::k7z) {
    out << "entries: not counted (a 7z payload is unpacked by 7za.exe)\n";
    return 0;
  }
  FileSlice slice(*file, offset, static_cast<uint64_t>(t.size));
  out << "entries: " << VerifyZip(slice) << " (sizes and CRC-32 checked)\n";
  return 0;
}

int Extract(Platform& platform, const std::string& path, std::ostream& out) {
  std::string folder = TPayloadExtractor(platform, path).ExtractToTemp();
  if (folder.empty()) throw std::runtime_error("no payload marker in " + path);
  out << folder << "\n";
  return 0;
}

int Dispatch(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
             std::ostream& out) {
  if (args.empty()) throw UsageError("no command");
  if (args[0] == "build") return Build(platform, args, to_platform, out);
  if (args.size() != 2) throw UsageError("one installer expected");
  if (args[0] == "verify") return Verify(platform, to_platform(args[1]), out);
  if (args[0] == "extract") return Extract(platform, to_platform(args[1]), out);
  throw UsageError("unknown command " + args[0]);
}

}  // namespace

int RunPack(Platform& platform, const std::vector<std::string>& args, const PathMapper& to_platform,
            std::ostream& out, std::ostream& err) {
  try {
    return Dispatch(platform, args, to_platform, out);
  } catch (const UsageError& e) {
    err << "velmor-pack: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "velmor-pack: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace velmor::pack
