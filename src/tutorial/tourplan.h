#pragma once

#include <QList>
#include <QString>

#include <functional>

// The steps of the two tours, as data: which widget each step points at, what
// its card says and which page it needs. The main window turns a plan into
// overlay steps by looking the targets up on its pages.
namespace tourplan {

enum class Target {
    NameInput,
    StartButton,
    InputEdit,
    SendButton,
    StateView,
    NewStoryButton,
    HomeButton,
    NewPostButton,
    CommunitySearch,
    MessagesContent,
    MeProfileCard,
    FollowingViewButton,
    SessionList,
    SavesEmpty,
    ShareStoryMeButton,
    MeNavStory,
};

// The page a step switches to before it shows; None for no switch.
enum class Page { None, Start, Game, Community, Messages, Me };

struct StepPlan
{
    int number = 0;  // the step's row in its tour, from 1
    Target target = Target::NameInput;
    QString title;
    QString body;
    Page page = Page::None;
};

// Whether a target widget exists (a page may not have built it).
using TargetExists = std::function<bool(Target)>;

// The game-page tour: five steps, the new-story step only while its button
// is visible. Steps whose target does not exist are left out.
QList<StepPlan> gameTour(const TargetExists &exists, bool newStoryButtonVisible);

struct FullTourState
{
    bool signedIn = false;
    bool storyOpen = false;
    bool savesListed = false;  // the saved-story list holds at least one row
};

// The full tour across the pages: the game steps only with a story open, the
// community and messages steps only when signed in, the closing "准备好了"
// only without a story. Steps whose target does not exist are left out.
QList<StepPlan> fullTour(const FullTourState &state, const TargetExists &exists);

}  // namespace tourplan
