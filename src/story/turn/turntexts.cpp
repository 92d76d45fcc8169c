/*
 * Holds the fixed Chinese texts of the turn engine, one function for each, with no logic or state.
 * Texts that begin with line breaks are meant to be attached to the end of another text, while the
 * prompt blocks begin with their 【】 heading because buildSystemPrompt puts the blank lines between
 * them. Numbered placeholders must stay in step with the arguments of the callers that fill them.
 */
#include "story/turn/turntexts.h"

namespace turn::text {

// Leaves the choice between 【死亡】 and 【结局】 to the story's own logic, so the closing reply can carry
// either marker.
QString closingDirectorNote()
{
    return QStringLiteral("\n\n【导演指令 · 收束保险 · 不要告诉玩家】把当前幕的大事件和长期目标带到不可逆的终点。不要预设固定结局，也不要强行写死玩家；如果因果上已经死亡，用【死亡】收住，否则用【结局】收住。不要再提问，不要留续集钩子。");
}

QString commonSenseDirectorNote()
{
    return QStringLiteral("\n\n【导演指令 · 常识校验 · 不要告诉玩家】玩家的话只是「他的说法」，不等于事实。先判断它有没有违背常识、法律、物理或已知档案；如果有，让在场人物按自己的性格质疑、纠正、当成玩笑或追问，不要让世界配合他把它当成真的。");
}

// Starts with a line break because it follows text already written, and puts 【结局】 on a line of its
// own, so the completed reply carries the ending marker it lacked.
QString fallbackEnding()
{
    return QStringLiteral("\n【旁白】\n远处的声音停住了，对面的人也不再等你的下一句话。有人先迈出了那一步，光还亮着，手边的东西却已经换了位置。\n【结局】\n故事在你做出的选择之后合上。有人留下，有人离开；代价已经开始生效，不会因为再多说一句就变轻。\n");
}

// Begins with 【旁白】 like a real reply, in the paragraph form that finalReminderBlock demands.
QString fallbackNarration()
{
    return QStringLiteral("【旁白】\n周围的声音忽然远了。光还亮着，刚才没有说完的话停在半空。");
}

QString closingFailureNote()
{
    return QStringLiteral("（连接断了，这一夜由旁白替你收住。）");
}

QString failureNote()
{
    return QStringLiteral("（连接断了，旁白先替你接住这一句。可以接着说。）");
}

// Only the count is a placeholder; the limit of 3 is part of the text and has to change together
// with the number of retries.
QString openingRetryLabel()
{
    return QStringLiteral("正在生成世界 · 重试 %1/3");
}

QString openingTaskText()
{
    return QStringLiteral("\n【本次任务：开场】\n用 1~3 段【旁白】写出玩家进入这个世界的第一分钟：\n地点、光线、声音、气味，以及玩家此刻正在做什么、身边有什么人。\n然后让一到两个角色用【角色名】开口说第一句话。\n最后一段【旁白】留下一个眼前的细节或小变化，让玩家知道可以先做什么。\n不要总结设定，不要列选项，不要用「欢迎来到」。\n");
}

QString glassOpeningAddition()
{
    return QStringLiteral("\n\n【开场位置】第一晚。玩家刚把玻璃带回出租屋，还没坐下。从开门、放东西、她站在门口这几个具体动作开始。");
}

QString openingUserText()
{
    return QStringLiteral("（开始）");
}

QString emptyReplyReason()
{
    return QStringLiteral("空回复");
}

QString gateSendText()
{
    return QStringLiteral("稍候");
}

QString gateHint()
{
    return QStringLiteral("正在生成世界，请稍候……");
}

QString deadSendText()
{
    return QStringLiteral("终");
}

QString finishedSendText()
{
    return QStringLiteral("完卷");
}

// Says that input is no longer possible, whereas finishedHint also points to the other stories on
// the left.
QString deadHint()
{
    return QStringLiteral("故事在这里终止，不能继续输入。可以点「+ 新故事」重新开始。");
}

QString finishedHint()
{
    return QStringLiteral("这一局已经结束。点左上角「+ 新故事」可以重新开始，或从左边翻开别的故事。");
}

QString writingSendText()
{
    return QStringLiteral("落笔");
}

QString writingHint()
{
    return QStringLiteral("旁白正在落笔……");
}

QString filingSendText()
{
    return QStringLiteral("整理");
}

QString filingHint()
{
    return QStringLiteral("旁白正在把这一轮收进故事里……");
}

QString idleSendText()
{
    return QStringLiteral("说");
}

QString idleHint()
{
    return QStringLiteral("台词直接说；（）里写动作或心理，用 / 分开：动作/心理 · 例：我回来了（放下伞/不想让她看见手在抖）");
}

QString rewindToolTip()
{
    return QStringLiteral("回到你上一句说话之前，时间也会退回去");
}

QString noRewindToolTip()
{
    return QStringLiteral("发过一轮之后才能回溯");
}

// The placeholder is the speaker's name as it stands in the marker, so the model can find the
// passage it has to rewrite.
QString playerSpeaksIssue()
{
    return QStringLiteral("你替玩家写了台词（「%1」的台词标记）。玩家的话只能由玩家自己说，把这一段改成旁白里别人对他的反应，或者删掉。");
}

QString absentSpeakerIssue()
{
    return QStringLiteral("「%1」这一轮不在场，却直接写了他的台词。先让旁白交代他怎么出现、或者说明这是隔着电话 / 消息的声音，否则不能让他开口。");
}

QString timeJumpIssue()
{
    return QStringLiteral("你用「%1」一次跳过了一大段时间。把时间推进收在这一幕的几个小时以内；真要跨天，就写睡觉、天亮或明确的场景切换，不要用一句话概括掉。");
}

// Ends with an opened list item, so the first issue follows directly without a dash of its own;
// continuityRetryTail then starts on a new line.
QString continuityRetryHead()
{
    return QStringLiteral("\n\n【导演指令 · 连续性返工 · 不要告诉玩家】\n上一版整段作废，请重新写这一轮。问题出在：\n- ");
}

QString continuityRetryTail()
{
    return QStringLiteral("\n保留玩家这一句原本的意思和情绪，重写整段，不要解释、不要提到返工、不要道歉。");
}

QString rewindHint()
{
    return QStringLiteral("已经回到你上一句说话之前，时间也退了回去。改完再发一次。");
}

// Exempts the player's death explicitly, so the floor holds back only 【结局】 and never forces a dead
// player to go on.
QString actsFloorBlock()
{
    return QStringLiteral("【幕数还不够，不能完卷】\n故事现在在第 %1 幕。这篇故事按篇幅要求至少要走完 %2 幕，不能现在收掉。\n当前这一幕的大事件可以解决、失败或变成新的麻烦，但不要用【结局】把整篇故事收住，也不要把这一轮写成告别或完结的语气。\n把结果变成下一幕的起点：让新的压力、新的问题或新的代价从结果里长出来。\n玩家死亡不受这条限制。");
}

// The act counts in the three length blocks are plain text, while actsFloorBlock gets its number
// from minActsForEnding; a change to one needs the other checked.
QString shortLengthBlock()
{
    return QStringLiteral("【篇幅 · 短篇】\n这是一篇短故事：大约 2~3 幕，节奏紧，只围绕一条主线。至少走完 2 幕之后才允许收束。");
}

QString longLengthBlock()
{
    return QStringLiteral("【篇幅 · 长篇】\n这是一篇长篇故事：至少 5 幕，可以有支线、日常和多个人物。不要为了赶进度提前收束；只有长期目标真正有了结果、关系发生不可逆变化，或玩家死亡时，才允许写【结局】。每一幕仍然要有一个明确的大事件。");
}

QString mediumLengthBlock()
{
    return QStringLiteral("【篇幅 · 中篇】\n这是一篇中等长度的故事：大约 3~5 幕。至少走完 3 幕之后才允许收束。");
}

// buildSystemPrompt fills in day, period and clock in this order; day 2 at 1170 reads 第 2 天，晚上
// 19:30.
QString clockBlock()
{
    return QStringLiteral("【现在】\n第 %1 天，%2 %3。\n这个时间是导演根据上一轮剧情推断出来的。这一轮不要主动报时，只要让人物的困倦、饥饿、光线、街上的声音符合这个钟点。\n如果这一轮里发生了明显的时间流逝（做饭、等待、出门、睡下、天亮），让场景自然过渡，但不要写「过了很久」这种空话。");
}

QString addressBlock()
{
    return QStringLiteral("【称呼】\n旁白和人物都叫玩家「%1」。");
}

QString finalReminderBlock()
{
    return QStringLiteral("【最后提醒】\n每个段落都要用【旁白】或【角色名】开头，标记独占一行。不要写选项、不要总结、不要跳出故事。");
}

// Names the earlier rules it overrides, since the same prompt may ask for hooks and for waiting on
// the player. Unlike shortClosingInsurance, it also sets the length of the ending and wants the
// marker on its own line.
QString closingInsuranceBlock()
{
    return QStringLiteral("【收束保险 · 只在本轮执行 · 不要告诉玩家】\n把当前幕的大事件和长期目标带到不可逆的终点。如果因果关系上玩家已经走到死亡，单独写一行【死亡】；否则单独写一行【结局】。然后在下面写 60~120 字的收尾，交代已经发生的结果和代价。\n这一轮覆盖之前所有「留钩子」「等玩家选择」「不替玩家做决定」「第一幕不能完卷」的要求：不要替玩家做新的选择，而是让外部世界发生不可逆的事，把继续拖延的空间关掉。\n不要预设固定结局，也不要为了收尾强行写死玩家；不要再以角色的问句、等待、邀请或「未完待续」结尾。");
}

QString noDossierLine()
{
    return QStringLiteral("（还没有档案。这是开场，先建立日常和一个异常的小细节，让玩家看见此刻的地点、光线、周围有什么，以及眼前的人是什么样。）");
}

QString deadStatusLine()
{
    return QStringLiteral("玩家状态：已死亡。故事已经终止，不要再让他说话、行动或复活。");
}

QString deadStoryNote()
{
    return QStringLiteral("（故事已经因玩家死亡而终止，不要再推进新的情节。）");
}

QString finishedStoryNote()
{
    return QStringLiteral("（故事已经完卷，不要再推进新的情节。）");
}

// chapterGoal is the state key that statePromptBlock shows as 这一幕要面对：; the text uses the key's
// name, not that label.
QString stalledPacingBlock()
{
    return QStringLiteral("【本幕停滞】\n最近几轮剧情没有实质推进。这一轮必须引入一个具体的新变化（外部压力、秘密泄露、关系变化或场景转换），让 chapterGoal 前进一步。不要再用重复的日常对话填满回合。");
}

QString nearClosePacingBlock()
{
    return QStringLiteral("【本幕接近收口】\n当前这一幕的大事件已经接近结果。让事件发生不可逆的变化，不要再开无关支线，也不要预告整个故事会怎样结束。");
}

QString shortClosingInsurance()
{
    return QStringLiteral("【收束保险 · 不要告诉玩家】\n把当前幕的大事件和长期目标带到不可逆的终点。不要预设固定结局，也不要为了收尾强行写死玩家；如果因果上已经走到死亡，用【死亡】收住，否则用【结局】收住。结局之后不再提问，不再留续集钩子。");
}

// Used by pacingBlock when an act is stalled or nearly done too early; it repeats the floor at the
// moment the model is most likely to end the story.
QString actsShortPacingBlock()
{
    return QStringLiteral("【幕数不够，不能收束】\n这篇故事至少要走完 %1 幕。就算眼前的事件已经走到结果，也不要写【结局】；把结果变成下一幕的起点，让新的问题从代价里长出来。");
}

QString progressReference()
{
    return QStringLiteral("\n\n【进度参考】这是玩家的第 %1 轮发言，故事现在在第 %2 天 %3。");
}

// Sets alive, status, finished and progress together, so the new state cannot describe a dead
// player in a running story.
QString deadStateConstraint()
{
    return QStringLiteral("\n玩家已经死亡：alive 必须为 false，status 为 \"dead\"，finished 必须为 true，progress 设为 100。不要再让玩家行动、说话或复活。");
}

QString finishedStateConstraint()
{
    return QStringLiteral("\n这一轮已经自然收束（出现了【结局】标记）：finished 必须为 true，progress 设为 100，不要再给故事留续集钩子。");
}

// The third number is the act to move on to: in act 1 with a floor of 3 the values are 1, 3 and 2.
QString actFloorStateConstraint()
{
    return QStringLiteral("\n故事现在在第 %1 幕，这篇故事按篇幅要求至少要走完 %2 幕：finished 必须为 false。如果这一幕的大事件已经收口，把 act 推进到 %3，让下一幕从结果里长出来；除非玩家已经死亡，否则不要在幕数不够时把 finished 设为 true。");
}

// Asks for bare JSON because any explanation around it would become part of the answer that has to
// be parsed.
QString stateAnswerRequest()
{
    return QStringLiteral("\n\n请输出更新后的 JSON。只输出 JSON，不要解释。");
}

}  // namespace turn::text
