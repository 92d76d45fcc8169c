/*
 * Maps the turn state to the input row through one chain of cases, where the first that holds
 * wins. The fields start out disabled and empty, so each branch sets only what it allows.
 */
#include "story/turn/sendcontrols.h"

#include "story/turn/turntexts.h"

namespace turn {

namespace {

void applyRewindRule(SendControls &controls, bool possible)
{
    controls.rewindEnabled = possible;
    controls.rewindToolTip = possible ? text::rewindToolTip() : text::noRewindToolTip();
}

}  // namespace

SendControls sendControls(const SendState &state)
{
    SendControls controls;
    // The order matters: a finished story shows its end texts even while a request runs, and the
    // gate hides both. The gate, writing and filing cases leave rewind off and its tooltip empty.
    if (state.gate) {
        controls.sendText = text::gateSendText();
        controls.hint = text::gateHint();
    } else if (state.finished) {
        controls.sendText = state.dead ? text::deadSendText() : text::finishedSendText();
        controls.hint = state.dead ? text::deadHint() : text::finishedHint();
        applyRewindRule(controls, state.rewindPossible);
    } else if (state.busy) {
        controls.sendText = text::writingSendText();
        controls.hint = text::writingHint();
    } else if (state.stateInFlight) {
        // The player may already type the next line here, but can't send it until the state
        // request is done.
        controls.inputEnabled = true;
        controls.sendText = text::filingSendText();
        controls.hint = text::filingHint();
    } else {
        controls.inputEnabled = true;
        controls.sendEnabled = true;
        controls.sendText = text::idleSendText();
        controls.hint = text::idleHint();
        applyRewindRule(controls, state.rewindPossible);
    }
    return controls;
}

}  // namespace turn
