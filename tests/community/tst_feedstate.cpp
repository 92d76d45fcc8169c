// How the feed's controls move between its modes, which tabs show checked,
// the summary and empty texts, and the search box's recent searches and
// merged suggestions.

#include "community/feedstate.h"
#include "community/searchsuggestions.h"
#include "support/testenv.h"

#include <QJsonArray>

namespace {

// The moves a row of modes() can replay, in order, on one FeedState. A row has a single text
// column that feeds its Search steps, so BlankSearch brings its own blank text and a row can hold
// a real search and a blank one together.
enum Step { TabRecommended, TabNewest, TabFavorites, Search, BlankSearch, Leave, MeFavorites };

// Turns one Step into the call or field writes it stands for. Only Search reads the text. There is
// no default branch, so a Step added without a case here would silently do nothing.
void apply(FeedState &state, Step step, const QString &text)
{
    switch (step) {
    case TabRecommended:
        state.selectTab(FeedTab::Recommended);
        break;
    case TabNewest:
        state.selectTab(FeedTab::Newest);
        break;
    case TabFavorites:
        state.selectTab(FeedTab::Favorites);
        break;
    case Search:
        state.submitSearch(text);
        break;
    case BlankSearch:
        // Spaces instead of an empty string: the rows using this pass only if submitSearch()
        // treats pure whitespace as no search at all.
        state.submitSearch(QStringLiteral("   "));
        break;
    case Leave:
        state.leaveSearch();
        break;
    // The Me page's favourites entry sets the flags without touching the search.
    case MeFavorites:
        // Written straight to the fields, so a running search stays active. That is how a row gets
        // the favourites flag and a search at the same time.
        state.sortNewest = false;
        state.favorites = true;
        break;
    }
}

}  // namespace

// QTest keeps column values through the meta-type system, which has to know the list type. The
// macro must stand at global scope, so it follows the closed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestFeedState : public QObject
{
    Q_OBJECT

private slots:
    void modes_data();
    void modes();
    void tabChecks_data();
    void tabChecks();
    void summaryAndEmptyTexts_data();
    void summaryAndEmptyTexts();
    void recentSearches_data();
    void recentSearches();
    void recentMatches_data();
    void recentMatches();
    void mergedSuggestions_data();
    void mergedSuggestions();
};

void TestFeedState::modes_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sortNewest");
    QTest::addColumn<QString>("searchText");
    // The mode travels as an int, and modes() casts state.mode() the same way, so both sides of
    // its QCOMPARE have one type.
    const int posts = int(FeedMode::Posts), favs = int(FeedMode::Favorites), search = int(FeedMode::Search);
    QTest::newRow("start is recommended") << QList<Step>{} << "" << posts << false << "";
    QTest::newRow("newest") << QList<Step>{TabNewest} << "" << posts << true << "";
    // Starts from newest, so the row also shows that choosing the favourites tab clears
    // sortNewest.
    QTest::newRow("favourites") << QList<Step>{TabNewest, TabFavorites} << "" << favs << false << "";
    QTest::newRow("back to recommended") << QList<Step>{TabFavorites, TabRecommended} << "" << posts << false << "";
    QTest::newRow("search is trimmed") << QList<Step>{Search} << "  雨夜 " << search << false << "雨夜";
    QTest::newRow("search resets the filter") << QList<Step>{TabNewest, Search} << "雨夜" << search << false << "雨夜";
    // Newest was chosen before the search, yet leaving does not bring it back: sortNewest stays
    // false and the text is empty again.
    QTest::newRow("leaving a search returns to recommended")
        << QList<Step>{TabNewest, Search, Leave} << "雨夜" << posts << false << "";
    QTest::newRow("a tab leaves the search") << QList<Step>{Search, TabNewest} << "雨夜" << posts << true << "";
    QTest::newRow("blank search keeps newest") << QList<Step>{TabNewest, BlankSearch} << "" << posts << true << "";
    // MeFavorites sets the flag while the search is active. When BlankSearch then ends the search,
    // the flag decides the mode, so the result is Favorites with an empty text.
    QTest::newRow("blank search leaves search mode, keeps favourites")
        << QList<Step>{TabFavorites, Search, MeFavorites, BlankSearch} << "雨夜" << favs << false << "";
    // Precedence: an active search wins over the favourites flag.
    QTest::newRow("search wins over favourites")
        << QList<Step>{Search, MeFavorites} << "雨夜" << search << false << "雨夜";
}

void TestFeedState::modes()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(bool, sortNewest);
    QFETCH(QString, searchText);
    FeedState state;
    for (Step step : steps)
        apply(state, step, text);
    QCOMPARE(int(state.mode()), mode);
    QCOMPARE(state.sortNewest, sortNewest);
    QCOMPARE(state.searchText, searchText);
    // searchActive has no column of its own. It must be on exactly in the rows that expect the
    // Search mode.
    QCOMPARE(state.searchActive, mode == int(FeedMode::Search));
}

// Each row sets exactly one of the four flags. In a search the first three are off and only the
// fourth is on.
void TestFeedState::tabChecks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sortNewest");
    QTest::addColumn<FeedTabChecks>("checks");
    QTest::newRow("recommended") << int(FeedMode::Posts) << false << FeedTabChecks{true, false, false, false};
    QTest::newRow("newest") << int(FeedMode::Posts) << true << FeedTabChecks{false, true, false, false};
    QTest::newRow("favourites") << int(FeedMode::Favorites) << false << FeedTabChecks{false, false, true, false};
    // sortNewest is true here, so the row fails if the newest flag still shows through during a
    // search.
    QTest::newRow("search checks none") << int(FeedMode::Search) << true << FeedTabChecks{false, false, false, true};
}

void TestFeedState::tabChecks()
{
    QFETCH(int, mode);
    QFETCH(bool, sortNewest);
    QFETCH(FeedTabChecks, checks);
    // The four flags are compared as a whole, so a failure does not tell which of them differs.
    QVERIFY(feedTabChecks(FeedMode(mode), sortNewest) == checks);
}

// The text functions are called while the table is built, so each row already holds the finished
// text and the test itself only compares two strings.
void TestFeedState::summaryAndEmptyTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QJsonObject counts{{"total", 42}, {"followingCount", 3}};
    // The list size passed is 20, but the text says 42: the posts summary takes its number from
    // the counts object, not from the posts loaded so far.
    QTest::newRow("posts summary") << feedSummaryText(FeedMode::Posts, counts, 20, 0, "") << "42 篇作品 · 关注 3 人";
    // Missing counts read as 0; the list size of 2 does not step in for them.
    QTest::newRow("posts summary without counts")
        << feedSummaryText(FeedMode::Posts, {}, 2, 0, "") << "0 篇作品 · 关注 0 人";
    QTest::newRow("favourites summary counts the list")
        << feedSummaryText(FeedMode::Favorites, counts, 4, 0, "") << "收藏 · 4 篇";
    QTest::newRow("search summary") << feedSummaryText(FeedMode::Search, {}, 0, 0, "雨夜")
                                    << "搜索「雨夜」· 0 篇内容 · 0 位用户";
    // With chained QString::arg() calls, a "%1" inside the searched text could be filled in by a
    // later call. The text has to come out unchanged.
    QTest::newRow("search summary keeps placeholders of the text")
        << feedSummaryText(FeedMode::Search, {}, 1, 2, "%1%2") << "搜索「%1%2」· 1 篇内容 · 2 位用户";
    QTest::newRow("search found nothing")
        << feedEmptyText(FeedMode::Search, 0, "雨夜") << "没有找到和「雨夜」相关的小说、帖子或用户。";
    // Only the user count differs from the row before, 2 instead of 0, and that alone selects the
    // other text.
    QTest::newRow("search found only users")
        << feedEmptyText(FeedMode::Search, 2, "雨夜") << "没有找到相关的作品，相关用户在上面。";
    QTest::newRow("no favourites") << feedEmptyText(FeedMode::Favorites, 0, "")
                                   << "还没有收藏。看到喜欢的作品，点卡片上的「收藏」。";
    QTest::newRow("no posts") << feedEmptyText(FeedMode::Posts, 0, "")
                              << "社区还没有内容。发第一条帖子，或者分享一段自己的故事。";
    QTest::newRow("unavailable") << feedUnavailableText(feedSignedOutReason())
                                 << "登录后才能查看社区。\n\n可以稍后点上面的筛选重新加载。";
}

void TestFeedState::summaryAndEmptyTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestFeedState::recentSearches_data()
{
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<QStringList>("recent");
    QTest::newRow("newest first") << QStringList{"a", "b", "c"} << QStringList{"c", "b", "a"};
    // Traced: [a], then [b, a], then the old "a" leaves and returns in front, giving [a, b].
    QTest::newRow("a repeat moves to the front once") << QStringList{"a", "b", "a"} << QStringList{"a", "b"};
    QTest::newRow("the same text twice") << QStringList{"雨夜", "雨夜"} << QStringList{"雨夜"};
    // Repeats are found by exact case here, while recentMatches() ignores case.
    QTest::newRow("copies differ by case") << QStringList{"Rain", "rain"} << QStringList{"rain", "Rain"};
    QTest::newRow("a ninth drops the oldest") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}
                                              << QStringList{"9", "8", "7", "6", "5", "4", "3", "2"};
    // The list is full with "1" at its end. Moving it to the front adds nothing, so "2" is not
    // pushed out.
    QTest::newRow("a repeat of the oldest keeps eight") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "1"}
                                                        << QStringList{"1", "8", "7", "6", "5", "4", "3", "2"};
}

void TestFeedState::recentSearches()
{
    QFETCH(QStringList, searches);
    QFETCH(QStringList, recent);
    QStringList list;
    // The list is changed in place, so each call works on what the earlier ones left.
    for (const QString &text : searches)
        rememberSearch(list, text);
    QCOMPARE(list, recent);
}

void TestFeedState::recentMatches_data()
{
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QString>("q");
    QTest::addColumn<QStringList>("matches");
    // The matches keep the order of the recent list.
    QTest::newRow("contains anywhere, any case") << QStringList{"Rain Night", "sunny", "rainy day", "旧书店"} << "RAIN"
                                                 << QStringList{"Rain Night", "rainy day"};
    QTest::newRow("none") << QStringList{"a", "b"} << "z" << QStringList{};
    QTest::newRow("Chinese") << QStringList{"雨夜的旧书店", "山城来信"} << "书店" << QStringList{"雨夜的旧书店"};
}

void TestFeedState::recentMatches()
{
    QFETCH(QStringList, recent);
    QFETCH(QString, q);
    QFETCH(QStringList, matches);
    // Inside the class the plain name finds the test slot, which hides the free function; the
    // leading :: reaches the function.
    QCOMPARE(::recentMatches(recent, q), matches);
}

void TestFeedState::mergedSuggestions_data()
{
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QJsonArray>("service");
    QTest::addColumn<QStringList>("merged");
    QTest::newRow("recent first, then the service") << QStringList{"雨夜", "晴天"} << QJsonArray{"雨夜的旧书店", "雨季"}
                                                    << QStringList{"雨夜", "雨夜的旧书店", "雨季"};
    // Entries are trimmed before they are compared, so " 雨季 " is taken as "雨季" and the plain one
    // after it counts as a repeat.
    QTest::newRow("duplicates of recent and of each other go")
        << QStringList{"雨夜"} << QJsonArray{"雨夜", " 雨季 ", "雨季"} << QStringList{"雨夜", "雨季"};
    QTest::newRow("blank and non-text entries are skipped")
        << QStringList{} << QJsonArray{"", "  ", 5, QJsonValue::Null, QJsonObject{}, "雨"} << QStringList{"雨"};
    QStringList twelve;
    QJsonArray many;
    // Offers 雨0 to 雨19 and expects 雨0 to 雨11.
    for (int i = 0; i < 20; ++i) {
        many.append(QStringLiteral("雨%1").arg(i));
        if (i < 12)
            twelve.append(QStringLiteral("雨%1").arg(i));
    }
    QTest::newRow("at most twelve from the service") << QStringList{} << many << twelve;
    QStringList eightRecent, mergedEight;
    for (int i = 0; i < 8; ++i)
        eightRecent.append(QStringLiteral("雨夜%1").arg(i));
    mergedEight = eightRecent;
    for (int i = 0; i < 4; ++i)
        mergedEight.append(QStringLiteral("雨%1").arg(i));
    // The limit of twelve covers the merged list: eight matching recent searches leave four
    // places, filled by 雨0 to 雨3.
    QTest::newRow("eight recent leave room for four") << eightRecent << many << mergedEight;
    QTest::newRow("recent that do not match stay out") << QStringList{"晴天"} << QJsonArray{"雨"} << QStringList{"雨"};
}

void TestFeedState::mergedSuggestions()
{
    QFETCH(QStringList, recent);
    QFETCH(QJsonArray, service);
    QFETCH(QStringList, merged);
    // The typed text is fixed to "雨" for all rows, so whether a recent search belongs in the
    // result depends on its containing that character.
    QCOMPARE(mergeSuggestions(recent, QStringLiteral("雨"), service), merged);
}

// The test class lives in this source file, so the moc output for its Q_OBJECT is included right
// after.
LOOMERY_TEST_MAIN(TestFeedState)
#include "tst_feedstate.moc"
