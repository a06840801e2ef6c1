// Where the wizard window stands in its run: the step it is on, the page
// the step indicator marks, whether the user asked to close during a run,
// and the exit code the program ends with. The window changes it only by
// entering a step (TfrmSetup::EnterState), which also shows the step's page
// and buttons; EnterStep below is the part that decides the values.
#pragma once

#include "wizard/switches.h"

namespace velmor {

// The steps the window enters.
enum class TWizardStep {
  kWelcome,   // page 0: the welcome text, or the uninstall edition's question
  kSettings,  // page 1: the drive and the options
  kRunning,   // page 2: the extraction and the engine run; nothing closes freely
  kFinished,  // page 3 after a run that succeeded: "Bitir", exit code 0
  kFailed,    // the failure screen: the install page stays in view with its
              // red texts, the indicator on its last step, "Kapat", 1603
  kEnded,     // the program ends with the exit code given; page unchanged
  kCloseAsked,  // the user said Yes to closing: the step stays, a run under
                // way is cancelled and the window closes when it has ended
};

struct TWizardState {
  TWizardStep step = TWizardStep::kWelcome;
  // The step the indicator marks as current (0 to 3).
  int page = 0;
  // The user said Yes to closing; the outcome of the run closes the window.
  bool closing = false;
  // Nothing done yet counts as cancelled by the user.
  int exit_code = kExitCancelled;

  // A run is under way: Back and Cancel wait, closing asks first.
  bool IsInstalling() const { return step == TWizardStep::kRunning; }
};

// The state after entering step from state. exit_code counts for kEnded
// only: kFinished and kFailed bring their own, the others keep the one
// there is.
TWizardState EnterStep(TWizardState state, TWizardStep step, int exit_code);

}  // namespace velmor
