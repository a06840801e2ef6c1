#include "engine/setup_options.h"

namespace velmor {

std::optional<TOptionId> OptionOfGate(TStepGate gate) {
  for (const TOptionRow& row : OptionTable()) {
    if (row.gate == gate) return row.id;
  }
  return std::nullopt;
}

std::optional<TOptionId> OptionOfSwitch(std::string_view name) {
  for (const TOptionRow& row : OptionTable()) {
    if (name == row.switch_name) return row.id;
  }
  return std::nullopt;
}

std::optional<TOptionId> OptionOfCliFlag(std::string_view flag) {
  for (const TOptionRow& row : OptionTable()) {
    if (flag == row.cli_flag) return row.id;
  }
  return std::nullopt;
}

TSetupOptions::TSetupOptions() {
  for (const TOptionRow& row : OptionTable()) Set(row.id, row.on_by_default);
}

}  // namespace velmor
