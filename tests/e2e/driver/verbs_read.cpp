// Verbs that read the wizard's controls: texts, states, items, position.
#include "verbs.h"

#include <commctrl.h>

namespace driver {

namespace {

// The control's text, or nothing while the window or control is missing.
bool TryText(const std::string& name, std::string& text) {
  try {
    text = TextOf(Control(name));
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// Whether the control is in the state named by the script.
bool HasState(HWND hwnd, const std::string& state) {
  if (state == "visible") return IsWindowVisible(hwnd);
  if (state == "hidden") return !IsWindowVisible(hwnd);
  if (state == "enabled") return IsWindowEnabled(hwnd);
  if (state == "disabled") return !IsWindowEnabled(hwnd);
  if (state == "checked") return Ask(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (state == "unchecked") return Ask(hwnd, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
  throw Failure("unknown state: " + state);
}

}  // namespace

// Makes CR and LF visible in a failure message.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + out + "\"";
}

// Prints the control's text.
void Text(const Words& w) { Out(TextOf(Control(w[1])) + "\n"); }

// NAME's text is (or contains) TEXT within MS.
void WaitText(const Words& w, bool whole) {
  std::string last;
  bool ok = WaitUntil([&] { return TryText(w[1], last) && (whole ? last == w[2] : last.find(w[2]) != std::string::npos); },
                      Ms(w[3]));
  if (!ok) throw Failure(w[1] + (whole ? " is not " : " does not contain ") + Shown(w[2]) + " but " + Shown(last));
}

// Every state named after NAME holds now.
void ExpectState(const Words& w) {
  HWND hwnd = Control(w[1]);
  for (size_t i = 2; i < w.size(); ++i) {
    if (!HasState(hwnd, w[i])) throw Failure(w[1] + " is not " + w[i]);
  }
}

// The state holds within MS; a control not there yet counts as not.
void WaitState(const Words& w) {
  bool ok = WaitUntil([&] {
    try {
      return HasState(Control(w[1]), w[2]);
    } catch (const Failure&) {
      return false;
    }
  }, Ms(w[3]));
  if (!ok) throw Failure(w[1] + " did not become " + w[2]);
}

// Prints the items of a drop-down list, the selected one marked.
void Items(const Words& w) {
  int selected = -1;
  std::vector<std::string> items = ComboItems(Control(w[1]), selected);
  for (size_t i = 0; i < items.size(); ++i) {
    Out((static_cast<int>(i) == selected ? "* " : "  ") + items[i] + "\n");
  }
}

// Prints the control's place on the screen: left, top, width, height.
void Rect(const Words& w) {
  RECT r;
  if (!GetWindowRect(Control(w[1]), &r)) throw Failure("no place for " + w[1]);
  Out(std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
      " " + std::to_string(r.bottom - r.top) + "\n");
}

// The progress bar's position.
void ExpectPosition(const Words& w) {
  auto position = static_cast<int>(Ask(Control(w[1]), PBM_GETPOS, 0, 0));
  if (position != std::stoi(w[2])) throw Failure(w[1] + " stands at " + std::to_string(position));
}

}  // namespace driver
