// The UI driver: finds the installer's wizard window, reads its controls,
// clicks and chooses like a person, answers its message boxes and measures
// how quickly the window answers. It runs a small script of verbs (one per
// line, see verbs.cpp) from its standard input or one verb from its
// command line, prints what it reads to standard output, and ends with exit
// code 1 and a message on standard error at the first check that fails, as
// at every other failure of its own (a crash too). Exit code 1 without a
// message is Wine's: its start.exe, when Wine cannot load a program, says
// so on standard output and ends with 1.
#pragma once

#include "platform/win32_text.h"
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace driver {

// A failed check or a missing window; ends the script.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// UTF-8 and UTF-16, as the installer's own platform code converts them.
using velmor::Utf8;
using velmor::Wide;
// Writes to standard output or standard error, as UTF-8.
void Out(const std::string& text);
void Err(const std::string& text);

// --- The wizard's windows (window.cpp) ----------------------------------

// The wizard's main window, or null.
HWND FindWizard();
// The wizard's main window; fails when there is none.
HWND Wizard();
// The control of that name (an identifier of control_ids.h, or frmSetup for
// the window itself); fails when the name is unknown or the window has no
// such control.
HWND Control(const std::string& name);
// The text of a window, asked of its own thread (WM_GETTEXT).
std::string TextOf(HWND hwnd);
// Sends a message with a time-out; fails when the window does not answer.
LRESULT Ask(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The visible message box of the wizard's process, or null.
HWND FindMessageBox();
// The message text of a message box.
std::string MessageBoxText(HWND box);
// The item texts of a combo box, and the selected index (-1 for none).
std::vector<std::string> ComboItems(HWND combo, int& selected);

// --- Waiting and responsiveness (wait.cpp) ------------------------------

// Polls the condition until it holds (true) or the time is up (false).
// Every poll also probes the wizard's responsiveness while probing is on.
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms);
// Starts probing (and the reference window); the figures are reset.
void ProbeStart();
// Ends probing and closes the reference window.
void ProbeStop();
// The figures so far: the wizard's worst answer time, the reference
// window's worst, and the worst by which the wizard's answer took longer
// than the reference's in the same probe (all in milliseconds); the count.
struct ProbeFigures {
  double worst_ms;
  double reference_worst_ms;
  double worst_excess_ms;
  int count;
  // The slowest probes by excess, slowest first (at most five): the excess,
  // the seconds since probing started and lblCurrentStep's text then.
  struct Slow {
    double excess_ms;
    double at_s;
    std::string during;
  };
  std::vector<Slow> slowest;
};
ProbeFigures Probed();

// --- The reference window (reference.cpp) ------------------------------

// Registers the class and runs a hidden window of it in this process
// until its loop ends; fails when the window cannot be made.
int RunIdleWindow(const wchar_t* window_class, const wchar_t* title, WNDPROC proc);
// The body of "e2e-ui-driver reference-window".
int RunReferenceWindow();
// Starts the reference window's process unless it runs; its window.
HWND StartReferenceWindow();
void StopReferenceWindow();

// --- The desktop keeper (desktop_keeper.cpp) ---------------------------

// The body of "e2e-ui-driver keep-desktop": holds a hidden window until
// the prefix's programs are ended.
int RunDesktopKeeper();

// --- The script (verbs.cpp, script.cpp) ---------------------------------

// Runs one verb with its arguments; throws Failure when it does not hold.
void RunVerb(const std::vector<std::string>& words);
// Splits a script line into words: blanks separate, "..." quotes with the
// escapes \" \\ \r \n \t; any other backslash stands for itself.
std::vector<std::string> SplitLine(const std::string& line);

}  // namespace driver
