// Verbs that act like a person: clicks, check boxes, a choice in a drop-down
// list, answers to message boxes and the close request.
#include <map>

#include "verbs.h"

namespace driver {

namespace {

// A person can only use what is on screen and enabled.
HWND Usable(const std::string& name) {
  HWND hwnd = Control(name);
  if (!IsWindowVisible(hwnd)) throw Failure(name + " is hidden");
  if (!IsWindowEnabled(hwnd)) throw Failure(name + " is disabled");
  return hwnd;
}

}  // namespace

// A click as the button's own BM_CLICK; posted, so that a message box it
// opens does not hold the driver.
void Click(const Words& w) { PostMessageW(Usable(w[1]), BM_CLICK, 0, 0); }

// Clicks the check box when its state is not the one wanted.
void SetCheck(const Words& w) {
  HWND box = Usable(w[1]);
  bool want = w[2] == "on";
  if ((Ask(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != want) PostMessageW(box, BM_CLICK, 0, 0);
  if (!WaitUntil([&] { return (Ask(box, BM_GETCHECK, 0, 0) == BST_CHECKED) == want; }, 5000)) {
    throw Failure(w[1] + " could not be set " + w[2]);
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

// Waits for the wizard's message box, compares its text and presses the
// button as the box's own command.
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

// No message box appears within MS.
void ExpectNoBox(const Words& w) {
  HWND box = nullptr;
  if (WaitUntil([&] { return (box = FindMessageBox()) != nullptr; }, Ms(w[1]))) {
    throw Failure("an unexpected message box says " + Shown(MessageBoxText(box)));
  }
}

// The close request, as the title bar's close button sends it.
void CloseRequest(const Words&) { PostMessageW(Wizard(), WM_CLOSE, 0, 0); }

}  // namespace driver
