// The driver's verbs. Times are milliseconds; NAME is a control name of
// control_ids.h or frmSetup (the window: its caption); TEXT is compared
// byte for byte (UTF-8).
//
//   wait-window MS              the wizard's window is on screen
//   wait-closed MS              the window is hidden or gone
//   wait-exit MS                the wizard's process has ended
//   text NAME                   prints the control's text and a line feed
//   expect-text NAME TEXT       the control's text is TEXT
//   wait-text NAME TEXT MS      ... within MS
//   wait-contains NAME TEXT MS  the text contains TEXT within MS
//   expect NAME STATE...        visible hidden enabled disabled checked unchecked
//   wait NAME STATE MS          the state holds within MS
//   click NAME                  a visible, enabled button is clicked
//   set-check NAME on|off       a visible, enabled check box is set
//   items NAME                  prints a combo box's items ("* " = selected)
//   select-item NAME PREFIX     the user picks the item that starts with PREFIX
//   answer-box yes|no|ok TEXT MS  a message box with TEXT appears within MS
//                               and is answered
//   expect-no-box MS            no message box appears within MS
//   close                       the close request (WM_CLOSE) to the window
//   sleep MS
//   probe-start                 measure the window's answer time at every poll
//   probe-report LIMIT          ends probing, prints the figures; fails when
//                               the wizard took LIMIT longer than the
//                               reference window (see ProbeReport)
//   drives                      prints each drive letter with its drive type
//   expect-running IMAGE N      N processes of that image name run
//   expect-position NAME N      the progress bar stands at N
//   stopwatch LABEL             prints LABEL and the milliseconds since the
//                               previous stopwatch (the first prints 0)
#include "driver.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <map>
#include <string>

namespace driver {

namespace {

using Words = std::vector<std::string>;

int Ms(const std::string& word) { return std::stoi(word); }

// Makes CR and LF visible in a failure message.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + out + "\"";
}

// The control's text, or nothing while the window or control is missing.
bool TryText(const std::string& name, std::string& text) {
  try {
    text = TextOf(Control(name));
    return true;
  } catch (const Failure&) {
    return false;
  }
}

bool HasState(HWND hwnd, const std::string& state) {
  if (state == "visible") return IsWindowVisible(hwnd);
  if (state == "hidden") return !IsWindowVisible(hwnd);
  if (state == "enabled") return IsWindowEnabled(hwnd);
  if (state == "disabled") return !IsWindowEnabled(hwnd);
  if (state == "checked") return Ask(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (state == "unchecked") return Ask(hwnd, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
  throw Failure("unknown state: " + state);
}

void WaitText(const Words& w, bool whole) {
  std::string last;
  bool ok = WaitUntil([&] { return TryText(w[1], last) && (whole ? last == w[2] : last.find(w[2]) != std::string::npos); },
                      Ms(w[3]));
  if (!ok) throw Failure(w[1] + (whole ? " is not " : " does not contain ") + Shown(w[2]) + " but " + Shown(last));
}

void ExpectState(const Words& w) {
  HWND hwnd = Control(w[1]);
  for (size_t i = 2; i < w.size(); ++i) {
    if (!HasState(hwnd, w[i])) throw Failure(w[1] + " is not " + w[i]);
  }
}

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

// A person can only use what is on screen and enabled.
HWND Usable(const std::string& name) {
  HWND hwnd = Control(name);
  if (!IsWindowVisible(hwnd)) throw Failure(name + " is hidden");
  if (!IsWindowEnabled(hwnd)) throw Failure(name + " is disabled");
  return hwnd;
}

void Click(const Words& w) { PostMessageW(Usable(w[1]), BM_CLICK, 0, 0); }

void SetCheck(const Words& w) {
  HWND box = Usable(w[1]);
  bool want = w[2] == "on";
  if ((Ask(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != want) PostMessageW(box, BM_CLICK, 0, 0);
  if (!WaitUntil([&] { return (Ask(box, BM_GETCHECK, 0, 0) == BST_CHECKED) == want; }, 5000)) {
    throw Failure(w[1] + " could not be set " + w[2]);
  }
}

void Items(const Words& w) {
  int selected = -1;
  std::vector<std::string> items = ComboItems(Control(w[1]), selected);
  for (size_t i = 0; i < items.size(); ++i) {
    Out((static_cast<int>(i) == selected ? "* " : "  ") + items[i] + "\n");
  }
}

// The selection and the notification a user's choice sends to the parent.
void SelectItem(const Words& w) {
  HWND combo = Usable(w[1]);
  int selected = -1;
  std::vector<std::string> items = ComboItems(combo, selected);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].rfind(w[2], 0) != 0) continue;
    Ask(combo, CB_SETCURSEL, i, 0);
    PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    return;
  }
  throw Failure(w[1] + " has no item starting with " + Shown(w[2]));
}

void AnswerBox(const Words& w) {
  static const std::map<std::string, int> buttons = {{"yes", IDYES}, {"no", IDNO}, {"ok", IDOK}};
  auto button = buttons.find(w[1]);
  if (button == buttons.end()) throw Failure("unknown answer: " + w[1]);
  HWND box = nullptr;
  if (!WaitUntil([&] { return (box = FindMessageBox()) != nullptr; }, Ms(w[3]))) {
    throw Failure("no message box appeared; expected " + Shown(w[2]));
  }
  std::string text = MessageBoxText(box);
  if (text != w[2]) throw Failure("the message box says " + Shown(text) + ", expected " + Shown(w[2]));
  HWND target = GetDlgItem(box, button->second);
  if (!target) throw Failure("the message box has no button " + w[1]);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button->second, BN_CLICKED), reinterpret_cast<LPARAM>(target));
  if (!WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000)) {
    throw Failure("the message box did not close");
  }
}

void ExpectNoBox(const Words& w) {
  HWND box = nullptr;
  if (WaitUntil([&] { return (box = FindMessageBox()) != nullptr; }, Ms(w[1]))) {
    throw Failure("an unexpected message box says " + Shown(MessageBoxText(box)));
  }
}

void WaitWindow(const Words& w) {
  if (!WaitUntil([] { HWND h = FindWizard(); return h && IsWindowVisible(h); }, Ms(w[1]))) {
    throw Failure("the wizard's window did not appear");
  }
}

void WaitClosed(const Words& w) {
  if (!WaitUntil([] { HWND h = FindWizard(); return !h || !IsWindowVisible(h); }, Ms(w[1]))) {
    throw Failure("the wizard's window is still open");
  }
}

// The process of the window (found now) must end within the time.
void WaitExit(const Words& w) {
  HWND wizard = FindWizard();
  if (!wizard) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(wizard, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return;
  DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(Ms(w[1])));
  CloseHandle(process);
  if (waited != WAIT_OBJECT_0) throw Failure("the wizard's process is still running");
}

// The limit applies to the wizard's own share of an answer's time: what
// it took beyond the idle reference window in the same probe. With
// E2E_STRICT_PROBE set it applies to the whole answer time.
void ProbeReport(const Words& w) {
  ProbeFigures f = Probed();
  ProbeStop();
  char line[200];
  std::snprintf(line, sizeof line,
                "worst answer %.1f ms, reference worst %.1f ms, worst excess %.1f ms, %d probes\n",
                f.worst_ms, f.reference_worst_ms, f.worst_excess_ms, f.count);
  Out(line);
  if (f.count == 0) throw Failure("the window was never probed");
  bool strict = GetEnvironmentVariableW(L"E2E_STRICT_PROBE", nullptr, 0) > 0;
  if ((strict ? f.worst_ms : f.worst_excess_ms) > std::stod(w[1])) {
    throw Failure("the window answered too slowly: " + std::string(line));
  }
}

void Drives(const Words&) {
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    wchar_t root[] = {letter, L':', L'\\', 0};
    UINT type = GetDriveTypeW(root);
    if (type != DRIVE_NO_ROOT_DIR) Out(Utf8(root) + " " + std::to_string(type) + "\n");
  }
}

int CountProcesses(const std::string& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, Wide(image).c_str()) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

void ExpectRunning(const Words& w) {
  int count = CountProcesses(w[1]);
  if (count != std::stoi(w[2])) throw Failure(w[1] + " runs " + std::to_string(count) + " times");
}

void ExpectPosition(const Words& w) {
  auto position = static_cast<int>(Ask(Control(w[1]), PBM_GETPOS, 0, 0));
  if (position != std::stoi(w[2])) throw Failure(w[1] + " stands at " + std::to_string(position));
}

void Stopwatch(const Words& w) {
  static ULONGLONG last = GetTickCount64();
  ULONGLONG now = GetTickCount64();
  Out(w[1] + " " + std::to_string(now - last) + " ms\n");
  last = now;
}

struct Verb {
  size_t min_words;
  void (*run)(const Words&);
};

const std::map<std::string, Verb>& Verbs() {
  static const std::map<std::string, Verb> verbs = {
      {"wait-window", {2, WaitWindow}},
      {"wait-closed", {2, WaitClosed}},
      {"wait-exit", {2, WaitExit}},
      {"text", {2, [](const Words& w) { Out(TextOf(Control(w[1])) + "\n"); }}},
      {"expect-text", {3, [](const Words& w) { WaitText({w[0], w[1], w[2], "0"}, true); }}},
      {"wait-text", {4, [](const Words& w) { WaitText(w, true); }}},
      {"wait-contains", {4, [](const Words& w) { WaitText(w, false); }}},
      {"expect", {3, ExpectState}},
      {"wait", {4, WaitState}},
      {"click", {2, Click}},
      {"set-check", {3, SetCheck}},
      {"items", {2, Items}},
      {"select-item", {3, SelectItem}},
      {"answer-box", {4, AnswerBox}},
      {"expect-no-box", {2, ExpectNoBox}},
      {"close", {1, [](const Words&) { PostMessageW(Wizard(), WM_CLOSE, 0, 0); }}},
      {"sleep", {2, [](const Words& w) { WaitUntil([] { return false; }, Ms(w[1])); }}},
      {"probe-start", {1, [](const Words&) { ProbeStart(); }}},
      {"probe-report", {2, ProbeReport}},
      {"drives", {1, Drives}},
      {"expect-running", {3, ExpectRunning}},
      {"expect-position", {3, ExpectPosition}},
      {"stopwatch", {2, Stopwatch}},
  };
  return verbs;
}

}  // namespace

void RunVerb(const std::vector<std::string>& words) {
  auto verb = Verbs().find(words[0]);
  if (verb == Verbs().end()) throw Failure("unknown verb: " + words[0]);
  if (words.size() < verb->second.min_words) throw Failure("too few words for " + words[0]);
  verb->second.run(words);
}

}  // namespace driver
