/*
 * Builds the two tours by filtering fixed tables from top to bottom. A row stays if its condition
 * holds and the caller's callback finds its target, so the result keeps the table order and may be
 * empty. Nothing here touches a widget: the facts about the game come in through the arguments.
 */
#include "tutorial/tourplan.h"

namespace tourplan {

namespace {

// The condition on a row of the full tour. NoStory is the exact opposite of StoryOpen, so one of
// those two groups is always ruled out.
enum class When { Always, StoryOpen, SignedIn, NoStory };

// Keeps the condition beside the step, so that it can be left behind when the step is passed on.
struct FullRow
{
    When when;
    StepPlan step;
};

bool holds(When when, const FullTourState &state)
{
    switch (when) {
    case When::Always: return true;
    case When::StoryOpen: return state.storyOpen;
    case When::SignedIn: return state.signedIn;
    case When::NoStory: return !state.storyOpen;
    }
    return false;
}

}  // namespace

// The rows need no page switch, because showTutorial() starts this tour only while the game page
// is current.
QList<StepPlan> gameTour(const TargetExists &exists, bool newStoryButtonVisible)
{
    const QList<StepPlan> rows = {
        {1, Target::InputEdit, QStringLiteral("在这里说话"),
         QStringLiteral("台词直接写。动作或心理写在（）里，用 / 分开：动作/心理。"), Page::None},
        {2, Target::SendButton, QStringLiteral("发送"), QStringLiteral("回车，或点这个按钮。"), Page::None},
        {3, Target::StateView, QStringLiteral("此刻"),
         QStringLiteral("场景、人物、目标、好感和「今天的小事」，会随故事一起变；好感高了，人物的回应会更亲近。"),
         Page::None},
        {4, Target::NewStoryButton, QStringLiteral("新故事"),
         QStringLiteral("想换一个世界，点这里回开场页重新写；旧存档不会丢，在「我」页能读回来。"), Page::None},
        {5, Target::HomeButton, QStringLiteral("回主页"),
         QStringLiteral("开错世界，回主页换一个；想读别的存档，去「我」那页。"), Page::None},
    };
    QList<StepPlan> steps;
    for (const StepPlan &row : rows) {
        // Existing is not enough for this button: it may be built yet hidden, and the step would
        // then have nothing to light up.
        if (row.target == Target::NewStoryButton && !newStoryButtonVisible)
            continue;
        if (exists(row.target))
            steps.append(row);
    }
    return steps;
}

// With all targets present, a signed-out player without a story gets rows 1, 2 and 9 to 14, eight
// steps; a signed-in one with a story gets rows 1 to 13.
QList<StepPlan> fullTour(const FullTourState &state, const TargetExists &exists)
{
    // Rows for one page sit together, so the tour does not jump back and forth; row 14 alone
    // returns to an earlier page. Row 11 takes its target from savesListed, pointing at the list
    // when it has rows and at SavesEmpty otherwise.
    const QList<FullRow> rows = {
        {When::Always,
         {1, Target::NameInput, QStringLiteral("你的名字"), QStringLiteral("故事里会这样称呼你。"), Page::Start}},
        {When::Always,
         {2, Target::StartButton, QStringLiteral("开始一个故事"),
          QStringLiteral("写好名字和篇幅，点这里进故事；想换开局就点左边的随机。"), Page::Start}},
        {When::StoryOpen,
         {3, Target::InputEdit, QStringLiteral("在对话里行动"),
          QStringLiteral("台词直接写；动作、心理写在（）里，写完按回车发送。"), Page::Game}},
        {When::StoryOpen,
         {4, Target::SendButton, QStringLiteral("发送"),
          QStringLiteral("点「说」或者直接按回车，故事会接着往下写。"), Page::Game}},
        {When::StoryOpen,
         {5, Target::StateView, QStringLiteral("人物档案"),
          QStringLiteral("出场人物、地点和当前状态都记在这里，会随剧情更新。"), Page::Game}},
        {When::SignedIn,
         {6, Target::NewPostButton, QStringLiteral("发帖子"),
          QStringLiteral("写感想、贴设定、配图，都能发到社区；发布后先审核。"), Page::Community}},
        {When::SignedIn,
         {7, Target::CommunitySearch, QStringLiteral("搜索"),
          QStringLiteral("小说、帖子和用户都能搜；点作者头像还能进他的主页。"), Page::Community}},
        {When::SignedIn,
         {8, Target::MessagesContent, QStringLiteral("消息"),
          QStringLiteral("好友私聊、最近会话和审核通知都在这里；顶部还能搜索昵称添加好友。"), Page::Messages}},
        {When::Always,
         {9, Target::MeProfileCard, QStringLiteral("你的主页"),
          QStringLiteral("头像、背景、等级、关注和粉丝都在这里，点「查看」能看名单。"), Page::Me}},
        {When::Always,
         {10, Target::FollowingViewButton, QStringLiteral("关注 / 粉丝 / 收藏"),
          QStringLiteral("三格数据挨在一起：关注和粉丝能看名单，收藏能回看你收藏过的作品。"), Page::Me}},
        {When::Always,
         {11, state.savesListed ? Target::SessionList : Target::SavesEmpty, QStringLiteral("所有存档"),
          QStringLiteral("写完的故事都留在这台电脑；双击继续，右键可以查看信息或删除。"), Page::Me}},
        {When::Always,
         {12, Target::ShareStoryMeButton, QStringLiteral("分享到社区"),
          QStringLiteral("把存档整理成小说全文发出去，先审核，通过后别人才看得到。"), Page::Me}},
        {When::Always,
         {13, Target::MeNavStory, QStringLiteral("随时回到开始"), QStringLiteral("点这里回到开场页，开始新的故事。"),
          Page::Me}},
        {When::NoStory,
         {14, Target::StartButton, QStringLiteral("准备好了"),
          QStringLiteral("点「开始一个故事」，进入你的第一段故事；进去后会继续介绍对话界面。"), Page::Start}},
    };
    QList<StepPlan> steps;
    for (const FullRow &row : rows) {
        // The state is asked first, so exists() is not called for rows it rules out. Kept rows
        // hold on to their numbers, which may therefore run from 2 straight to 9.
        if (holds(row.when, state) && exists(row.step.target))
            steps.append(row.step);
    }
    return steps;
}

}  // namespace tourplan
