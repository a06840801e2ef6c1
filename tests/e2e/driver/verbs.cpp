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
//                               reference window in any probe (see ProbeReport)
//   drives                      prints each drive letter with its drive type
//   expect-running IMAGE N      N processes of that image name run
//   expect-position NAME N      the progress bar stands at N
//   rect NAME                   prints the control's screen rectangle:
//                               left top width height
//   stopwatch LABEL             prints LABEL and the milliseconds since the
//                               previous stopwatch (the first prints 0)
//   start-process CMDLINE       starts a program (one quoted word) and
//                               watches every window it shows
//   expect-exit CODE MS [windows]  the started program ends within MS with
//                               exit code CODE (all 32 bits) and showed no
//                               window unless "windows" is given
#include "verbs.h"

#include <map>

namespace driver {

namespace {

struct Verb {
  size_t min_words;
  void (*run)(const Words&);
};

const std::map<std::string, Verb>& Verbs() {
  static const std::map<std::string, Verb> verbs = {
      {"wait-window", {2, WaitWindow}},
      {"wait-closed", {2, WaitClosed}},
      {"wait-exit", {2, WaitExit}},
      {"text", {2, Text}},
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
      {"close", {1, CloseRequest}},
      {"sleep", {2, [](const Words& w) { WaitUntil([] { return false; }, Ms(w[1])); }}},
      {"probe-start", {1, [](const Words&) { ProbeStart(); }}},
      {"probe-report", {2, ProbeReport}},
      {"drives", {1, Drives}},
      {"expect-running", {3, ExpectRunning}},
      {"expect-position", {3, ExpectPosition}},
      {"stopwatch", {2, Stopwatch}},
      {"rect", {2, Rect}},
      {"start-process", {2, StartProcess}},
      {"expect-exit", {3, ExpectExit}},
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
