#include "engine/downgrade_check.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/product_names.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// The parts of a version number; each has at most five digits.
std::vector<uint32_t> VersionParts(const std::string& version) {
  std::vector<uint32_t> parts(1, 0);
  for (char c : version) {
    if (c == '.') parts.push_back(0);
    else parts.back() = parts.back() * 10 + static_cast<uint32_t>(c - '0');
  }
  return parts;
}

std::string ShownText(const std::string& text) { return ShowControlCharacters(text, false); }

const char kAllowHint[] = " Bilerek eski sürüme dönmek için kurulumu /ALLOWDOWNGRADE anahtarıyla "
                          "çalıştırın.";

}  // namespace

int CompareVersionNumbers(const std::string& a, const std::string& b) {
  std::vector<uint32_t> pa = VersionParts(a), pb = VersionParts(b);
  for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
    uint32_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string DowngradeRefusal(Platform& platform, const std::function<void(const std::string&)>& log,
                             const std::string& payload_version, bool allow_downgrade) {
  std::optional<std::string> installed =
      platform.ReadLocalMachineString32(kUninstallKey, "DisplayVersion");
  // No entry, or one without a version: an installation made before the
  // entry recorded versions, or one whose entry an administrator removed
  // (a standard user cannot). Nothing to compare with; the update goes on.
  if (!installed || installed->empty()) return "";
  std::string refusal;
  if (!IsVersionNumber(*installed) || !IsVersionNumber(payload_version)) {
    refusal = "Kurulu sürüm (" + ShownText(*installed) + ") ile bu paketin sürümü (" +
              ShownText(payload_version) + ") karşılaştırılamadı; eski bir sürüm kurulabileceği "
              "için güncelleme yapılmadı.";
  } else if (CompareVersionNumbers(payload_version, *installed) < 0) {
    refusal = "Kurulu sürüm (" + *installed + ") bu paketin sürümünden (" + payload_version +
              ") daha yeni; eski sürüme dönülmedi, hiçbir şey değiştirilmedi.";
  }
  if (refusal.empty()) return "";
  if (!allow_downgrade) return refusal + kAllowHint;
  log("  ! UYARI: /ALLOWDOWNGRADE verildi, sürüm denetimi atlandı: kurulu " +
      ShownText(*installed) + ", paket " + ShownText(payload_version));
  return "";
}

}  // namespace velmor
