// Cost of the two pieces of a story turn that grow with the story: assembling
// the narrator's system prompt and merging a state answer into the story
// state, for a story with 12 dossiers and 40 world terms.

#include "story/turn/stateapply.h"
#include "story/turn/staterequest.h"
#include "story/turn/systemprompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>

#include <cstdio>

namespace {

// Times three operations on one fixed story state and prints the mean microseconds of each:
// building the prompt, merging an answer, and writing the state as compact JSON. bigState()
// supplies the state, answerText() turns a changed copy of it into the answer, and
// microsecondsPerCall() runs each operation in a loop. The inputs are prepared before the loops
// and never changed inside them, so every iteration does the same work.
QJsonObject bigState()
{
    QJsonArray dossiers;
    for (int i = 0; i < 12; ++i) {
        dossiers.append(QJsonObject{
            {"name", QStringLiteral("人物%1").arg(i)}, {"role", "邻居"}, {"gender", "女"}, {"age", "二十多岁"},
            {"appearance", QString(80, u'貌')}, {"personality", QString(40, u'性')}, {"voice", QString(20, u'声')},
            {"background", QString(80, u'背')}, {"impression", QString(40, u'想')}, {"profile", QString(30, u'知')},
            {"relation", "戒备"}, {"affinity", 40 + i}});
    }
    QJsonArray terms;
    for (int i = 0; i < 40; ++i)
        terms.append(QJsonObject{{"term", QStringLiteral("地名%1").arg(i)}, {"desc", QString(60, u'述')}});
    QJsonArray characters;
    // These names repeat those of the first three dossiers, so the characters present also have a
    // dossier.
    for (int i = 0; i < 3; ++i)
        characters.append(QJsonObject{{"name", QStringLiteral("人物%1").arg(i)}, {"detail", QString(20, u'动')}});
    return QJsonObject{
        {"scene", "出租屋 · 雨声"}, {"mood", "试探"}, {"time", "21:30"}, {"day", 3}, {"characters", characters},
        {"dossiers", dossiers}, {"worldTerms", terms}, {"act", 2}, {"chapter", "第二幕 · 房租"},
        {"chapterGoal", "凑齐房租"}, {"recap", QString(90, u'事')}, {"main", "留住她"}, {"side", "找钥匙"},
        {"stakes", "被赶出去"}, {"progress", 40}, {"alive", true}, {"status", "active"}, {"finished", false},
        {"events", QJsonArray{"房东来了", "她藏了钱"}}, {"hints", QJsonArray{"问她", "出门"}},
        {"dailyTask", "擦窗台"}, {"dailyTaskDone", false}, {"affinity", 45},
        {"player", QJsonObject{{"name", "林深"}, {"gender", "男"}}}, {"length", "medium"}};
}

// A typical answer: everything again, with a few changes, as text.
QString answerText(QJsonObject state)
{
    // The state came in by value, so these edits leave the caller's copy alone, which main() still
    // uses as the previous state.
    state.insert("progress", 55);
    state.insert("time", "21:50");
    // toArray() and toObject() give separate values, so the edit must be written back twice: the
    // object into the array, then the array into the state. Leaving out either step would lose the
    // new impression.
    QJsonArray dossiers = state.value("dossiers").toArray();
    QJsonObject first = dossiers.at(0).toObject();
    first.insert("impression", "她比我想的更能扛");
    dossiers[0] = first;
    state.insert("dossiers", dossiers);
    // The code fence is part of the text, so the timed merge has to cope with it too.
    return QStringLiteral("```json\n") + compactJson(state) + QStringLiteral("\n```");
}

template<typename F>
double microsecondsPerCall(int iterations, F &&call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        call();
    // Nanoseconds to microseconds, then the mean: 5,000,000 ns over 2000 calls is 2.5 us. The
    // first call counts as well, and iterations must not be zero.
    return double(timer.nsecsElapsed()) / 1000.0 / iterations;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QJsonObject state = bigState();

    StorySetup setup;
    setup.playerName = QStringLiteral("林深");
    setup.gender = QStringLiteral("男");
    setup.persona = QStringLiteral("夜班出租车司机");
    setup.world = QStringLiteral("总在下雨的海港城");
    setup.goal = QStringLiteral("找到失踪的妹妹");
    setup.preset = QStringLiteral("custom");
    setup.storyLength = QStringLiteral("medium");
    StoryProgress progress;
    progress.act = 2;
    progress.stalledTurns = 2;
    progress.day = 3;
    progress.clock = 1290;
    progress.playerLines = 40;

    const int iterations = 2000;
    // Lives outside the lambda so that the length from the last call can be printed.
    qsizetype promptLength = 0;
    const double promptUs = microsecondsPerCall(iterations, [&] {
        promptLength = turn::buildSystemPrompt(setup, setup.playerName, progress, state, QString()).size();
    });

    // Built once before timing, so the cost of writing the answer stays out of the merge figure.
    const QString answer = answerText(state);
    turn::StateApplyContext context;
    // Each merge starts from this same state, not from the result of the merge before it.
    context.previous = state;
    context.act = 2;
    context.storyLength = setup.storyLength;
    context.setupGender = setup.gender;
    int mergedDossiers = 0;
    const double mergeUs = microsecondsPerCall(iterations, [&] {
        // Reading the dossiers out of the result is timed as well; the count is printed so that a
        // merge that loses some shows up.
        mergedDossiers = int(turn::applyStateText(answer, context).state.value("dossiers").toArray().size());
    });

    const double storeUs = microsecondsPerCall(iterations, [&] { (void)compactJson(state).size(); });

    std::printf("story with 12 dossiers, 40 world terms, %d iterations\n", iterations);
    std::printf("system prompt assembly: %8.1f us per prompt (%lld UTF-16 units)\n", promptUs,
                static_cast<long long>(promptLength));
    // The answer is measured in UTF-8 bytes, the prompt above in UTF-16 units, so the two sizes
    // don't compare directly: one of the Chinese characters here is one unit but three bytes.
    std::printf("state answer merge:     %8.1f us per answer (%d dossiers kept, answer %lld bytes)\n", mergeUs,
                mergedDossiers, static_cast<long long>(answer.toUtf8().size()));
    std::printf("state to compact JSON:  %8.1f us per state\n", storeUs);
    return 0;
}
