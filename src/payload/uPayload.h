// TPayloadExtractor: finds the archive appended to the installer's own
// executable (a 16-byte trailer at its end) and unpacks it into a fresh
// temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace velmor {

// Makes a new folder "VelmorPaySetup_" + yyyymmddhhnnss + "_" + 16 random
// hex digits in the temporary folder, with an access list of its own
// (SYSTEM, Administrators and the account that made it), and returns it;
// throws a Turkish message when none can be made. The extraction's folder,
// and any other private folder of the installer: a killed installer's
// folder is found by that name and removed by the next one.
std::string CreatePrivateTempFolder(Platform& platform);

class TPayloadExtractor {
 public:
  // exe_path: the installer file to read; empty means the running executable.
  explicit TPayloadExtractor(Platform& platform, std::string exe_path = "");

  // The publisher's signing certificate, as the SHA-256 of its DER encoding
  // in hexadecimal; empty: any signature, or none, will do. The build's own
  // (VELMOR_SIGNER_SHA256) is set from the start. With one set, the running
  // installer is unpacked only when it carries a valid signature by that
  // certificate, and the payload must bring the uninstaller, signed by it
  // too: no unsigned program is ever written in its place.
  void RequireSigner(std::string sha256_hex);

  // True when the file ends in one of the two payload markers.
  bool HasPayload();
  // Extracts the payload into a new folder "VelmorPaySetup_" +
  // yyyymmddhhnnss + "_" + 16 random hex digits in the temporary folder and
  // returns that folder; returns an empty string when
  // the file carries no payload; throws a Turkish message otherwise. The
  // running executable's file is first compared with its loaded image and
  // its signature checked: another file or a broken signature ends it, and
  // so does a certificate table that holds more than the signature.
  std::string ExtractToTemp();
  // The application's version the packer recorded before the archive;
  // empty when there is none (or no payload). Never throws.
  std::string PayloadVersion();
  // Writes the installer without its payload (the program alone) to path,
  // with the signature's directory entry cleared: the program is cut from
  // the signed file, so its signature would no longer hold. The uninstaller
  // of an installation whose payload brings none. False when it cannot
  // (nothing is left at path then), and always with a required signer.
  bool WriteProgramWithoutPayload(const std::string& path);
  // What the signature check found, as a line for the log; empty before
  // ExtractToTemp or for a file other than the running executable.
  const std::string& SignatureNote() const { return signature_note_; }
  // Removes the extraction folders that installers killed before they could
  // remove them left in the temporary folder: folders named exactly as
  // ExtractToTemp names them (or "VelmorPaySetup_" + 14 digits, as earlier
  // installers did) and owned by Administrators or SYSTEM, never links. Only
  // to be called while this installer holds the installer lock, so that no
  // other one is extracting.
  static void RemoveLeftoverFolders(Platform& platform);

 private:
  std::string OwnPath();
  // Where the archive starts in the installer; nothing without a payload
  // or with a size out of range.
  std::optional<uint64_t> ArchiveStart(File& file);
  void CheckSignature();
  void CheckUninstallerSignature(const std::string& folder);
  std::unique_ptr<File> OpenInstaller();
  void CopyPayload(File& exe, uint64_t offset, uint64_t size, const std::string& archive);
  std::string UnpackZipSlice(File& payload, const std::string& folder);
  std::string Unpack7z(const std::string& exe, const std::string& folder,
                       const std::string& archive);

  Platform& platform_;
  std::string exe_path_;
  std::string signature_note_;
  std::string signer_sha256_;
  // The running executable's file has been compared with its loaded image.
  bool image_matched_ = false;
};

// The signer the build requires (VELMOR_SIGNER_SHA256, lower case); empty
// for a build without one.
std::string BuildSignerSha256();

}  // namespace velmor
