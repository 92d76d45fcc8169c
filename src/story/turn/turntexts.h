#pragma once

#include <QString>

// The short fixed texts of the turn engine: director notes, fallbacks, the
// input row's labels and hints, the narrator prompt's conditional blocks and
// the story-state request's constraints. All are sent or shown verbatim;
// placeholders are filled by the builders that use them.
namespace turn::text {

// Director notes appended to the player's text: the closing one only when the
// story must close this turn, the common-sense one always.
QString closingDirectorNote();
QString commonSenseDirectorNote();

// What stands in for a failed or unfinished reply.
QString fallbackEnding();     // appended to a closing reply without an ending or death marker
QString fallbackNarration();  // the reply of a failed request
QString closingFailureNote(); // system note after a failure that closes the story
QString failureNote();        // system note after any other failure

// The opening request.
QString openingRetryLabel();     // gate title while re-asking; %1 = the count, 1 to 3
QString openingTaskText();
QString glassOpeningAddition();  // appended to the task text of the glass story
QString openingUserText();
QString emptyReplyReason();      // failure reason of an empty reply; never shown

// The input row: send button texts and hint lines per turn state.
QString gateSendText();
QString gateHint();
QString deadSendText();
QString finishedSendText();
QString deadHint();
QString finishedHint();
QString writingSendText();
QString writingHint();
QString filingSendText();
QString filingHint();
QString idleSendText();
QString idleHint();
QString rewindToolTip();    // the last exchange can be taken back
QString noRewindToolTip();  // nothing to take back yet
QString rewindHint();       // shown after a rewind

// Continuity issues (%1 = the player's name, the speaker, the phrase) and the
// re-ask note around them.
QString playerSpeaksIssue();
QString absentSpeakerIssue();
QString timeJumpIssue();
QString continuityRetryHead();
QString continuityRetryTail();

// Blocks of the narrator prompt.
QString actsFloorBlock();         // %1 = the act, %2 = the acts needed
QString shortLengthBlock();
QString longLengthBlock();
QString mediumLengthBlock();
QString clockBlock();             // %1 = the day, %2 = the period, %3 = the clock
QString addressBlock();           // %1 = the player's cleaned name
QString finalReminderBlock();
QString closingInsuranceBlock();  // last block on a closing turn

// Lines of the dossier block.
QString noDossierLine();  // the whole block of a story without state
QString deadStatusLine();
QString deadStoryNote();
QString finishedStoryNote();

// The pacing block.
QString stalledPacingBlock();
QString nearClosePacingBlock();
QString shortClosingInsurance();
QString actsShortPacingBlock();  // %1 = the acts needed

// The story-state request.
QString progressReference();        // %1 = player lines, %2 = day, %3 = clock
QString deadStateConstraint();
QString finishedStateConstraint();
QString actFloorStateConstraint();  // %1 = the act, %2 = the acts needed, %3 = the next act
QString stateAnswerRequest();       // closes the user text

}  // namespace turn::text
