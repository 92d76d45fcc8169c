/*
 * Checks which steps the tour planner chooses and in what order, without building any window. The
 * planner gets the player's state and a callback that tells whether a target exists, and returns a
 * list of StepPlan entries. Step numbers are fixed identities, not positions: a step that is left
 * out leaves a gap, so comparing the numbers shows exactly what was dropped.
 */
#include "support/testenv.h"
#include "tutorial/tourplan.h"

using namespace tourplan;

// The expected step lists are a data column, and QtTest handles column types through Qt's
// meta-type system.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Keeps the order of the plan, so a comparison catches misplaced steps as well as missing ones.
QList<int> numbers(const QList<StepPlan> &plan)
{
    QList<int> out;
    for (const StepPlan &step : plan)
        out.append(step.number);
    return out;
}

// An exists callback for a window that has every target, so that only the player's state shapes
// the plan.
bool everything(Target)
{
    return true;
}

}  // namespace

class TestTourPlan : public QObject
{
    Q_OBJECT

private slots:
    void fullTourBySignInAndStory_data();
    void fullTourBySignInAndStory();
    void fullTourSavesStep();
    void fullTourLeavesOutMissingTargets();
    void fullTourPages();
    void gameTour_data();
    void gameTour();
};

// Steps 3 to 5 need an open story and 6 to 8 need a signed-in player. Step 14 closes the tour only
// when no story is open. With neither, 1, 2 and 9 to 14 remain, which makes eight steps.
void TestTourPlan::fullTourBySignInAndStory_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("storyOpen");
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("signed in, story open") << true << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    QTest::newRow("signed in, no story") << true << false << QList<int>{1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    QTest::newRow("offline, story open") << false << true << QList<int>{1, 2, 3, 4, 5, 9, 10, 11, 12, 13};
    QTest::newRow("offline, no story") << false << false << QList<int>{1, 2, 9, 10, 11, 12, 13, 14};
}

void TestTourPlan::fullTourBySignInAndStory()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, storyOpen);
    QFETCH(QList<int>, steps);
    // The third value tells whether the list of saves has entries. It changes the target of step
    // 11 but not whether the step is there, since every target exists here.
    const QList<StepPlan> plan = fullTour({signedIn, storyOpen, true}, everything);
    QCOMPARE(numbers(plan), steps);
    if (!storyOpen) {
        QCOMPARE(plan.last().title, QStringLiteral("准备好了"));
        // Step 14 points at the start button again, the same target as step 2.
        QCOMPARE(plan.last().target, Target::StartButton);
    } else {
        QCOMPARE(plan.last().title, QStringLiteral("随时回到开始"));
    }
}

void TestTourPlan::fullTourSavesStep()
{
    const auto savesTarget = [](bool listed) {
        for (const StepPlan &step : fullTour({false, false, listed}, everything)) {
            if (step.number == 11)
                return step.target;
        }
        // Reached only when the plan has no step 11. The name input is never that step's target,
        // so either comparison below would then fail.
        return Target::NameInput;
    };
    QCOMPARE(savesTarget(true), Target::SessionList);
    QCOMPARE(savesTarget(false), Target::SavesEmpty);

    // An empty list on a Me page without the empty-list label: no saves step.
    const auto noLabel = [](Target t) { return t != Target::SavesEmpty; };
    // Existence is asked about the target chosen for the current state. With entries the step
    // points at the session list, so the missing label does not matter and step 11 stays.
    QVERIFY(!numbers(fullTour({false, false, false}, noLabel)).contains(11));
    QVERIFY(numbers(fullTour({false, false, true}, noLabel)).contains(11));
}

void TestTourPlan::fullTourLeavesOutMissingTargets()
{
    // A start page without its start button and a Me page that is not built yet.
    const auto exists = [](Target t) {
        return t != Target::StartButton && t != Target::MeProfileCard && t != Target::FollowingViewButton
               && t != Target::ShareStoryMeButton && t != Target::SavesEmpty;
    };
    // Signed in without a story the full plan is 1, 2 and 6 to 14. The missing start button
    // removes 2 and 14, the missing Me page targets remove 9 to 12, and 1, 6, 7, 8 and 13 are
    // left.
    QCOMPARE(numbers(fullTour({true, false, false}, exists)), (QList<int>{1, 6, 7, 8, 13}));
    // With no targets at all the plan is empty; there is no fallback step.
    QVERIFY(fullTour({false, false, false}, [](Target) { return false; }).isEmpty());
}

void TestTourPlan::fullTourPages()
{
    // Each step brings up the page its target lives on.
    const QMap<Target, Page> pageOf = {
        {Target::NameInput, Page::Start},        {Target::StartButton, Page::Start},
        {Target::InputEdit, Page::Game},         {Target::SendButton, Page::Game},
        {Target::StateView, Page::Game},         {Target::NewPostButton, Page::Community},
        {Target::CommunitySearch, Page::Community}, {Target::MessagesContent, Page::Messages},
        {Target::MeProfileCard, Page::Me},       {Target::FollowingViewButton, Page::Me},
        {Target::SessionList, Page::Me},         {Target::SavesEmpty, Page::Me},
        {Target::ShareStoryMeButton, Page::Me},  {Target::MeNavStory, Page::Me},
    };
    for (bool listed : {true, false}) {
        // One plan with a story and one without are needed to reach all fourteen steps, since 3 to
        // 5 and 14 exclude each other. Both values of listed are needed for the two targets of
        // step 11.
        for (const StepPlan &step : fullTour({true, true, listed}, everything) + fullTour({true, false, listed}, everything)) {
            // A target that is not in the map reads as Page::None, so a new step that opens a page
            // fails here until its target is added.
            QVERIFY2(pageOf.value(step.target, Page::None) == step.page, qPrintable(step.title));
            QVERIFY(!step.body.isEmpty());
        }
    }
}

// These numbers belong to the story page's own tour and are separate from the full tour's. Step 3
// needs the state view, 4 the new-story button and 5 the home button.
void TestTourPlan::gameTour_data()
{
    QTest::addColumn<bool>("newStoryVisible");
    QTest::addColumn<QString>("missing");  // a target the game page did not build
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("all five") << true << QString() << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("new-story button hidden") << false << QString() << QList<int>{1, 2, 3, 5};
    QTest::newRow("no state view") << true << QStringLiteral("state") << QList<int>{1, 2, 4, 5};
    QTest::newRow("no home button, new-story hidden") << false << QStringLiteral("home") << QList<int>{1, 2, 3};
}

void TestTourPlan::gameTour()
{
    QFETCH(bool, newStoryVisible);
    QFETCH(QString, missing);
    QFETCH(QList<int>, steps);
    // An empty name means nothing is missing, so the callback then accepts every target.
    const auto exists = [&missing](Target t) {
        if (missing == QLatin1String("state"))
            return t != Target::StateView;
        if (missing == QLatin1String("home"))
            return t != Target::HomeButton;
        return true;
    };
    // The qualified name is required: inside this class a plain gameTour would find the test slot
    // of the same name.
    const QList<StepPlan> plan = tourplan::gameTour(exists, newStoryVisible);
    QCOMPARE(numbers(plan), steps);
    // The tour runs on the page that is already open, so none of its steps asks for a page change.
    for (const StepPlan &step : plan)
        QCOMPARE(step.page, Page::None);
}

LOOMERY_TEST_MAIN(TestTourPlan)
#include "tst_tourplan.moc"
