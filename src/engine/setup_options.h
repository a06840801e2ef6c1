// The installer's five options as one table: for each its switch (/NODEMO),
// the command-line tool's flag (--no-demo), the settings page's box, its
// default, whether it only fits a fresh installation, and the step whose
// gate it opens. The switch parser, the help texts, the settings page, the
// command-line tool and the run driver all read this table, so an option is
// named in one place.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "engine/step_plan.h"

namespace velmor {

enum class TOptionId { kDemoData, kDesktopShortcut, kFirewall, kRemoteAccess, kVelmorSync };

inline constexpr size_t kOptionCount = 5;

// The option's check box on the settings page: its control's name and
// identifier, its caption, and where its row sits (top and height in
// pixels; the rows share their left edge, width and font).
struct TOptionBox {
  const char* name;
  int control_id;
  const char* caption;
  int top;
  int height;
};

struct TOptionRow {
  TOptionId id;
  // The installer's switch that clears it, and the help text's line for it.
  const char* switch_name;
  const char* switch_help;
  // velmor-setup-cli's flag that clears it.
  const char* cli_flag;
  TOptionBox box;
  bool on_by_default;
  // Only a fresh new installation offers it: over the data of an earlier
  // installation (an update, or a database kept from a removal) its box is
  // cleared and disabled.
  bool fresh_install_only;
  // The gate of the step it decides.
  TStepGate gate;
};

// The rows, in the order of TOptionId; read through OptionTable.
namespace option_rows {

using G = TStepGate;
using O = TOptionId;

inline constexpr TOptionRow kOptionTable[] = {
    {O::kDemoData, "/NODEMO", "Demo ürünleri yüklenmez", "--no-demo",
     {"chkDemoData", 1057, "Demo ürünleri yükle (örnek stok verileri)", 205, 30}, true, true,
     G::kDemoData},
    {O::kDesktopShortcut, "/NOSHORTCUT", "Masaüstü kısayolu oluşturulmaz", "--no-shortcut",
     {"chkDesktopShortcut", 1058, "Masaüstü kısayolu oluştur", 239, 30}, true, false,
     G::kDesktopShortcut},
    {O::kFirewall, "/NOFIREWALL", "Güvenlik duvarı kuralı eklenmez", "--no-firewall",
     {"chkFirewall", 1059, "Güvenlik duvarı kurallarını otomatik ekle", 274, 30}, true, false,
     G::kFirewall},
    {O::kRemoteAccess, "/NOREMOTE", "Uzak bağlantı izni verilmez", "--no-remote",
     {"chkRemoteAccess", 1060, "Uzak bağlantı izinlerini ayarla (ağ üzerinden erişim)", 307, 34},
     true, false, G::kRemoteAccess},
    {O::kVelmorSync, "/NOSYNC", "VelmorSync servisi kurulmaz", "--no-sync",
     {"chkVelmorSync", 1061, "VelmorSync servisini kur (senkronizasyon)", 343, 33}, true, false,
     G::kVelmorSync},
};

static_assert(std::size(kOptionTable) == kOptionCount);

// Every row sits at its identifier's place, so OptionRow can index.
constexpr bool RowsInIdOrder() {
  for (size_t i = 0; i < kOptionCount; ++i) {
    if (static_cast<size_t>(kOptionTable[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsInIdOrder());

// No two options decide the same step gate.
constexpr bool GatesDistinct() {
  for (size_t i = 0; i < kOptionCount; ++i) {
    for (size_t j = i + 1; j < kOptionCount; ++j) {
      if (kOptionTable[i].gate == kOptionTable[j].gate) return false;
    }
  }
  return true;
}
static_assert(GatesDistinct());

}  // namespace option_rows

// Every option, in the order of TOptionId, of the settings page, of the help
// text and of the usage text. In the header so that tools that only look up
// the boxes' controls need no library.
inline constexpr std::span<const TOptionRow> OptionTable() { return option_rows::kOptionTable; }

// The row of an option.
inline constexpr const TOptionRow& OptionRow(TOptionId id) {
  return option_rows::kOptionTable[static_cast<size_t>(id)];
}

// The option that decides a gate; none for a gate no option decides.
std::optional<TOptionId> OptionOfGate(TStepGate gate);

// The option a switch name (in upper case, "/NODEMO") clears; none for
// another name.
std::optional<TOptionId> OptionOfSwitch(std::string_view name);

// The option a velmor-setup-cli flag ("--no-demo") clears; none for another
// flag.
std::optional<TOptionId> OptionOfCliFlag(std::string_view flag);

// The options of one run, each set or cleared; every option starts at its
// default.
class TSetupOptions {
 public:
  TSetupOptions();
  bool Get(TOptionId id) const { return FOn[Index(id)]; }
  void Set(TOptionId id, bool on) { FOn[Index(id)] = on; }

 private:
  static size_t Index(TOptionId id) { return static_cast<size_t>(id); }
  std::array<bool, kOptionCount> FOn{};
};

// The options a command line clears, over what the defaults or the boxes
// say.
class TOptionsOverride {
 public:
  void Clear(TOptionId id) { FCleared[static_cast<size_t>(id)] = true; }
  bool Clears(TOptionId id) const { return FCleared[static_cast<size_t>(id)]; }

 private:
  std::array<bool, kOptionCount> FCleared{};
};

}  // namespace velmor
