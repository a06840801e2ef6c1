// TPayloadExtractor: reads the trailer and unpacks the payload into a fresh
// temporary folder. A ZIP payload is read by our reader straight out of the
// installer, as a slice of the file, so no copy of the archive is ever
// written; a 7z payload is copied out in 1 MiB pieces for 7za.exe beside the
// installer, which needs an archive file of its own.
#include "payload/uPayload.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "engine/product_names.h"
#include "payload/byte_buffer.h"
#include "payload/file_slice.h"
#include "payload/payload_trailer.h"
#include "payload/payload_version.h"
#include "payload/pe_certificate.h"
#include "payload/pe_image_match.h"
#include "payload/sha256.h"
#include "payload/trusted_program_path.h"
#include "payload/zip_unpack.h"
#include "platform/delete_tree.h"
#include "platform/disk_full.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

constexpr size_t kCopyPiece = 1048576;
constexpr uint32_t k7zTimeoutMs = 300000;
// Names tried for the extraction folder before giving up.
constexpr int kFolderAttempts = 8;
// SYSTEM, Administrators and the owner (the account that made it), nothing
// from the temporary folder above.
constexpr char kTempFolderSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)";

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// A failure after which the temporary folder stays: 7-Zip was never found
// (the whole archive is left for unpacking by hand), or it is still running
// after its time-out and may still be writing there.
class KeptFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Entries directly in the folder; 0 when it cannot be listed.
size_t CountEntries(Platform& platform, const std::string& folder) {
  std::vector<DirEntry> entries;
  if (!platform.ListDir(folder, &entries)) return 0;
  return entries.size();
}

// Whether a folder name is one TempFolderPath gives: the prefix and 14
// digits, nothing else.
bool IsExtractionFolderName(const std::string& name) {
  const std::string prefix = "VelmorPaySetup_";
  auto all_of = [&](size_t from, size_t count, auto is_digit) {
    for (size_t i = from; i < from + count; ++i) {
      if (!is_digit(name[i])) return false;
    }
    return true;
  };
  auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  size_t stamp_end = prefix.size() + 14;
  if (name.size() < stamp_end || name.compare(0, prefix.size(), prefix) != 0 ||
      !all_of(prefix.size(), 14, decimal)) {
    return false;
  }
  // An earlier installer's folder carries the time stamp alone.
  if (name.size() == stamp_end) return true;
  return name.size() == stamp_end + 17 && name[stamp_end] == '_' &&
         all_of(stamp_end + 1, 16, hex);
}

// The system's answer as eight hexadecimal digits.
std::string HexCode(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// Why a signature is not the required signer's, as the end of a sentence
// about a file; empty when it is.
std::string SignerProblem(SignatureState state, uint32_t code, const std::string& signer,
                          const std::string& required) {
  switch (state) {
    case SignatureState::kUnsigned:
      return "imzasız";
    case SignatureState::kNotTrusted:
      return "imzası bu bilgisayarda doğrulanamadı (" + HexCode(code) + ")";
    case SignatureState::kBroken:
      return "imzası bozuk (" + HexCode(code) + ")";
    case SignatureState::kValid:
      break;
  }
  std::string found = signer.empty() ? std::string() : Sha256Hex(signer);
  if (found == required) return std::string();
  return "başka bir yayıncının sertifikasıyla imzalanmış (SHA-256: " +
         (found.empty() ? std::string("okunamadı") : found) + ")";
}

}  // namespace

#ifndef VELMOR_SIGNER_SHA256
#define VELMOR_SIGNER_SHA256 ""
#endif

std::string BuildSignerSha256() {
  std::string hex = VELMOR_SIGNER_SHA256;
  for (char& c : hex) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return hex;
}

TPayloadExtractor::TPayloadExtractor(Platform& platform, std::string exe_path)
    : platform_(platform), exe_path_(std::move(exe_path)), signer_sha256_(BuildSignerSha256()) {}

void TPayloadExtractor::RequireSigner(std::string sha256_hex) {
  signer_sha256_ = std::move(sha256_hex);
}

std::string TPayloadExtractor::OwnPath() {
  return exe_path_.empty() ? platform_.ExePath() : exe_path_;
}

// The running installer is read through the handle the platform keeps on
// it from the start, never again by its path; another file is read by path.
// That handle was opened by the path the program was started from, and the
// file there may have been renamed away and replaced before the handle was
// taken: its program is compared with the running image first, once.
std::unique_ptr<File> TPayloadExtractor::OpenInstaller() {
  if (!exe_path_.empty()) return platform_.OpenRead(exe_path_);
  std::unique_ptr<File> own = platform_.OpenOwnExecutable();
  if (!image_matched_) {
    std::optional<LoadedImage> image = platform_.OwnLoadedImage();
    if (image && !FileMatchesImage(*own, image->data, image->size)) {
      Fail("Okunan kurulum dosyası çalışan programın dosyası değil: dosya başlatıldıktan sonra "
           "taşınmış ve yerine başka bir dosya konmuş. Hiçbir şey çıkartılmadı; lütfen kurulum "
           "dosyasını yeniden başlatın.");
    }
    image_matched_ = true;
  }
  return own;
}

// A signed installer whose signature no longer holds was changed after it
// was signed (its payload swapped, say): nothing of it is unpacked. An
// unsigned build, or a sound signature this PC cannot trust (an offline
// till without the current roots), goes on with a note for the log. A
// build that names its signer goes on only with a valid signature by it.
void TPayloadExtractor::CheckSignature() {
  if (!exe_path_.empty()) return;
  uint32_t code = 0;
  std::string signer;
  SignatureState state = platform_.VerifyOwnSignature(&code, &signer);
  if (state == SignatureState::kBroken) {
    Fail("Kurulum dosyasinin imzasi bozuk, dosya imzalandiktan sonra degistirilmis (" +
         HexCode(code) + "). Lutfen kurulum dosyasini yeniden indirin.");
  }
  if (!signer_sha256_.empty()) {
    std::string refused = SignerProblem(state, code, signer, signer_sha256_);
    if (!refused.empty()) {
      Fail("Kurulum dosyası " + refused +
           ". Bu kurulum yalnızca yayıncının geçerli imzasıyla açılır; hiçbir şey çıkartılmadı. "
           "Lütfen kurulum dosyasını yayıncının kendisinden yeniden indirin.");
    }
  }
  switch (state) {
    case SignatureState::kValid:
      signature_note_ = "Kurulum dosyasinin imzasi dogrulandi";
      break;
    case SignatureState::kUnsigned:
      signature_note_ = "Kurulum dosyasi imzasiz (Authenticode imzasi yok)";
      break;
    case SignatureState::kNotTrusted:
      signature_note_ = "Kurulum dosyasinin imzasi bu bilgisayarda dogrulanamadi (" +
                        HexCode(code) + "), devam ediliyor";
      break;
    case SignatureState::kBroken:
      break;
  }
}

// The uninstaller the payload brings is placed in the installation folder
// and started elevated from there: with a required signer it must carry
// that signer's valid signature as well, and be there at all, since no
// unsigned program is written in its place.
void TPayloadExtractor::CheckUninstallerSignature(const std::string& folder) {
  if (signer_sha256_.empty()) return;
  std::string path = folder + "\\" + kUninstallerName;
  std::string refused;
  if (!platform_.FileExists(path)) {
    refused = "yok";
  } else {
    uint32_t code = 0;
    std::string signer;
    SignatureState state = platform_.VerifyFileSignature(path, &code, &signer);
    refused = state == SignatureState::kBroken
                  ? "imzalandıktan sonra değiştirilmiş (" + HexCode(code) + ")"
                  : SignerProblem(state, code, signer, signer_sha256_);
  }
  if (!refused.empty()) {
    Fail(std::string("Paketteki kaldırma programı (") + kUninstallerName + ") " + refused +
         ". Yayıncının imzasını taşıyan bir kurulum, kaldırma programını da bu imzayla getirmelidir; "
         "hiçbir şey kurulmadı.");
  }
}

std::optional<uint64_t> TPayloadExtractor::ArchiveStart(File& file) {
  uint64_t size = file.Size();
  if (size < 16) return std::nullopt;
  return PayloadOffset(ReadTrailer(file, size));
}

std::string TPayloadExtractor::PayloadVersion() {
  try {
    if (!platform_.FileExists(OwnPath())) return std::string();
    std::unique_ptr<File> file = OpenInstaller();
    std::optional<uint64_t> archive_at = ArchiveStart(*file);
    return archive_at ? ReadVersionRecord(*file, *archive_at) : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

// Copies the image before the payload (and its version record) in pieces,
// with the eight bytes of the security directory's entry zeroed.
bool TPayloadExtractor::WriteProgramWithoutPayload(const std::string& path) {
  if (!signer_sha256_.empty()) return false;
  try {
    std::unique_ptr<File> exe = OpenInstaller();
    std::optional<uint64_t> archive_at = ArchiveStart(*exe);
    if (!archive_at) return false;
    uint64_t image_end = *archive_at;
    if (!ReadVersionRecord(*exe, image_end).empty()) image_end -= kVersionRecordSize;
    std::optional<uint64_t> entry = SecurityEntryOffset(*exe);
    std::unique_ptr<File> out = platform_.CreateWrite(path);
    ByteBuffer piece(kCopyPiece);
    for (uint64_t at = 0; at < image_end;) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(image_end - at, piece.size()));
      if (!ReadFully(*exe, at, piece.data(), want)) throw std::runtime_error("short read");
      for (uint64_t i = 0; entry && i < 8; ++i) {
        if (*entry + i >= at && *entry + i < at + want) piece.data()[*entry + i - at] = 0;
      }
      out->Write(piece.data(), want);
      at += want;
    }
    out->Close();
    return true;
  } catch (const std::exception&) {
    platform_.DeleteFile(path);
    return false;
  }
}

bool TPayloadExtractor::HasPayload() {
  std::string path = OwnPath();
  if (!platform_.FileExists(path)) return false;
  std::unique_ptr<File> file = OpenInstaller();
  uint64_t size = file->Size();
  if (size < 16) return false;
  return ReadTrailer(*file, size).kind != PayloadKind::kNone;
}

std::string TPayloadExtractor::ExtractToTemp() {
  std::string exe = OwnPath();
  if (!platform_.FileExists(exe)) Fail("Kurulum EXE dosyasi bulunamadi: " + exe);
  std::unique_ptr<File> file = OpenInstaller();
  CheckSignature();
  uint64_t size = file->Size();
  if (size < 16) Fail("EXE dosyasi cok kucuk, payload icermiyor");
  Trailer trailer = ReadTrailer(*file, size);
  if (!trailer.bad_table.empty()) {
    Fail("Kurulum dosyasının imza tablosu geçersiz (" + trailer.bad_table +
         "): dosya imzalandıktan sonra değiştirilmiş olabilir, hiçbir şey çıkartılmadı. "
         "Lütfen kurulum dosyasını yeniden indirin.");
  }
  if (trailer.kind == PayloadKind::kNone) return std::string();
  bool zip = trailer.kind == PayloadKind::kZip;
  std::optional<uint64_t> offset = PayloadOffset(trailer);
  if (!offset) {
    Fail(std::string(zip ? "Payload" : "7z payload") + " boyutu gecersiz: " +
         std::to_string(trailer.size));
  }
  std::string folder = CreatePrivateTempFolder(platform_);
  // A failed extraction removes its folder with whatever it holds, unless
  // the failure says otherwise.
  try {
    uint64_t payload_size = static_cast<uint64_t>(trailer.size);
    uint64_t payload_at = *offset;
    if (zip) {
      FileSlice payload(*file, payload_at, payload_size);
      UnpackZipSlice(payload, folder);
    } else {
      std::string archive = folder + "\\payload.7z";
      CopyPayload(*file, payload_at, payload_size, archive);
      file.reset();
      Unpack7z(exe, folder, archive);
    }
    CheckUninstallerSignature(folder);
    return folder;
  } catch (const KeptFolderError&) {
    throw;
  } catch (...) {
    file.reset();
    DeleteTree(platform_, folder);
    throw;
  }
}

void TPayloadExtractor::RemoveLeftoverFolders(Platform& platform) {
  std::string temp = platform.TempDir();
  if (temp.empty() || temp.back() != '\\') temp += '\\';
  std::vector<DirEntry> entries;
  if (!platform.ListDir(temp, &entries)) return;
  for (const DirEntry& entry : entries) {
    // A folder of that name that a user made (where users may make
    // folders, as in LocalSystem's temporary folder) is not ours to empty:
    // only one owned by Administrators or SYSTEM is removed.
    if (entry.is_dir && !entry.is_link && IsExtractionFolderName(entry.name) &&
        platform.HasTrustedOwner(temp + entry.name)) {
      DeleteTree(platform, temp + entry.name, true);
    }
  }
}

// Where other users may make folders (C:\Windows\Temp for LocalSystem)
// they cannot guess the name; one that exists all the same is never used:
// another name is tried.
std::string CreatePrivateTempFolder(Platform& platform) {
  std::string temp = platform.TempDir();
  if (temp.empty() || temp.back() != '\\') temp += '\\';
  platform.CreateDirs(temp.substr(0, temp.size() - 1));
  std::string base = temp + "VelmorPaySetup_" + platform.LocalTimestamp() + "_";
  uint32_t error = 0;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    std::string folder = base + platform.RandomHex();
    if (platform.CreateDirWithSecurity(folder, kTempFolderSddl, &error)) return folder;
  }
  Fail("Gecici klasor olusturulamadi: " + temp + " - " + platform.ErrorText(error));
}

// Copies size bytes from offset of the installer into a new archive file, in
// pieces of at most 1 MiB.
void TPayloadExtractor::CopyPayload(File& exe, uint64_t offset, uint64_t size,
                                    const std::string& archive) {
  std::unique_ptr<File> out = platform_.CreateWrite(archive);
  ByteBuffer piece(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, size)));
  exe.Seek(offset);
  for (uint64_t left = size; left > 0;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    size_t got = exe.Read(piece.data(), want);
    if (got == 0) Fail("EXE dosyasi okunurken beklenmeyen dosya sonu");
    try {
      out->Write(piece.data(), got);
    } catch (const OsError& e) {
      if (!IsDiskFull(platform_, e.code())) throw;
      Fail("Kurulum dosyaları geçici klasöre çıkarılamadı: " + DiskFullText(platform_, archive, size));
    }
    left -= got;
  }
  out->Close();
}

// Unpacks the ZIP payload, read in place inside the installer.
std::string TPayloadExtractor::UnpackZipSlice(File& payload, const std::string& folder) {
  try {
    UnpackZip(platform_, payload, folder);
  } catch (const DiskFullError& e) {
    Fail(std::string("Kurulum dosyaları geçici klasöre çıkarılamadı: ") + e.what());
  } catch (const std::exception& e) {
    Fail(std::string("ZIP arsiv acma basarisiz: ") + e.what());
  }
  if (CountEntries(platform_, folder) == 0) {
    Fail("Arsiv acildi ancak hicbir dosya cikarilmadi! Temp: " + folder);
  }
  return folder;
}

// Unpacks payload.7z with 7za.exe from the installer's folder, when only
// administrators can change that program and its folders, waiting at most
// five minutes, and deletes the archive whatever the outcome.
std::string TPayloadExtractor::Unpack7z(const std::string& exe, const std::string& folder,
                                        const std::string& archive) {
  std::string folder_of_exe = FolderPart(exe);
  if (folder_of_exe.empty() || folder_of_exe.back() != '\\') folder_of_exe += '\\';
  std::string unpacker = folder_of_exe + "7za.exe";
  if (!platform_.FileExists(unpacker)) throw KeptFolderError("7za.exe bulunamadi: " + unpacker);
  // The installer runs elevated: a 7za.exe (or a library beside it) that a
  // standard user could have put there would run with its rights.
  std::string changeable = ChangeablePartOf(platform_, unpacker);
  if (!changeable.empty()) {
    platform_.DeleteFile(archive);
    Fail("7za.exe yönetici olmayan kullanıcıların değiştirebileceği bir yerde, güvenlik nedeniyle "
         "çalıştırılmadı: " + changeable + " (7z paketi yalnızca yöneticilerin değiştirebildiği bir "
         "klasördeki 7za.exe ile açılır)");
  }
  std::string command = "\"" + unpacker + "\" x \"" + archive + "\" -o\"" + folder + "\" -y";
  uint32_t error = 0;
  std::unique_ptr<Process> process = platform_.StartProcess(command, folder, &error);
  if (!process) Fail("7za.exe calistirilamadi: " + platform_.ErrorText(error));
  process->Wait(k7zTimeoutMs);
  uint32_t exit_code = process->ExitCode();
  process.reset();
  platform_.DeleteFile(archive);
  std::string failed = "7z arsiv acma basarisiz (cikis: " + std::to_string(exit_code) + ")";
  if (exit_code == kStillActive) throw KeptFolderError(failed);
  if (exit_code != 0) Fail(failed);
  if (CountEntries(platform_, folder) == 0) Fail("7z arsiv acildi ancak hicbir dosya cikarilmadi!");
  return folder;
}

}  // namespace velmor
