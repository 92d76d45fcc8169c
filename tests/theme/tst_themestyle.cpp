/*
 * Tests the theme layer from ids and palettes up to the pixels shown on screen. Most tests install
 * a theme's sheet on `qApp`, build small windows whose object names match the sheet's selectors,
 * and compare grabbed pixels or polished palettes with the theme's colour slots. The sheet, the
 * settings, the HOME variable and the message handler are shared by the whole process, so each
 * test installs the theme it needs and some put mist back at the end. `initTestCase()` has to run
 * first, because it moves HOME, and with it the texture folder, below the test's own root. The
 * later tests count style events during a switch and compare a switched page with a fresh one.
 */
#include "support/testenv.h"
#include "theme/thememenu.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

// Collects the Qt messages of one stretch of code.
QStringList g_messages;
// Both variables are global because a Qt message handler is a plain function that gets no pointer
// to an object.
QtMessageHandler g_previousHandler = nullptr;

// Messages are passed on after being stored, so they still reach the handler that was active
// before.
void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Use one instance at a time. A second one would clear the messages of the first and save
// `collectMessage` itself as the previous handler, which would then call itself without end.
class MessageCapture
{
public:
    MessageCapture()
    {
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(collectMessage);
    }
    // Restoring in the destructor also covers a failed QVERIFY, which leaves the test function
    // early.
    ~MessageCapture() { qInstallMessageHandler(g_previousHandler); }

    // Qt starts its warnings about a broken style sheet with these words. Other messages are
    // collected but ignored here.
    QStringList parseFailures() const { return g_messages.filter(QStringLiteral("Could not parse")); }
};

// The order is significant: `catalogueAndPalettes()` compares it with the theme options and reads
// its colour arrays with the same index.
const QStringList kThemes = {QStringLiteral("mist"), QStringLiteral("bookcase"), QStringLiteral("starry"),
                             QStringLiteral("arcane")};

QColor slotColour(const QString &theme, int slot)
{
    return themePalette(theme).color(slot);
}

// The largest difference in any one channel, ignoring alpha. #102030 and #112530 differ by 1, 5
// and 0, so the distance is 5.
int distance(const QColor &a, const QColor &b)
{
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// The smallest distance of any pixel in the area to the colour (for glyphs).
int nearestDistance(const QImage &image, const QRect &area, const QColor &colour)
{
    // 255 is the largest possible distance. It is also the result for an area outside the image,
    // so a check for a small distance fails there instead of passing unseen.
    int best = 255;
    // Clipping keeps `pixelColor` within the image. QRect's `right()` and `bottom()` are the last
    // pixels inside, hence the <= in the loops.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            best = qMin(best, distance(image.pixelColor(x, y), colour));
    }
    return best;
}

// Relative luminance as WCAG defines it: each channel is made linear, then weighted. Black gives 0
// and white gives 1, as the weights add up to 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Runs from 1 for equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05). The order of
// the arguments does not matter.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Blends a possibly translucent colour onto a ground taken as opaque. White with alpha 128 over
// black gives 128 in each channel.
QColor over(const QColor &fg, const QColor &bg)
{
    const double a = fg.alphaF();
    return QColor(qRound(fg.red() * a + bg.red() * (1 - a)), qRound(fg.green() * a + bg.green() * (1 - a)),
                  qRound(fg.blue() * a + bg.blue() * (1 - a)));
}

// The two stops of a "stop:0 #xxxxxx, stop:1 #yyyyyy" gradient slot.
QPair<QColor, QColor> gradientStops(const QString &gradient)
{
    // Accepts only lower-case six-digit colours at stop 0 or 1. Stops at other positions are
    // skipped.
    static const QRegularExpression stop(QStringLiteral("stop:(?:0|1) (#[0-9a-f]{6})"));
    QList<QColor> stops;
    auto it = stop.globalMatch(gradient);
    while (it.hasNext())
        stops.append(QColor::fromString(it.next().captured(1)));
    // `value()` returns an invalid colour when nothing matched, where indexing an empty list would
    // be an error. With a single stop both halves of the pair are that colour.
    return {stops.value(0), stops.value(stops.size() - 1)};
}

// Showing the widget first makes Qt polish it and its children. The result is a null image if the
// window is not exposed in time. RGB32 drops the alpha channel, so the colours read later are
// opaque. Callers use widget coordinates as pixel positions, which needs a device pixel ratio of
// 1.
QImage grabShown(QWidget *widget)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return QImage();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Creates a widget that a `Class#name` selector can reach. The parent owns it, so callers delete
// nothing, and the parent must outlive their use of the pointer.
template <typename W>
W *named(QWidget *parent, const char *name, const QRect &geometry = QRect(10, 10, 260, 36))
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

// Every style hook of the program, one widget of the right class each.
void addEveryNamedWidget(QWidget *page)
{
    // The widget class matters as much as the name, since selectors such as `QWidget#startPage`
    // combine the two. Most widgets share the default geometry and lie on top of each other, so
    // this page is for polishing and whole-image comparison, not for reading single pixels.
    for (const char *name : {"storyCard", "presetCard", "ruleCard", "setupCard", "startContent", "sidePanel",
                             "centerPanel", "statePanel", "tutorialOverlay", "tutorialCard", "mePage", "pageTopBar",
                             "navBar", "statBox", "setupRow", "commentReplyBox", "storyCover", "communityCard",
                             "communityDialogContent", "communityInputRow", "commentRow", "commContentBox", "authPage",
                             "authCard", "authFormPage", "meProfileCard", "meHero", "profileStatBox",
                             "profilePostsHost", "profilePostRow", "loadCard", "startPage", "gamePage",
                             "communityPage"})
        named<QWidget>(page, name);
    for (const char *name :
         {"appTitle", "appSub", "cardCap", "fieldCap", "titleHint", "storyText", "ruleText", "sideTitle", "chatHeader",
          "inputHint", "panelTitle", "panelSub", "tutorialStep", "tutorialTitle", "tutorialBody", "meTitle", "meName",
          "savesHint", "saveInfoText", "meMeta", "levelProgress", "meValue", "meEmpty", "playerAvatar",
          "commentReplyText", "commentReplyHint", "statValue", "statCap", "dossierText", "dossierCap", "playerName",
          "worldTerm", "dialogEyebrow", "dialogTitle", "dialogBody", "dialogTip", "coverEyebrow", "coverTitle",
          "coverTags", "storyBackdrop", "commAvatar", "commAuthor", "commMeta", "commTitle", "commBody", "commTag",
          "commPostImage", "communityDialogTitle", "communityDialogBody", "commError", "commentAuthor", "commentBody",
          "authIcon", "authEyebrow", "authTitle", "authSub", "authError", "authHint", "authNote", "heroAvatar",
          "profileAvatar", "heroName", "heroMeta", "heroLevel", "profileHero", "profileName", "profileMeta",
          "profileStatValue", "profileStatCap", "profilePostTitle", "bgPreview", "loadTitle", "loadSub"})
        named<QLabel>(page, name)->setText(QStringLiteral("示例"));
    for (const char *name :
         {"startButton", "sendButton", "presetButton", "ghostButton", "subtleButton", "newChatButton", "tutorialNext",
          "navTab", "editNameButton", "commentReply", "emojiButton", "statViewButton", "termButton", "sectionToggle",
          "foldButton", "dialogPrimary", "dialogGhost", "commPrimary", "commFilter", "commAction", "dangerAction",
          "commentDelete", "commLike", "commFav", "commSend", "authTab", "authPrimary", "authLink", "heroAction",
          "profileFollowButton", "bgPresetButton"})
        named<QPushButton>(page, name)->setText(QStringLiteral("按钮"));
    named<QListWidget>(page, "sessionList")->addItems({QStringLiteral("一"), QStringLiteral("二")});
    named<QTextBrowser>(page, "chatView")->setPlainText(QStringLiteral("叙述"));
    named<QTextBrowser>(page, "stateView");
    named<QLineEdit>(page, "playerNameInput");
    named<QLineEdit>(page, "commInput");
    named<QLineEdit>(page, "authInput");
    // The same name as a line edit above, on another class, so rules for either class are
    // exercised.
    named<QPlainTextEdit>(page, "commInput");
    named<QFrame>(page, "meDivider");
    named<QCheckBox>(page, "dialogCheck")->setText(QStringLiteral("不再提示"));
    named<QStackedWidget>(page, "authForms");
    named<QStackedWidget>(page, "stack");
    named<QScrollArea>(page, "profilePostsScroll");
    auto *tabs = named<QTabWidget>(page, "groupStickerTabs", QRect(10, 10, 260, 120));
    // The pages are created without a parent; `addTab` hands them to the tab widget.
    tabs->addTab(new QWidget, QStringLiteral("默认"));
    tabs->addTab(new QWidget, QStringLiteral("收藏"));
    named<QProgressBar>(page, "loadProgress")->setValue(40);
    // Without a name, so only rules for the plain class apply to it.
    new QProgressBar(page);
    named<QListView>(page, "commSuggestPopup");
}

// A page under a chain of plain containers, as the window's pages sit
// under its stack and frames, with every style hook on it.
std::unique_ptr<QWidget> deepPage(int depth)
{
    // The returned pointer owns the top widget, which owns the whole chain. The page comes back
    // hidden, and the caller decides when to show it.
    auto top = std::make_unique<QWidget>();
    top->resize(900, 700);
    QWidget *parent = top.get();
    // Each round nests one more container, and the named widgets go into the innermost. A depth of
    // 0 would put them straight on the top widget.
    for (int i = 0; i < depth; ++i) {
        auto *box = new QWidget(parent);
        box->setGeometry(0, 0, 900, 700);
        parent = box;
    }
    addEveryNamedWidget(parent);
    return top;
}

// How many style changes each widget is told of.
class StyleChangeCount : public QObject
{
public:
    // The pointers serve only as keys and are not followed.
    QHash<QObject *, int> perWidget;
    // The highest count of any widget, or 0 when no event arrived.
    int most() const
    {
        int n = 0;
        for (int count : perWidget)
            n = std::max(n, count);
        return n;
    }

protected:
    // Installed on `qApp`, this sees the events of each object in the application's main thread,
    // so other kinds of object are left out. Returning false lets the event go on to its receiver;
    // true would stop the restyling being measured.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType())
            ++perWidget[watched];
        return false;
    }
};

}  // namespace

// QtTest calls `initTestCase` before the other slots and runs those in the order of declaration.
class TestThemeStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void normalizeThemeId_data();
    void normalizeThemeId();
    void catalogueAndPalettes();

    void composedSheetInstallsCleanly_data();
    void composedSheetInstallsCleanly();
    void labelsTakeThemeColours_data();
    void labelsTakeThemeColours();
    void checkedNavTab_data();
    void checkedNavTab();
    void primaryButtonsShowTextures_data();
    void primaryButtonsShowTextures();
    void pagesAndCardsShowTextures_data();
    void pagesAndCardsShowTextures();
    void plainMenuFollowsSheet_data();
    void plainMenuFollowsSheet();
    void textStaysReadable_data();
    void textStaysReadable();

    void menuTheme_data();
    void menuTheme();
    void menuThemeEdgeCases();

    void documentSheets_data();
    void documentSheets();
    void documentSheetLayout();

    void themeSwitchRestylesOpenDialogs();
    void switchPolishesEachWidgetOnce();
    void switchLooksAsStartedInTheTheme_data();
    void switchLooksAsStartedInTheTheme();
    void styleSheetGuards_data();
    void styleSheetGuards();
};

void TestThemeStyle::initTestCase()
{
    // Texture paths end up inside url("…"): a home folder with blanks,
    // parentheses and quotes must not break the sheets.
    const QString home = testenv::rootDir() + QStringLiteral("/home (with) \"quotes\" and blanks");
    QVERIFY(QDir().mkpath(home));
    // HOME has to change before a test asks for a texture. The check below confirms that the
    // texture folder follows the new value.
    qputenv("HOME", home.toLocal8Bit());
    QVERIFY(themeTextureFolder().startsWith(home));
}

void TestThemeStyle::normalizeThemeId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");

    QTest::newRow("mist") << "mist" << "mist";
    QTest::newRow("bookcase") << "bookcase" << "bookcase";
    QTest::newRow("starry") << "starry" << "starry";
    QTest::newRow("arcane") << "arcane" << "arcane";
    // Ids are matched exactly. Case and surrounding blanks are not forgiven, and whatever does not
    // match becomes mist.
    QTest::newRow("capital letter") << "Bookcase" << "mist";
    QTest::newRow("leading blank") << " starry" << "mist";
    QTest::newRow("trailing blank") << "arcane " << "mist";
    QTest::newRow("empty") << "" << "mist";
    QTest::newRow("foreign value") << "dark" << "mist";
}

void TestThemeStyle::normalizeThemeId()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    // The leading :: is needed because this test slot has the same name as the function it tests
    // and would hide it.
    QCOMPARE(::normalizeThemeId(id), key);
    // Compares addresses: two calls for the same theme must return the same palette object, not
    // equal copies.
    QCOMPARE(&themePalette(id), &themePalette(key));
    QCOMPARE(chatStyleForTheme(id), chatStyleForTheme(key));
}

void TestThemeStyle::catalogueAndPalettes()
{
    const QList<ThemeOption> options = themeOptions();
    QCOMPARE(options.size(), 4);
    QStringList keys;
    for (const ThemeOption &option : options)
        keys << option.key;
    // Checks the order of the options as well as the set of keys.
    QCOMPARE(keys, kThemes);
    QCOMPARE(options[2].name, QStringLiteral("星空"));
    QCOMPARE(options[2].description, QStringLiteral("深蓝夜色 · 适合科幻与悬疑"));

    QCOMPARE(themePalette(QStringLiteral("bookcase"))[ThemePalette::NAV_BASE], QStringLiteral("#5b3d26"));
    QCOMPARE(ThemePalette::slotName(ThemePalette::NAV_CHECKED_TEXT), QStringLiteral("NAV_CHECKED_TEXT"));
    QCOMPARE(ThemePalette::token(ThemePalette::ACCENT_SOFT), QStringLiteral("@ACCENT_SOFT@"));

    // Only four slots may hold gradients or rgba values; the rest must parse as one colour.
    const QList<int> composite = {ThemePalette::NAV_BG, ThemePalette::NAV_HOVER, ThemePalette::NAV_CHECKED_BG,
                                  ThemePalette::AUTH_BG};
    for (const QString &theme : kThemes) {
        const ThemePalette &p = themePalette(theme);
        // Slots are plain numbers from 0 to SlotCount - 1, so a newly added slot is checked here
        // without further changes.
        for (int slot = 0; slot < ThemePalette::SlotCount; ++slot) {
            if (composite.contains(slot))
                continue;
            QVERIFY2(isStyleSheetHexColor(p[slot]), qPrintable(theme + QLatin1Char(' ') + ThemePalette::slotName(slot)));
        }
        QVERIFY(p[ThemePalette::NAV_CHECKED_BG].startsWith(QStringLiteral("qlineargradient(")));
    }
    // Colours other pages rely on.
    const char *accent[] = {"#4a6d92", "#8a5a34", "#6f8cff", "#a678f2"};
    // Each array holds one value per theme, in the order of `kThemes`. They are written out rather
    // than read from the palette, so that a changed palette value fails here.
    const char *soft[] = {"#e8f0f9", "#efe0ca", "#1d2a55", "#2c2050"};
    const char *deep[] = {"#33506e", "#5b3d26", "#3f55b5", "#6f45c4"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(themePalette(kThemes[i])[ThemePalette::ACCENT], QString::fromLatin1(accent[i]));
        QCOMPARE(themePalette(kThemes[i])[ThemePalette::ACCENT_SOFT], QString::fromLatin1(soft[i]));
        QCOMPARE(themePalette(kThemes[i])[ThemePalette::ACCENT_DEEP], QString::fromLatin1(deep[i]));
    }
}

void TestThemeStyle::composedSheetInstallsCleanly_data()
{
    // Also called by the data functions of several later tests. That works because the rows go to
    // the table of whichever test is being prepared.
    QTest::addColumn<QString>("theme");
    for (const QString &theme : kThemes)
        QTest::newRow(qPrintable(theme)) << theme;
}

void TestThemeStyle::composedSheetInstallsCleanly()
{
    QFETCH(QString, theme);
    // Created before the sheet is installed, so warnings raised during the installation count too.
    MessageCapture capture;

    const QString sheet = installThemeStyle(qApp, theme);
    QCOMPARE(qApp->styleSheet(), sheet);
    // The composed sheet has to begin with the base template, unchanged up to the font marker.
    // Theme rules therefore come after it, where a later rule wins over an earlier one of equal
    // weight.
    QVERIFY(sheet.startsWith(kAppStyle().left(kAppStyle().indexOf(QStringLiteral("%FONT%")))));
    QCOMPARE(kAppStyle().count(QStringLiteral("%FONT%")), 1);
    QVERIFY(!sheet.contains(QStringLiteral("%FONT%")));
    QVERIFY(sheet.contains(QStringLiteral("font-family: \"Microsoft YaHei\";")));
    // Matches leftover placeholders such as @ACCENT_SOFT@. One that was not replaced would reach
    // Qt as an invalid value.
    const QRegularExpression token(QStringLiteral("@[A-Z_0-9]+@"));
    QVERIFY2(!token.match(sheet).hasMatch(), qPrintable(token.match(sheet).captured()));

    const bool mist = theme == QLatin1String("mist");
    // Mist is the base look and gets neither the extra rules nor the page textures; the other
    // three themes must have both.
    QCOMPARE(sheet.contains(QStringLiteral("QDialog#themeDialog")), !mist);  // the override
    QCOMPARE(sheet.contains(QStringLiteral("QWidget#startPage")), !mist);    // texture template B
    QVERIFY(sheet.contains(styleSheetUrl(themeTexturePath(theme, QStringLiteral("btn")))));
    if (!mist) {
        // The page backgrounds of the texture layer sit on the theme's ground colour.
        const QString bg = themePalette(theme)[ThemePalette::BG];
        // Cuts out the body of one rule, from its selector to the next closing brace, so the
        // background colour must stand in this rule and not just somewhere in the sheet.
        const int start = sheet.indexOf(QStringLiteral("QWidget#startContent {"));
        QVERIFY(start > 0);
        QVERIFY(sheet.mid(start, sheet.indexOf(QLatin1Char('}'), start) - start)
                    .contains(QStringLiteral("background-color: ") + bg));
    }

    // Polishing and painting every style hook makes Qt parse the whole sheet.
    QWidget page;
    page.resize(320, 200);
    addEveryNamedWidget(&page);
    grabShown(&page);
    // Each dialog gets its own name and is destroyed at the end of its round. `ensurePolished`
    // applies the sheet without showing the dialog.
    for (const char *name : {"firstRunDialog", "communityDialog", "profileDialog", "themeDialog"}) {
        QDialog dialog;
        dialog.setObjectName(QLatin1String(name));
        dialog.ensurePolished();
        dialog.grab();
    }
    QMenu menu;
    menu.addAction(QStringLiteral("查看信息"));
    menu.addSeparator();
    // A disabled entry and the separator above bring the menu's sub-control rules into play as
    // well.
    menu.addAction(QStringLiteral("删除存档…"))->setEnabled(false);
    menu.ensurePolished();
    menu.grab();
    QVERIFY2(capture.parseFailures().isEmpty(), qPrintable(capture.parseFailures().join(QLatin1Char('\n'))));
}

void TestThemeStyle::labelsTakeThemeColours_data()
{
    composedSheetInstallsCleanly_data();
}

void TestThemeStyle::labelsTakeThemeColours()
{
    QFETCH(QString, theme);
    installThemeStyle(qApp, theme);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("firstRunDialog"));
    auto *title = named<QLabel>(&dialog, "dialogTitle");
    title->setText(QStringLiteral("开始之前"));
    auto *check = named<QCheckBox>(&dialog, "dialogCheck", QRect(10, 60, 260, 30));
    check->setText(QStringLiteral("不再提示"));
    auto *error = named<QLabel>(&dialog, "commError", QRect(10, 100, 260, 30));
    // The children end at x = 269 and y = 129, so the pixel (295, 150) read below shows bare
    // dialog ground.
    dialog.resize(300, 160);
    const QImage image = grabShown(&dialog);

    // Qt's style sheet style writes a rule's text colour into the widget's palette when it
    // polishes the widget. That is why the palette is read after `grabShown()`, and why the error
    // label needs no text.
    QCOMPARE(title->palette().color(QPalette::WindowText), slotColour(theme, ThemePalette::TEXT));
    QCOMPARE(check->palette().color(QPalette::WindowText), slotColour(theme, ThemePalette::SUB));
    QCOMPARE(error->palette().color(QPalette::WindowText), slotColour(theme, ThemePalette::DANGER));
    // The dialog itself is drawn on the theme's ground.
    QVERIFY(distance(image.pixelColor(295, 150), slotColour(theme, ThemePalette::BG)) <= 1);
    // And the title's glyphs are drawn in the title colour.
    QVERIFY(nearestDistance(image, title->geometry(), slotColour(theme, ThemePalette::TEXT)) <= 24);
}

void TestThemeStyle::checkedNavTab_data()
{
    composedSheetInstallsCleanly_data();
}

void TestThemeStyle::checkedNavTab()
{
    QFETCH(QString, theme);
    installThemeStyle(qApp, theme);
    const ThemePalette &p = themePalette(theme);

    QWidget window;
    window.resize(400, 60);
    auto *bar = named<QWidget>(&window, "navBar", QRect(0, 0, 400, 60));
    auto *tab = named<QPushButton>(bar, "navTab", QRect(20, 10, 160, 40));
    tab->setText(QStringLiteral("社区"));
    tab->setCheckable(true);
    tab->setChecked(true);
    // An unchecked tab beside the checked one shows that the gradient depends on the checked
    // state.
    auto *other = named<QPushButton>(bar, "navTab", QRect(200, 10, 160, 40));
    other->setText(QStringLiteral("消息"));
    other->setCheckable(true);
    const QImage image = grabShown(&window);

    // The checked tab: the theme's gradient, its text colour on top.
    const auto [from, to] = gradientStops(p[ThemePalette::NAV_CHECKED_BG]);
    // The tab covers x from 20 to 179, and both samples lie 14 pixels inside its ends. There the
    // gradient has already moved by 14 / 160, about 9 percent, so the tolerance is wider than for
    // flat colours: a channel that changes by 160 in total is off by 14.
    const QColor left = image.pixelColor(20 + 14, 30);
    QVERIFY2(distance(left, from) <= 14, qPrintable(left.name() + QLatin1String(" vs ") + from.name()));
    const QColor right = image.pixelColor(20 + 146, 30);
    QVERIFY2(distance(right, to) <= 14, qPrintable(right.name() + QLatin1String(" vs ") + to.name()));
    // Searches the middle of the tab, where the caption is. Smoothed glyph edges mix with the
    // ground, so the closest pixel may still be up to 24 off.
    QVERIFY(nearestDistance(image, QRect(70, 15, 60, 30), slotColour(theme, ThemePalette::NAV_CHECKED_TEXT)) <= 24);
    // The bar is the solid navigation base, the other tab is transparent on it.
    QVERIFY(distance(image.pixelColor(390, 5), slotColour(theme, ThemePalette::NAV_BASE)) <= 1);
    // This point lies in the unchecked tab, near its left edge and away from the caption.
    QVERIFY(distance(image.pixelColor(205, 30), slotColour(theme, ThemePalette::NAV_BASE)) <= 1);
    QCOMPARE(other->palette().color(QPalette::ButtonText), slotColour(theme, ThemePalette::NAV_TEXT));
}

void TestThemeStyle::primaryButtonsShowTextures_data()
{
    composedSheetInstallsCleanly_data();
}

void TestThemeStyle::primaryButtonsShowTextures()
{
    QFETCH(QString, theme);
    installThemeStyle(qApp, theme);
    // Read from the very path that the sheet names in its url, and compared with what the button
    // shows.
    const QImage texture(themeTexturePath(theme, QStringLiteral("btn")));
    QVERIFY(!texture.isNull());

    QWidget window;
    window.resize(240, 120);
    // The button sits at (0, 0), so a window position is also the position in the texture. It
    // shows the top left part of the larger picture.
    auto *start = named<QPushButton>(&window, "startButton", QRect(0, 0, 220, 48));
    start->setText(QStringLiteral("开始"));
    auto *send = named<QPushButton>(&window, "sendButton", QRect(0, 60, 220, 48));
    send->setText(QStringLiteral("发送"));
    send->setEnabled(false);
    const QImage image = grabShown(&window);

    // One point on each side of the centred caption, so that no glyph is read.
    for (const QPoint &at : {QPoint(14, 24), QPoint(200, 30)}) {
        const QColor shown = image.pixelColor(at);
        const QColor painted = texture.pixelColor(at);
        QVERIFY2(distance(shown, painted) <= 2, qPrintable(shown.name() + QLatin1String(" vs ") + painted.name()));
    }
    QCOMPARE(start->palette().color(QPalette::ButtonText), slotColour(theme, ThemePalette::ON_ACCENT));
    // A disabled send button drops the texture for the quiet card colour.
    QVERIFY(distance(image.pixelColor(14, 60 + 24), slotColour(theme, ThemePalette::CARD_ALT)) <= 1);
    // The second button begins at y = 60, hence the offset in both sample points.
    QVERIFY(distance(image.pixelColor(200, 60 + 30), slotColour(theme, ThemePalette::CARD_ALT)) <= 1);
}

void TestThemeStyle::pagesAndCardsShowTextures_data()
{
    composedSheetInstallsCleanly_data();
}

void TestThemeStyle::pagesAndCardsShowTextures()
{
    QFETCH(QString, theme);
    installThemeStyle(qApp, theme);
    const bool mist = theme == QLatin1String("mist");

    QWidget window;
    window.resize(640, 400);
    auto *startPage = named<QWidget>(&window, "startPage", QRect(0, 0, 300, 400));
    auto *card = named<QWidget>(startPage, "storyCard", QRect(20, 20, 260, 200));
    Q_UNUSED(card);
    auto *gamePage = named<QWidget>(&window, "gamePage", QRect(320, 0, 320, 400));
    Q_UNUSED(gamePage);
    const QImage image = grabShown(&window);

    if (mist) {
        QVERIFY(distance(image.pixelColor(5, 300), slotColour(theme, ThemePalette::BG)) <= 1);
        // (60, 60) lies on the card, which in mist is plain white.
        QVERIFY(distance(image.pixelColor(60, 60), QColor(0xff, 0xff, 0xff)) <= 1);
        // Mist has no page textures to compare, so the rest does not apply.
        return;
    }
    const QImage background(themeTexturePath(theme, QStringLiteral("bg")));
    const QImage cardTexture(themeTexturePath(theme, QStringLiteral("card")));
    QVERIFY(!background.isNull() && !cardTexture.isNull());
    // Both points are on the page but outside the card, which covers 20 to 279 across and 20 to
    // 219 down.
    for (const QPoint &at : {QPoint(5, 300), QPoint(150, 380)})
        QVERIFY(distance(image.pixelColor(at), background.pixelColor(at)) <= 2);
    // The game page begins at x = 320 and starts its own copy of the texture, so window x 330 is
    // texture x 10.
    QVERIFY(distance(image.pixelColor(330, 250), background.pixelColor(10, 250)) <= 2);
    // The card's texture starts inside its one-pixel border.
    for (const QPoint &at : {QPoint(60, 60), QPoint(200, 150)}) {
        const QColor shown = image.pixelColor(at);
        // The card is at (20, 20), plus one pixel of border: window (60, 60) is texture (39, 39).
        const QColor painted = cardTexture.pixelColor(at - QPoint(21, 21));
        QVERIFY2(distance(shown, painted) <= 2, qPrintable(shown.name() + QLatin1String(" vs ") + painted.name()));
    }
}

void TestThemeStyle::plainMenuFollowsSheet_data()
{
    composedSheetInstallsCleanly_data();
}

// Unlike `menuTheme()`, this menu gets no colours of its own and has to take them from the
// application sheet.
void TestThemeStyle::plainMenuFollowsSheet()
{
    QFETCH(QString, theme);
    installThemeStyle(qApp, theme);

    QMenu menu;
    menu.addAction(QStringLiteral("打开聊天"));
    QAction *second = menu.addAction(QStringLiteral("置顶会话"));
    menu.setActiveAction(second);
    menu.ensurePolished();
    // The menu is never shown, so it is sized by hand before its item geometry is read.
    menu.resize(menu.sizeHint());
    const QImage image = menu.grab().toImage();

    const QRect item = menu.actionGeometry(second);
    // x = 4 has to fall outside the highlighted entry, or the ground check would read the
    // selection colour.
    QVERIFY(distance(image.pixelColor(4, image.height() / 2), slotColour(theme, ThemePalette::CARD)) <= 1);
    QVERIFY(distance(image.pixelColor(item.left() + 3, item.center().y()),
                     slotColour(theme, ThemePalette::ACCENT_SOFT)) <= 1);
    QCOMPARE(menu.palette().color(QPalette::WindowText), slotColour(theme, ThemePalette::TEXT));
}

void TestThemeStyle::textStaysReadable_data()
{
    // Every text-bearing style hook, on the ground it is used on.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // The object name of the container under the text. An empty string puts the widget directly on
    // the bare window.
    QTest::addColumn<QString>("ground");

    const QStringList labels = {
        "appTitle", "appSub", "cardCap", "fieldCap", "titleHint", "storyText", "ruleText", "sideTitle", "chatHeader",
        "inputHint", "panelTitle", "panelSub", "tutorialStep", "tutorialTitle", "tutorialBody", "meTitle", "meName",
        "savesHint", "saveInfoText", "meMeta", "levelProgress", "meValue", "meEmpty", "playerAvatar",
        "commentReplyText", "commentReplyHint", "statValue", "statCap", "dossierText", "dossierCap", "playerName",
        "worldTerm", "dialogEyebrow", "dialogTitle", "dialogBody", "dialogTip", "storyBackdrop", "commAvatar",
        "commAuthor", "commMeta", "commTitle", "commBody", "commTag", "communityDialogTitle", "communityDialogBody",
        "commError", "commentAuthor", "commentBody", "authEyebrow", "authTitle", "authSub", "authError", "authHint",
        "authNote", "profileName", "profileMeta", "profileStatValue", "profileStatCap", "profilePostTitle",
        "loadTitle", "loadSub"};
    const QStringList buttons = {"sendButton",     "presetButton",  "ghostButton",  "subtleButton", "newChatButton",
                                 "tutorialNext",   "commentReply",  "emojiButton",  "statViewButton", "termButton",
                                 "sectionToggle",  "foldButton",    "dialogPrimary", "dialogGhost", "commPrimary",
                                 "commFilter",     "commAction",    "dangerAction", "commentDelete", "commLike",
                                 "commFav",        "commSend",      "authTab",      "authPrimary",  "authLink",
                                 "profileFollowButton", "startButton"};
    for (const QString &theme : kThemes) {
        auto row = [&](const char *kind, const QString &name, const char *ground) {
            // The ground is part of the row name, because some hooks, such as `commTitle`, appear
            // twice in a theme: once on the bare window and once on their container.
            QTest::newRow(qPrintable(theme + QLatin1Char('/') + name + QLatin1Char('@') + QLatin1String(ground)))
                << theme << QString::fromLatin1(kind) << name << QString::fromLatin1(ground);
        };
        for (const QString &name : labels)
            row("label", name, "");
        for (const QString &name : buttons)
            row("button", name, "");
        // Tested only on the navigation bar, since its text colour is meant for that ground.
        row("button", QStringLiteral("navTab"), "navBar");
        for (const char *name : {"heroName", "heroMeta", "heroLevel"})
            row("label", QString::fromLatin1(name), "meHero");
        for (const char *name : {"heroAction", "editNameButton"})
            row("button", QString::fromLatin1(name), "meHero");
        // Cover texts likewise appear only on the cover, not in the list for the bare window.
        for (const char *name : {"coverEyebrow", "coverTitle", "coverTags"})
            row("label", QString::fromLatin1(name), "storyCover");
        row("label", QStringLiteral("commTitle"), "communityCard");
        row("label", QStringLiteral("authTitle"), "authPage");
        row("label", QStringLiteral("commentBody"), "commentRow");
        row("label", QStringLiteral("commentReplyText"), "commentReplyBox");
        row("check", QStringLiteral("dialogCheck"), "");
        row("edit", QStringLiteral("commInput"), "");
        row("edit", QStringLiteral("authInput"), "authCard");
        row("edit", QStringLiteral("playerNameInput"), "meProfileCard");
    }
}

void TestThemeStyle::textStaysReadable()
{
    QFETCH(QString, theme);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, ground);
    // Rows are grouped by theme, so the costly installation happens at most once per group.
    if (qApp->styleSheet() != composeAppStyleSheet(theme))
        installThemeStyle(qApp, theme);

    QWidget window;
    window.resize(320, 80);
    QWidget *parent = &window;
    if (!ground.isEmpty()) {
        parent = new QWidget(&window);
        parent->setObjectName(ground);
        parent->setGeometry(0, 0, 320, 80);
    }
    QWidget *widget = nullptr;
    if (kind == QLatin1String("label"))
        widget = new QLabel(QStringLiteral("示例文字"), parent);
    else if (kind == QLatin1String("button"))
        widget = new QPushButton(QStringLiteral("按钮"), parent);
    else if (kind == QLatin1String("check"))
        widget = new QCheckBox(QStringLiteral("不再提示"), parent);
    else
        widget = new QLineEdit(QStringLiteral("示例"), parent);
    widget->setObjectName(name);
    // The container starts at (0, 0), so these coordinates hold with and without one.
    widget->setGeometry(20, 16, 280, 48);
    const QImage image = grabShown(&window);

    // Takes the ground at (294, 40), near the right end of the widget and half way down, where the
    // short caption does not reach. This is the colour really drawn, with gradients or textures
    // included.
    const QColor groundColour = image.pixelColor(20 + 280 - 6, 16 + 24);
    // `foregroundRole()` picks the palette entry the widget class draws text with, such as
    // ButtonText for push buttons. Translucent text colours are blended onto the ground first, as
    // contrast is defined for opaque colours.
    const QColor text = over(widget->palette().color(widget->foregroundRole()), groundColour);
    // For example, luminances of 0.5 and 0.1 give 0.55 / 0.15 = 3.67, which passes the limit
    // below.
    const double ratio = contrast(text, groundColour);
    QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3").arg(text.name(), groundColour.name()).arg(ratio)));
}

void TestThemeStyle::menuTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("ground");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selectedGround");
    QTest::addColumn<QString>("selectedText");

    QTest::newRow("starry") << "starry" << "#1a2244" << "#e3e9ff" << "#1d2a55" << "#6f8cff";
    QTest::newRow("arcane") << "arcane" << "#271b41" << "#f0e8ff" << "#2c2050" << "#a678f2";
    QTest::newRow("bookcase") << "bookcase" << "#f0e3cf" << "#3a2718" << "#efe0ca" << "#8a5a34";
    // The capital letter makes this an unknown id, so the mist colours are expected.
    QTest::newRow("no theme key") << "Starry" << "#f7f9fc" << "#17202b" << "#e8f0f9" << "#4a6d92";
}

void TestThemeStyle::menuTheme()
{
    QFETCH(QString, theme);
    QFETCH(QString, ground);
    QFETCH(QString, text);
    QFETCH(QString, selectedGround);
    QFETCH(QString, selectedText);

    // Installed over the mist sheet: the menu's own colours must win.
    installThemeStyle(qApp, QStringLiteral("mist"));
    MessageCapture capture;
    QMenu menu;
    menu.addAction(QStringLiteral("查看信息"));
    QAction *load = menu.addAction(QStringLiteral("读取存档"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("删除存档…"));
    // Applied after the entries exist and with the mist sheet already on the application, the
    // setting in which the menu's own rules have to win.
    applyMenuTheme(&menu, theme);

    const QPalette palette = menu.palette();
    // The groups are checked one by one because a QPalette stores separate colours for each, and
    // changing one leaves the others as they were.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(palette.color(group, QPalette::Window).name(), ground);
        QCOMPARE(palette.color(group, QPalette::Base).name(), ground);
        QCOMPARE(palette.color(group, QPalette::Text).name(), text);
        QCOMPARE(palette.color(group, QPalette::Highlight).name(), selectedGround);
    }

    menu.setActiveAction(load);
    menu.resize(menu.sizeHint());
    const QImage image = menu.grab().toImage();
    const QRect item = menu.actionGeometry(load);
    QVERIFY(distance(image.pixelColor(4, image.height() / 2), QColor::fromString(ground)) <= 1);
    QVERIFY(distance(image.pixelColor(item.left() + 3, item.center().y()), QColor::fromString(selectedGround)) <= 1);
    // Searches the whole entry for the closest pixel, since glyph positions depend on the font.
    QVERIFY(nearestDistance(image, item, QColor::fromString(selectedText)) <= 24);
    // The first entry is not selected, so it has to show the normal text colour.
    const QRect first = menu.actionGeometry(menu.actions().first());
    QVERIFY(nearestDistance(image, first, QColor::fromString(text)) <= 24);
    QVERIFY(capture.parseFailures().isEmpty());
}

void TestThemeStyle::menuThemeEdgeCases()
{
    applyMenuTheme(nullptr, QStringLiteral("starry"));  // ignored

    QMenu menu;
    applyMenuTheme(&menu, QStringLiteral("arcane"));
    applyMenuTheme(&menu, QStringLiteral("starry"));
    // Restyling replaces the sheet rather than adding to it.
    QCOMPARE(menu.styleSheet().count(QStringLiteral("QMenu {")), 1);
    QVERIFY(menu.styleSheet().contains(QStringLiteral("background:#1a2244;")));
    QVERIFY(menu.styleSheet().contains(QStringLiteral("QMenu::item:disabled { color:#8492bd; }")));
}

void TestThemeStyle::documentSheets_data()
{
    QTest::addColumn<QString>("theme");
    // True tests the sheet of the state view, false that of the chat view.
    QTest::addColumn<bool>("state");
    QTest::addColumn<QString>("html");
    // Tells whether the colour column means the character background, as for bubbles, or the text
    // colour.
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("colour");

    QTest::newRow("starry me-bubble") << "starry" << false << "<span class=\"me-bubble\">我</span>" << true << "#1d2a55";
    QTest::newRow("starry death") << "starry" << false << "<p class=\"death\">结局</p>" << false << "#ef7c7c";
    // The bold part has a rule of its own that overrides the paragraph's colour in the next row.
    QTest::newRow("starry prelude bold") << "starry" << false << "<p class=\"prelude\"><b>序</b></p>" << false << "#6f8cff";
    QTest::newRow("starry prelude") << "starry" << false << "<p class=\"prelude\">序</p>" << false << "#9aa8cf";
    QTest::newRow("bookcase npc-bubble") << "bookcase" << false << "<span class=\"npc-bubble\">他</span>" << true << "#f0e3cf";
    QTest::newRow("arcane chaptercard-save") << "arcane" << false << "<p class=\"chaptercard-save\">存</p>" << false << "#a691cf";
    QTest::newRow("mist chaptercard-title") << "mist" << false << "<p class=\"chaptercard-title\">章</p>" << false << "#2f4d70";
    QTest::newRow("mist npc-bubble") << "mist" << false << "<span class=\"npc-bubble\">他</span>" << true << "#fbfcfe";
    QTest::newRow("mist note-sep") << "mist" << false << "<p class=\"note-sep\">·</p>" << false << "#b8c2ce";
    QTest::newRow("arcane progress") << "arcane" << true << "<p class=\"progress\">进度</p>" << false << "#c9a2ff";
    QTest::newRow("starry val") << "starry" << true << "<span class=\"val\">值</span>" << false << "#e3e9ff";
    QTest::newRow("mist name") << "mist" << true << "<span class=\"name\">名</span>" << false << "#3f5a76";
    QTest::newRow("mist pending") << "mist" << true << "<p class=\"pending\">等</p>" << false << "#9aa7b6";
}

void TestThemeStyle::documentSheets()
{
    QFETCH(QString, theme);
    QFETCH(bool, state);
    QFETCH(QString, html);
    QFETCH(bool, background);
    QFETCH(QString, colour);

    QTextDocument document;
    // Has to come before `setHtml`: a document applies its default sheet while it reads HTML, and
    // setting it later does not change existing text.
    document.setDefaultStyleSheet(state ? stateStyleForTheme(theme) : chatStyleForTheme(theme));
    document.setHtml(html);
    QTextCursor cursor(document.firstBlock());
    // `charFormat()` describes the character before the cursor, so after one step it is the format
    // of the first letter.
    cursor.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat format = cursor.charFormat();
    const QColor actual = background ? format.background().color() : format.foreground().color();
    QCOMPARE(actual.name(), colour);
}

void TestThemeStyle::documentSheetLayout()
{
    // For mist the built-in sheets are returned as they are, without substitution.
    QCOMPARE(chatStyleForTheme(QStringLiteral("mist")), kChatStyle());
    QCOMPARE(stateStyleForTheme(QStringLiteral("mist")), kStateStyle());
    for (const QString &theme : kThemes) {
        const QString chat = chatStyleForTheme(theme);
        const QString state = stateStyleForTheme(theme);
        QVERIFY(chat.startsWith(QLatin1Char('\n')) && state.startsWith(QLatin1Char('\n')));
        // Trimming removes the leading line feed before the lines are counted, so 27 and 7 are the
        // lines with rules. The count has to be the same for each theme, as only colours may
        // differ.
        QCOMPARE(chat.trimmed().split(QLatin1Char('\n')).size(), 27);
        QCOMPARE(state.trimmed().split(QLatin1Char('\n')).size(), 7);
        // An @ would be the rest of a placeholder that was not replaced.
        QVERIFY(!chat.contains(QLatin1Char('@')) && !state.contains(QLatin1Char('@')));
    }
    // The mist documents keep their own blue-grey values, not the mist palette.
    QVERIFY(kChatStyle().contains(QStringLiteral(".me { color: #1d2530; }")));
    QVERIFY(chatStyleForTheme(QStringLiteral("starry")).contains(QStringLiteral(".me { color: #e3e9ff; }")));
}

void TestThemeStyle::themeSwitchRestylesOpenDialogs()
{
    // Without a stored choice the theme id falls back to mist, which the next check relies on.
    testenv::clearSettings();
    QCOMPARE(storedThemeId(), QStringLiteral("mist"));
    installThemeStyle(qApp, QStringLiteral("mist"));

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("firstRunDialog"));
    auto *title = named<QLabel>(&dialog, "dialogTitle");
    // The dialog is open before the switch, so its label has already been polished with the mist
    // colours.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(title->palette().color(QPalette::WindowText), slotColour(QStringLiteral("mist"), ThemePalette::TEXT));

    // The return value is the id really in use, which can differ from the one asked for, as the
    // call with a capital letter below shows.
    QCOMPARE(applyAppTheme(QStringLiteral("starry")), QStringLiteral("starry"));
    // Called after the new sheet is in place, so that the open dialog is polished against the new
    // rules.
    repolishTopLevelDialogs();
    QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), QStringLiteral("starry"));
    QCOMPARE(storedThemeId(), QStringLiteral("starry"));
    QCOMPARE(qApp->styleSheet(), composeAppStyleSheet(QStringLiteral("starry")));
    QCOMPARE(title->palette().color(QPalette::WindowText), slotColour(QStringLiteral("starry"), ThemePalette::TEXT));
    // (2, 2) lies left of and above the label, which starts at (10, 10).
    QCOMPARE(dialog.grab().toImage().pixelColor(2, 2), slotColour(QStringLiteral("starry"), ThemePalette::BG));

    // An id that is no theme key is stored as mist.
    QCOMPARE(applyAppTheme(QStringLiteral("Arcane")), QStringLiteral("mist"));
    QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), QStringLiteral("mist"));
    // Removes the stored choice so that it does not carry over to later tests.
    testenv::clearSettings();
}

void TestThemeStyle::switchPolishesEachWidgetOnce()
{
    installThemeStyle(qApp, QStringLiteral("mist"));
    // Twelve nested containers: a cost that grows with depth would show clearly in the counts.
    const auto page = deepPage(12);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // `findChildren` searches all levels but leaves out the page itself, hence the + 1.
    const qsizetype widgets = page->findChildren<QWidget *>().size() + 1;

    // Set over the old sheet, the new one would reach a widget once for each
    // styled ancestor: a dozen times at the bottom of the chain.
    StyleChangeCount count;
    // Installed after the page is shown, so the events of its first polishing are not counted.
    qApp->installEventFilter(&count);
    installThemeStyle(qApp, QStringLiteral("starry"));
    qApp->removeEventFilter(&count);
    QCOMPARE(qApp->styleSheet(), composeAppStyleSheet(QStringLiteral("starry")));
    // At least, not exactly: other widgets alive in the application may receive the change too.
    // The lower bound shows that the switch did reach the page.
    QVERIFY(count.perWidget.size() >= widgets);
    // The bound is the same at each depth. Two changes per widget are allowed, not one for each
    // ancestor.
    QVERIFY2(count.most() <= 2, qPrintable(QString::number(count.most())));

    // The sheet in place already: no widget is polished again.
    StyleChangeCount again;
    qApp->installEventFilter(&again);
    installThemeStyle(qApp, QStringLiteral("starry"));
    // `applyAppTheme` takes the same shortcut when the sheet is unchanged, and still returns the
    // id.
    QCOMPARE(applyAppTheme(QStringLiteral("starry")), QStringLiteral("starry"));
    qApp->removeEventFilter(&again);
    QVERIFY(again.perWidget.isEmpty());
    installThemeStyle(qApp, QStringLiteral("mist"));
}

void TestThemeStyle::switchLooksAsStartedInTheTheme_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    QTest::newRow("mist to bookcase") << "mist" << "bookcase";
    QTest::newRow("mist to starry") << "mist" << "starry";
    QTest::newRow("mist to arcane") << "mist" << "arcane";
    // The way back to mist also has to remove textures that the first theme had put on the pages.
    QTest::newRow("starry to mist") << "starry" << "mist";
    QTest::newRow("bookcase to arcane") << "bookcase" << "arcane";
}

// A page shown in one theme and switched to another looks as the same page
// made under the second theme.
void TestThemeStyle::switchLooksAsStartedInTheTheme()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    installThemeStyle(qApp, from);
    const auto switched = deepPage(3);
    switched->show();
    QVERIFY(QTest::qWaitForWindowExposed(switched.get()));
    // Painting once under the first theme fills whatever Qt caches for drawing. Anything stale
    // would then show up in the image taken after the switch.
    switched->grab();
    installThemeStyle(qApp, to);
    // Lets events that were posted during the switch, such as layout requests, arrive before the
    // picture is taken.
    QCoreApplication::processEvents();
    const QImage afterSwitch = switched->grab().toImage();

    // Built only now, so its widgets have never been polished with the first theme.
    const auto fresh = deepPage(3);
    fresh->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
    const QImage madeInTheme = fresh->grab().toImage();
    QCOMPARE(afterSwitch.size(), madeInTheme.size());
    // Compared pixel by pixel without tolerance, as both pages have the same widgets, size and
    // theme.
    QVERIFY(afterSwitch == madeInTheme);
    installThemeStyle(qApp, QStringLiteral("mist"));
}

void TestThemeStyle::styleSheetGuards_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("lower case") << "#a1b2c3" << true;
    QTest::newRow("upper case") << "#A1B2C3" << true;
    // Just one form is accepted: # followed by six hex digits, in either case. Short forms, alpha
    // and names are valid colours elsewhere but are turned down here.
    QTest::newRow("short form") << "#abc" << false;
    QTest::newRow("with alpha") << "#a1b2c3ff" << false;
    QTest::newRow("colour name") << "red" << false;
    // A regular expression that ends in $ would let this pass, because $ also matches before a
    // final line feed.
    QTest::newRow("trailing line feed") << "#a1b2c3\n" << false;
    // Accepted values can be put into a style sheet, where a semicolon would end the declaration
    // and start another.
    QTest::newRow("injected rule") << "#a1b2c3; background:url(/etc/passwd)" << false;
    QTest::newRow("empty") << "" << false;
}

void TestThemeStyle::styleSheetGuards()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QCOMPARE(isStyleSheetHexColor(value), accepted);

    // Quotes and backslashes each get a backslash in front, so the path cannot end the quoted url
    // early. Blanks and slashes stay as they are.
    QCOMPARE(styleSheetUrl(QStringLiteral("/a b/c\"d\\e.png")), QStringLiteral("url(\"/a b/c\\\"d\\\\e.png\")"));
}

LOOMERY_TEST_MAIN(TestThemeStyle)
#include "tst_themestyle.moc"
