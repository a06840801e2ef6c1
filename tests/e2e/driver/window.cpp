// Finding and reading the wizard's windows from another process. Every
// message goes through SendMessageTimeout, so a window that hangs makes the
// driver fail instead of waiting for ever.
#include <string>

#include "driver.h"
#include "wizard/control_ids.h"

namespace driver {

namespace {

// The limit holds for each message, not for a whole read: TextOf sends two messages, so it can
// take nearly 10 s before it fails.
constexpr UINT kAnswerTimeoutMs = 5000;

struct ChildSearch {
  int id;
  HWND found;
};

// Control judges by the found field alone: it stays null when the enumeration runs out, and FALSE
// ends the walk at the first match. EnumChildWindows also visits nested children, so a control
// inside a panel is found too.
BOOL CALLBACK MatchChild(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  if (GetDlgCtrlID(hwnd) != search->id) return TRUE;
  search->found = hwnd;
  return FALSE;
}

struct BoxSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
  // A pid of 0 means that FindMessageBox saw no wizard window; a visible dialog of any process
  // then matches.
  if (search->pid != 0 && pid != search->pid) return TRUE;
  search->found = hwnd;
  return FALSE;
}

BOOL CALLBACK CollectStatic(HWND hwnd, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (_wcsicmp(cls, L"Static") != 0) return TRUE;
  std::string text = TextOf(hwnd);
  auto* all = reinterpret_cast<std::string*>(param);
  // The line break goes in only between texts, so "A", "" and "B" give "A\nB".
  if (!text.empty()) *all += (all->empty() ? "" : "\n") + text;
  return TRUE;
}

}  // namespace

// Null is an ordinary answer here, for callers that can go on without the wizard; Wizard turns it
// into a Failure.
HWND FindWizard() { return FindWindowW(velmor::kWizardWindowClass, nullptr); }

HWND Wizard() {
  HWND hwnd = FindWizard();
  if (!hwnd) throw Failure("the wizard's window is not there");
  return hwnd;
}

HWND Control(const std::string& name) {
  if (name == "frmSetup") return Wizard();
  int id = velmor::ControlIdOf(name);
  if (id == 0) throw Failure("unknown control name: " + name);
  ChildSearch search{id, nullptr};
  EnumChildWindows(Wizard(), MatchChild, reinterpret_cast<LPARAM>(&search));
  if (!search.found) throw Failure("the window has no control " + name);
  return search.found;
}

LRESULT Ask(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  // The return value tells only whether an answer came. The answer itself is in result, so a
  // window that answers 0 is no failure.
  if (!SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL, kAnswerTimeoutMs, &result)) {
    throw Failure("the window does not answer message " + std::to_string(msg));
  }
  return static_cast<LRESULT>(result);
}

std::string TextOf(HWND hwnd) {
  auto length = static_cast<size_t>(Ask(hwnd, WM_GETTEXTLENGTH, 0, 0));
  // The length leaves out the terminating null, while WM_GETTEXT counts it in the buffer size: a
  // text of 5 characters needs 6.
  std::wstring text(length + 1, L'\0');
  auto got = static_cast<size_t>(Ask(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
  // The text can change between the two messages, and the reported length may exceed the real one,
  // so the smaller count decides.
  text.resize(got < length ? got : length);
  return Utf8(text);
}

HWND FindMessageBox() {
  HWND wizard = FindWizard();
  DWORD pid = 0;
  if (wizard) GetWindowThreadProcessId(wizard, &pid);
  BoxSearch search{pid, nullptr};
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The text control of a message box has the identifier 0xFFFF; failing
// that, all its non-empty static texts.
std::string MessageBoxText(HWND box) {
  if (HWND text = GetDlgItem(box, 0xFFFF)) return TextOf(text);
  std::string all;
  EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::vector<std::string> ComboItems(HWND combo, int& selected) {
  auto count = static_cast<int>(Ask(combo, CB_GETCOUNT, 0, 0));
  // Without a selection the answer is CB_ERR (-1), which equals no item's index.
  selected = static_cast<int>(Ask(combo, CB_GETCURSEL, 0, 0));
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) {
    auto length = static_cast<size_t>(Ask(combo, CB_GETLBTEXTLEN, i, 0));
    std::wstring text(length + 1, L'\0');
    Ask(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    items.push_back(Utf8(text));
  }
  return items;
}

}  // namespace driver
