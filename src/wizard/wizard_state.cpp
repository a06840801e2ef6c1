// The values each step of the wizard brings: its page, whether a run is
// under way, and the exit code.
#include "wizard/wizard_state.h"

namespace velmor {

// Steps with a page of their own take it; the failure screen marks the last
// step; ending and the close request leave the page where it is, so that a
// window that ends shows what it showed.
TWizardState EnterStep(TWizardState state, TWizardStep step, int exit_code) {
  switch (step) {
    case TWizardStep::kWelcome: state.page = 0; break;
    case TWizardStep::kSettings: state.page = 1; break;
    case TWizardStep::kRunning: state.page = 2; break;
    case TWizardStep::kFinished:
      state.page = 3;
      state.exit_code = kExitSuccess;
      break;
    case TWizardStep::kFailed:
      state.page = 3;
      state.exit_code = kExitFailed;
      break;
    case TWizardStep::kEnded: state.exit_code = exit_code; break;
    case TWizardStep::kCloseAsked:
      // A request, not a place: the run (if any) goes on until it ends.
      state.closing = true;
      return state;
  }
  state.step = step;
  return state;
}

}  // namespace velmor
