// The main window's tours and the first-run prompt: the game-page tour once a
// story opens, the full tour across the pages, and the prompt that offers it.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "tutorial/firstrundialog.h"
#include "tutorial/tourplan.h"
#include "tutorial/tutorialflags.h"
#include "tutorial/tutorialoverlay.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

namespace {

using tourplan::Page;
using tourplan::Target;

// Null means the widget has not been built. The planners get this same lookup as their existence
// test, so a step without a target drops out before the overlay sees it.
QWidget *targetWidget(MainWindow *window, Target target)
{
    switch (target) {
    case Target::NameInput: return window->m_nameInput;
    case Target::StartButton: return window->m_startButton;
    case Target::InputEdit: return window->m_inputEdit;
    case Target::SendButton: return window->m_sendButton;
    case Target::StateView: return window->m_stateView;
    case Target::NewStoryButton: return window->m_newStoryButton;
    case Target::HomeButton: return window->m_homeButton;
    case Target::NewPostButton: return window->m_feedPage.newPostButton;
    case Target::CommunitySearch: return window->m_feedPage.communitySearch;
    case Target::MessagesContent: return window->m_messagesContent;
    case Target::MeProfileCard: return window->m_meProfileCard;
    case Target::FollowingViewButton: return window->m_followingViewButton;
    case Target::SessionList: return window->m_sessionList;
    case Target::SavesEmpty: return window->m_savesEmpty;
    case Target::ShareStoryMeButton: return window->m_shareStoryMeButton;
    case Target::MeNavStory: return window->m_meNavStory;
    }
    // Reached only for a value outside the enumeration, as the switch handles every target.
    return nullptr;
}

// What a step of the full tour does before it shows: bring up its page.
std::function<void()> pageAction(MainWindow *window, Page page)
{
    // The returned action is kept in the overlay's steps and may run much later, so it holds a
    // guarded pointer that turns null if the window is gone.
    const QPointer<MainWindow> guard(window);
    switch (page) {
    case Page::None:
        // An empty function, which the overlay tests for before calling.
        return {};
    case Page::Start:
        return [guard] {
            if (!guard)
                return;
            guard->fadeToPage(guard->m_startPage);
            // Coming back from the Me page, the start page's bar would still
            // show "我" checked.
            guard->syncNavCheckedToPage();
        };
    case Page::Game:
        return [guard] {
            if (guard)
                guard->fadeToPage(guard->m_gamePage);
        };
    case Page::Community:
        return [guard] {
            if (guard)
                guard->openCommunityPage();
        };
    case Page::Messages:
        return [guard] {
            if (guard)
                guard->openMessagesPage();
        };
    case Page::Me:
        return [guard] {
            if (guard)
                guard->openMePage();
        };
    }
    return {};
}

// Targets are resolved once, here, while the page switch waits inside the action until the overlay
// reaches the step. The plan's row number is not passed on.
QList<TutorialOverlay::Step> overlaySteps(MainWindow *window, const QList<tourplan::StepPlan> &plan)
{
    QList<TutorialOverlay::Step> steps;
    for (const tourplan::StepPlan &row : plan)
        steps.append({targetWidget(window, row.target), row.title, row.body, pageAction(window, row.page)});
    return steps;
}

}  // namespace

bool MainWindow::tutorialFlag(const QString &key) const
{
    const QSettings settings;
    return tutorialflags::isSeen(settings, key);
}

void MainWindow::setTutorialFlag(const QString &key)
{
    QSettings settings;
    tutorialflags::markSeen(settings, key);
}

// The flag is checked now, the page again when the timer fires. The timer is tied to this window
// and does nothing once the window is destroyed.
void MainWindow::maybeShowTutorial()
{
    if (!tutorialFlag(tutorialflags::kGameSeen))
        QTimer::singleShot(350, this, &MainWindow::showTutorial);
}

// Starts the game tour if the game page is still the current one. Each early return leaves the
// seen flag alone, so the tour can be offered again.
void MainWindow::showTutorial()
{
    // A tour never starts under a box, nor just before one that waits to
    // show: it is offered once they have closed.
    if (!modal::isSettled()) {
        // The callback runs the whole method afresh, so the page test below sees the state of that
        // moment. The isHidden() test keeps a tour that is already running from being restarted.
        modal::whenSettled(this, [this] {
            if (m_gameTutorial && m_gameTutorial->isHidden())
                showTutorial();
        });
        return;
    }
    // The player may have left the story page within the delay.
    if (!m_gameTutorial || !m_gamePage || !m_ui || !m_ui->stack || m_ui->stack->currentWidget() != m_gamePage)
        return;
    // isVisibleTo() asks whether the button would show along with its page, so the answer does not
    // depend on the page itself being on screen.
    const bool newStoryVisible = m_newStoryButton && m_newStoryButton->isVisibleTo(m_gamePage);
    const auto plan = tourplan::gameTour([this](Target t) { return targetWidget(this, t) != nullptr; },
                                         newStoryVisible);
    const QList<TutorialOverlay::Step> steps = overlaySteps(this, plan);
    if (steps.isEmpty())
        return;
    // The flag is set as the tour starts, so a tour skipped halfway counts as seen too.
    m_gameTutorial->start(steps);
    setTutorialFlag(tutorialflags::kGameSeen);
}

// Waits for open boxes as showTutorial() does, but makes no test of the current page, because the
// steps switch pages themselves.
void MainWindow::showStartTutorial()
{
    if (!m_tourOverlay)
        return;
    if (!modal::isSettled()) {
        modal::whenSettled(this, [this] {
            if (m_tourOverlay && m_tourOverlay->isHidden())
                showStartTutorial();
        });
        return;
    }
    // The state is taken once, before the tour; the chosen steps stay fixed while it runs.
    tourplan::FullTourState state;
    state.signedIn = m_community && m_community->hasToken() && !m_offlineMode && m_currentUser.id > 0;
    // A session id alone is not enough: with an empty history the game steps are left out and the
    // closing step comes in.
    state.storyOpen = m_sessionId >= 0 && !m_history.isEmpty();
    state.savesListed = m_sessionList && m_sessionList->count() > 0;
    const auto plan = tourplan::fullTour(state, [this](Target t) { return targetWidget(this, t) != nullptr; });
    const QList<TutorialOverlay::Step> steps = overlaySteps(this, plan);
    if (steps.isEmpty())
        return;
    m_tourOverlay->start(steps);
    setTutorialFlag(tutorialflags::kStartSeen);
    // Without a story the game steps were left out, so kGameSeen stays as it was and
    // maybeShowTutorial() can still offer that tour later.
    if (state.storyOpen)
        setTutorialFlag(tutorialflags::kGameSeen);
    setTutorialFlag(tutorialflags::kMeSeen);
    setTutorialFlag(tutorialflags::kCommunitySeen);
}

// Hides the overlays directly rather than through finish(), so finished() is not emitted.
// m_tourOverlay is not in the list, so a running full tour stays up.
void MainWindow::hidePageTutorials()
{
    for (TutorialOverlay *overlay : {m_startTutorial, m_gameTutorial, m_meTutorial, m_communityTutorial}) {
        if (overlay)
            overlay->hide();
    }
}

void MainWindow::showFirstRunPrompt()
{
    {
        const QSettings settings;
        if (settings.value(tutorialflags::kFirstRunAsked).toBool())
            return;
    }
    if (modal::isOpen()) {
        // Starts over from the top once the box has closed, which also reads the asked flag again.
        modal::whenClosed(this, [this] { showFirstRunPrompt(); });
        return;
    }
    // The dialog is a child of the window and may be destroyed while exec() waits. The QPointer
    // then reads null, and the return below touches neither the dialog nor the window.
    QPointer<FirstRunDialog> dialog = new FirstRunDialog(this);
    modal::exec(dialog);
    if (!dialog)
        return;
    // Both answers are copied out before the dialog is deleted.
    const tutorialflags::FirstRunChoice choice = dialog->choice();
    const bool dontAskAgain = dialog->dontAskAgain();
    delete dialog;
    {
        // Recorded before the tour is scheduled: a TeachMe answer clears the seen flags, and
        // showStartTutorial() then sets those it covers. In the opposite order the clearing would
        // undo them.
        QSettings settings;
        tutorialflags::recordFirstRunAnswer(settings, choice, dontAskAgain);
    }
    if (choice == tutorialflags::FirstRunChoice::TeachMe)
        QTimer::singleShot(150, this, &MainWindow::showStartTutorial);
}
