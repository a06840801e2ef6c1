#include "engine/installer_name.h"

#include "engine/edition_table.h"
#include "platform/winpath.h"

namespace velmor {

TInstallerName ReadInstallerName(const std::string& file_name) {
  TInstallerName name;
  name.edition = EditionOfFileName(file_name);

  std::string stem = file_name;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  size_t hyphen = stem.rfind('-');
  if (hyphen != std::string::npos) {
    std::string candidate = stem.substr(hyphen + 1);
    if (!candidate.empty() && candidate[0] >= '0' && candidate[0] <= '9') name.version = candidate;
  }
  return name;
}

TVersionChoice ChooseProductVersion(const std::string& payload_version,
                                    const std::string& name_version) {
  TVersionChoice choice;
  bool name_usable = IsVersionNumber(name_version);
  if (!name_version.empty() && !name_usable) {
    choice.notes.push_back("  ! Dosya adındaki sürüm tanınmadı, kullanılmadı: " + name_version);
  }
  if (!payload_version.empty() && !IsVersionNumber(payload_version)) {
    choice = ChooseProductVersion("", name_version);
    choice.notes.insert(choice.notes.begin(),
                        "  ! Paketteki sürüm tanınmadı, kullanılmadı: " + payload_version);
    return choice;
  }
  if (!payload_version.empty()) {
    choice.version = payload_version;
    if (name_usable && name_version != payload_version) {
      choice.notes.push_back("  ! UYARI: Dosya adındaki sürüm (" + name_version +
                             ") paketteki sürümden (" + payload_version + ") farklı, paketteki "
                             "kullanılıyor");
    }
  } else if (name_usable) {
    choice.version = name_version;
  } else {
    choice.version = kDefaultProductVersion;
  }
  return choice;
}

}  // namespace velmor
