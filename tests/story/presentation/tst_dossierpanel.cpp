/*
 * Checks the panel that shows a story's people and world terms by feeding it inputs and reading
 * the built widgets back through their object names and texts. Each test gets a shown panel and an
 * empty portrait store from init(), renders a state written mostly as JSON, and runs settle()
 * before looking widgets up after another render. Cards are compared as ordered text lines. The
 * step-by-step appearance of the column is followed through pendingReveals() and a ShowLog,
 * portrait choices are read from the store the panel was given, and dialogs are caught by a modal
 * responder.
 */
#include "support/testenv.h"

#include "standinpictures.h"

#include "app/modal.h"
#include "story/presentation/dossierpanel.h"
#include "story/presentation/storyportraits.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Malformed text makes a null document whose object is empty, so a typo in a literal shows up as
// an empty state and not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Widgets of the panel's current column (the previous one is gone).
void settle()
{
    // Deferred deletes normally wait for the event loop, which a test body doesn't return to.
    // Sending them here destroys the replaced widgets now, so that searches don't find them beside
    // the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<QWidget *> cards(DossierPanel &panel)
{
    QList<QWidget *> out;
    // Direct children come in the order they were added to the panel, so index 0 is the player's
    // card and the characters follow from index 1.
    for (QWidget *w : panel.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName() == QStringLiteral("communityCard"))
            out.append(w);
    }
    return out;
}

// A card as "objectName:text" lines, avatar left out, in the order they were added.
QStringList describe(QWidget *card)
{
    QStringList out;
    // This search is recursive, so labels inside nested containers of a card are listed too.
    for (QWidget *w : card->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->objectName() != QStringLiteral("commAvatar"))
                out.append(label->objectName() + QLatin1Char(':') + label->text());
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            out.append(button->objectName() + QLatin1Char(':') + button->text());
        }
    }
    return out;
}

// Looks at direct children only, which keeps a caption of the panel itself apart from the captions
// of the same name inside cards. Null means there is no such widget, and some tests check for
// exactly that.
QWidget *childNamed(DossierPanel &panel, const QString &objectName)
{
    for (QWidget *w : panel.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName() == objectName)
            return w;
    }
    return nullptr;
}

// Records the order in which the widgets that wait hidden are shown.
class ShowLog : public QObject
{
public:
    // Call it after a render: filters go only on widgets that exist and are hidden at this moment.
    // isHidden() is about the widget's own state, so a label that is unseen just because its card
    // is hidden is not watched.
    void watch(QWidget *root)
    {
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (w->isHidden())
                w->installEventFilter(this);
        }
    }
    // Plain pointers, valid until a later render or the panel's end destroys the widgets.
    QList<QObject *> order;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ShowToParent arrives when the widget itself is shown, even while its parent is still
        // hidden. A block revealed inside a hidden card is therefore logged before the card, where
        // a Show event would come only with the card.
        if (event->type() == QEvent::ShowToParent)
            order.append(watched);
        // False lets the event go on to the widget, so watching doesn't change the reveal.
        return false;
    }
};

}  // namespace

// QtTest runs the private slots: initTestCase() once, init() and cleanup() around each test or
// data row, and a slot ending in _data supplies the rows of its namesake.
class TestDossierPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyStates();
    void charactersStandInForDossiers();
    void folding_data();
    void folding();
    void duplicateBlocksAreLeftOut();
    void affinity_data();
    void affinity();
    void worldTerms();
    void portraitsAreRecordedOnce();
    void fixedPortraits();
    void revealOrder();
    void renderDuringReveal();

private:
    DossierInputs inputs(const QJsonObject &state = {}) const;

    // Declared before the panel, so that it is destroyed after the panel that was handed its raw
    // pointer.
    std::unique_ptr<StoryPortraits> m_portraits;
    std::unique_ptr<DossierPanel> m_panel;
};

void TestDossierPanel::initTestCase()
{
    // Comes before any render, because several tests need the avatars to have real pixmaps.
    standin::ensurePictures();
}

void TestDossierPanel::init()
{
    m_portraits = std::make_unique<StoryPortraits>();
    m_panel = std::make_unique<DossierPanel>();
    m_panel->setPortraits(m_portraits.get());
    m_panel->resize(300, 800);
    // A child counts as visible only if its ancestors are, so the checks that cards are visible
    // need the panel shown.
    m_panel->show();
}

void TestDossierPanel::cleanup()
{
    // The panel goes first, while the portrait store it was given still exists; the next init()
    // replaces that store.
    m_panel.reset();
    settle();
    // The responder in worldTerms() refers to a local list and must not outlive that test.
    modal::setResponder({});
}

// Leaves playerName unset, which is why the player's card reads "你". The persona appears there as
// the "身份" block.
DossierInputs TestDossierPanel::inputs(const QJsonObject &state) const
{
    DossierInputs in;
    in.state = state;
    in.persona = QStringLiteral("邮差");
    in.gender = QStringLiteral("女");
    in.sessionId = 4;
    in.themeId = QStringLiteral("mist");
    return in;
}

// Without any state the panel still has the player's card, followed by a caption and one line
// saying why no characters are listed.
void TestDossierPanel::emptyStates()
{
    m_panel->render(inputs());
    settle();
    QCOMPARE(cards(*m_panel).size(), 1);
    QCOMPARE(describe(cards(*m_panel).first()),
             QStringList({"playerName:你", "savesHint:我", "dossierCap:身份", "dossierText:邮差"}));
    QVERIFY(!childNamed(*m_panel, QStringLiteral("sectionToggle")));
    QCOMPARE(static_cast<QLabel *>(childNamed(*m_panel, QStringLiteral("dossierCap")))->text(), QStringLiteral("人 物"));
    QCOMPARE(static_cast<QLabel *>(childNamed(*m_panel, QStringLiteral("meEmpty")))->text(),
             QStringLiteral("故事里立住的人物会在这里留下档案。"));

    // A failed state changes that line, and an empty persona removes the whole "身份" block, caption
    // included.
    DossierInputs failed = inputs();
    failed.stateFailed = true;
    failed.persona.clear();
    m_panel->render(failed);
    settle();
    QCOMPARE(describe(cards(*m_panel).first()), QStringList({"playerName:你", "savesHint:我"}));
    QCOMPARE(static_cast<QLabel *>(childNamed(*m_panel, QStringLiteral("meEmpty")))->text(),
             QStringLiteral("旁白这一轮没接上，人物档案还没生成。你接着往下走一轮，就会补上。"));
}

// With an empty dossiers list the characters list fills the cards. Names are trimmed and blank
// ones dropped: two entries give one character card, which makes two cards with the player's.
void TestDossierPanel::charactersStandInForDossiers()
{
    m_panel->render(inputs(json(R"({"dossiers":[],"characters":[{"name":"  老周 ","detail":"白发苍苍的老人"},
                                    {"name":" ","detail":"没人"}]})")));
    settle();
    const QList<QWidget *> all = cards(*m_panel);
    QCOMPARE(all.size(), 2);
    QCOMPARE(describe(all.at(1)), QStringList({"commAuthor:老周", "dossierCap:已知", "dossierText:白发苍苍的老人"}));
    QVERIFY(!childNamed(*m_panel, QStringLiteral("meEmpty")));
    // The detail is the look the portrait is matched by: the old man's picture.
    QCOMPARE(m_portraits->storyPortraits().value(QStringLiteral("老周")), QStringLiteral("m07"));
    // The two maps differ in form: the story map keeps the short id "m07", the speaker map the
    // resource path of the same picture.
    QCOMPARE(m_portraits->speakerPortraits().value(QStringLiteral("老周")), QStringLiteral(":/assets/portraits/m07.jpg"));
}

void TestDossierPanel::folding_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("80 characters show whole") << 80;
    QTest::newRow("81 characters fold") << 81;
}

void TestDossierPanel::folding()
{
    QFETCH(int, length);
    // One repeated character with a different one at the end. At length 81 the first 80 are all
    // the repeated one, so the cut loses exactly the last character; at length 80 nothing is lost.
    const QString text = QString(length - 1, QChar(0x5b57)) + QStringLiteral("尾");
    QJsonObject state;
    state.insert(QStringLiteral("dossiers"), QJsonArray{QJsonObject{{"name", "李雷"}, {"background", text}}});
    m_panel->render(inputs(state));
    settle();

    // Index 0 is the player's card.
    QWidget *card = cards(*m_panel).at(1);
    QLabel *body = nullptr;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->objectName() == QStringLiteral("dossierText"))
            body = label;
    }
    QVERIFY(body);
    QVERIFY(body->textInteractionFlags() & Qt::TextSelectableByMouse);
    QPushButton *fold = card->findChild<QPushButton *>(QStringLiteral("foldButton"));
    // The limit is inclusive: 80 characters stay whole and get no button.
    if (length <= 80) {
        QCOMPARE(body->text(), text);
        QVERIFY(!fold);
        return;
    }
    QCOMPARE(body->text(), text.left(80) + QStringLiteral("…"));
    QVERIFY(fold);
    QCOMPARE(fold->text(), QStringLiteral("展开全文"));
    fold->click();
    QCOMPARE(body->text(), text);
    QCOMPARE(fold->text(), QStringLiteral("收起"));
    fold->click();
    QCOMPARE(body->text(), text.left(80) + QStringLiteral("…"));
    QCOMPARE(fold->text(), QStringLiteral("展开全文"));

    // A fold state does not survive a render.
    fold->click();
    m_panel->render(inputs(state));
    settle();
    QPushButton *again = cards(*m_panel).at(1)->findChild<QPushButton *>(QStringLiteral("foldButton"));
    QCOMPARE(again->text(), QStringLiteral("展开全文"));
}

// Blocks with equal text are shown once, ignoring letter case. For 甲, "Calm", "calm" and "CALM"
// leave just the appearance; for 乙, the profile equals the personality and is dropped while the
// personality stays. The player's personality equals the persona "邮差" and is dropped as well.
void TestDossierPanel::duplicateBlocksAreLeftOut()
{
    m_panel->render(inputs(json(R"({
        "player":{"personality":"邮差","appearance":"高个","status":"累"},
        "dossiers":[
            {"name":"甲","personality":"Calm","appearance":"calm","profile":"CALM","relation":"友好"},
            {"name":"乙","personality":"冷淡","appearance":"瘦","profile":"冷淡","background":"北方人","impression":"可信"},
            {"name":"丙","personality":"冷淡","profile":"爱笑","gender":"女","age":"二十","role":"店主"},
            {"name":"丁"},
            {"name":"  "}
        ]})")));
    settle();
    const QList<QWidget *> all = cards(*m_panel);
    // The player and four named characters; the entry with the blank name gets no card.
    QCOMPARE(all.size(), 5);
    QCOMPARE(describe(all.at(0)), QStringList({"playerName:你", "savesHint:我", "dossierCap:身份", "dossierText:邮差",
                                               "dossierCap:外貌", "dossierText:高个", "dossierCap:眼下",
                                               "dossierText:累"}));
    QCOMPARE(describe(all.at(1)),
             QStringList({"commAuthor:甲", "dossierCap:态度", "dossierText:友好", "dossierCap:外貌", "dossierText:calm"}));
    QCOMPARE(describe(all.at(2)),
             QStringList({"commAuthor:乙", "dossierCap:性格", "dossierText:冷淡", "dossierCap:外貌", "dossierText:瘦",
                          "dossierCap:背景", "dossierText:北方人", "dossierCap:我的想法", "dossierText:可信"}));
    // Gender, age and role share one line, joined by dots, and a profile that repeats nothing has
    // its own "已知" block.
    QCOMPARE(describe(all.at(3)), QStringList({"commAuthor:丙", "savesHint:女 · 二十 · 店主", "dossierCap:性格",
                                               "dossierText:冷淡", "dossierCap:已知", "dossierText:爱笑"}));
    // A name alone is enough for a card.
    QCOMPARE(describe(all.at(4)), QStringList({"commAuthor:丁"}));
}

// The value is pasted into the JSON as it stands, so the quoted 50 becomes a string, not a number.
// An empty value leaves the key out, and an empty line means that no affinity line is expected. Of
// these rows only the whole numbers from zero up, 0 and 73, give a line.
void TestDossierPanel::affinity_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    QTest::newRow("zero") << "0" << "好感 0 / 100";
    QTest::newRow("whole number") << "73" << "好感 73 / 100";
    QTest::newRow("missing") << "" << "";
    QTest::newRow("negative") << "-5" << "";
    QTest::newRow("string") << "\"50\"" << "";
    QTest::newRow("fraction") << "3.5" << "";
}

void TestDossierPanel::affinity()
{
    QFETCH(QString, value);
    QFETCH(QString, line);
    const QString entry = value.isEmpty() ? QStringLiteral(R"({"name":"李雷"})")
                                          : QStringLiteral(R"({"name":"李雷","affinity":%1})").arg(value);
    // The bytes from toUtf8() live until the end of this full expression, long enough for json()
    // to parse them.
    m_panel->render(inputs(json(QStringLiteral(R"({"dossiers":[%1]})").arg(entry).toUtf8().constData())));
    settle();
    const QStringList lines = describe(cards(*m_panel).at(1));
    if (line.isEmpty())
        QCOMPARE(lines, QStringList{"commAuthor:李雷"});
    else
        QCOMPARE(lines, QStringList({"commAuthor:李雷", "dossierText:" + line}));
}

void TestDossierPanel::worldTerms()
{
    QList<modal::Request> asked;
    // Records the request and answers at once, so a click returns without a dialog waiting for a
    // user.
    modal::setResponder([&asked](const modal::Request &request) {
        asked.append(request);
        return modal::Answer{};
    });
    const QJsonObject state = json(R"({"worldTerms":[{"term":"潮汐税","desc":"每月一次"},{"term":" ","desc":"无名"},
                                                     {"term":"A&B"}]})");
    m_panel->render(inputs(state));
    settle();

    auto *toggle = qobject_cast<QPushButton *>(childNamed(*m_panel, QStringLiteral("sectionToggle")));
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), QStringLiteral("世 界 ▸"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("点一下展开世界词条"));
    const QList<QPushButton *> terms = m_panel->findChildren<QPushButton *>(QStringLiteral("termButton"));
    // Three entries, of which the one with the blank term is left out.
    QCOMPARE(terms.size(), 2);
    QCOMPARE(terms.at(0)->text(), QStringLiteral("· 潮汐税"));
    QCOMPARE(terms.at(1)->text(), QStringLiteral("· A&&B"));  // shown as "A&B", not as a shortcut
    QWidget *body = terms.at(0)->parentWidget();
    QVERIFY(body->isHidden());

    // click() works on an enabled button even while its parent is hidden, so the terms can be
    // tried before the section is opened.
    terms.at(0)->click();
    terms.at(1)->click();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).title, QStringLiteral("潮汐税"));
    QCOMPARE(asked.at(0).text, QStringLiteral("每月一次"));
    QCOMPARE(asked.at(0).parent, m_panel->window());
    // The doubled ampersand belongs to the button text alone; the dialog title has the term as
    // written.
    QCOMPARE(asked.at(1).title, QStringLiteral("A&B"));
    QCOMPARE(asked.at(1).text, QStringLiteral("这条设定还没展开。"));

    toggle->click();
    QVERIFY(m_panel->worldTermsExpanded());
    QVERIFY(!body->isHidden());
    QCOMPARE(toggle->text(), QStringLiteral("世 界 ▾"));

    // The toggle's state outlives the render and a new story; the body shows at once.
    DossierInputs next = inputs(state);
    next.sessionId = 9;
    next.playerName = QStringLiteral("别人");
    m_panel->render(next);
    settle();
    // The render built a new button, so the earlier pointer must not be used any more.
    toggle = qobject_cast<QPushButton *>(childNamed(*m_panel, QStringLiteral("sectionToggle")));
    QCOMPARE(toggle->text(), QStringLiteral("世 界 ▾"));
    QVERIFY(!m_panel->findChildren<QPushButton *>(QStringLiteral("termButton")).first()->parentWidget()->isHidden());
}

void TestDossierPanel::portraitsAreRecordedOnce()
{
    QSignalSpy changed(m_panel.get(), &DossierPanel::portraitsChanged);
    const QJsonObject state = json(R"({"player":{"appearance":"短发"},"dossiers":[{"name":"李雷","gender":"男"},
                                                                                  {"name":"韩梅梅","gender":"女"}]})");
    m_panel->render(inputs(state));
    // Three portraits are recorded, the player's and two characters', yet the render emits a
    // single signal. It is emitted within render(), so no waiting is needed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_portraits->speakerPortraits().size(), 3);
    QCOMPARE(m_portraits->playerPortrait(), QStringLiteral("portrait:__player__"));
    for (QWidget *card : cards(*m_panel)) {
        auto *avatar = card->findChild<QLabel *>(QStringLiteral("commAvatar"));
        QVERIFY(!avatar->pixmap().isNull());
        QCOMPARE(avatar->size(), QSize(48, 48));
    }

    // The same pictures again ask for no transcript rebuild.
    m_panel->render(inputs(state));
    QCOMPARE(changed.count(), 1);
    settle();
}

void TestDossierPanel::fixedPortraits()
{
    QSignalSpy changed(m_panel.get(), &DossierPanel::portraitsChanged);
    DossierInputs in = inputs(json(R"({"dossiers":[{"name":"玻璃","appearance":"银发"}]})"));
    m_panel->render(in);
    settle();
    QVERIFY(!cards(*m_panel).at(1)->findChild<QLabel *>(QStringLiteral("commAvatar"))->pixmap().isNull());
    // A fixed character picture is shown, not recorded.
    QVERIFY(!m_portraits->speakerPortraits().contains(QStringLiteral("玻璃")));
    QVERIFY(!m_portraits->storyPortraits().contains(QStringLiteral("玻璃")));

    // A player with a fixed picture records it for the transcript.
    changed.clear();
    in.playerName = QStringLiteral("玻璃");
    // An empty store makes the player's picture a new entry, so the next render has something to
    // signal.
    StoryPortraits fresh;
    m_panel->setPortraits(&fresh);
    m_panel->render(in);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(fresh.speakerPortraits().value(kPlayerPortraitKey), QStringLiteral(":/assets/glass.png"));
    QCOMPARE(fresh.playerPortrait(), QStringLiteral("portrait:__player__"));
    // The local store ends with this function, so the panel gets the lasting one back.
    m_panel->setPortraits(m_portraits.get());
    settle();
}

void TestDossierPanel::revealOrder()
{
    m_panel->render(inputs(json(R"({"worldTerms":[{"term":"潮汐税"}],
                                    "dossiers":[{"name":"李雷","relation":"友好"}]})")));
    settle();
    ShowLog log;
    log.watch(m_panel.get());

    const QList<QWidget *> all = cards(*m_panel);
    for (QWidget *card : all)
        QVERIFY(card->isHidden());
    // The sum is 8: caption and text of "身份", the player's card, the toggle, the "人 物" caption,
    // caption and text of "态度", and the character's card. Names and avatars are no steps of their
    // own; they appear with their card.
    const int expected = 2 /* 身份 */ + 1 + 1 /* toggle */ + 1 /* caption */ + 2 /* 态度 */ + 1;
    QCOMPARE(m_panel->pendingReveals(), expected);

    QTRY_COMPARE_WITH_TIMEOUT(m_panel->pendingReveals(), 0, 3000);
    QTRY_COMPARE(log.order.size(), expected);
    const auto name = [](QObject *o) {
        if (auto *label = qobject_cast<QLabel *>(o))
            return label->objectName() + QLatin1Char(':') + label->text();
        if (auto *button = qobject_cast<QPushButton *>(o))
            return button->objectName() + QLatin1Char(':') + button->text();
        return o->objectName();
    };
    QStringList shown;
    for (QObject *o : std::as_const(log.order))
        shown.append(name(o));
    // A card comes after its blocks, so it appears already filled.
    QCOMPARE(shown, QStringList({"dossierCap:身份", "dossierText:邮差", "communityCard", "sectionToggle:世 界 ▸",
                                 "dossierCap:人 物", "dossierCap:态度", "dossierText:友好", "communityCard"}));
    QCOMPARE(log.order.at(2), all.at(0));
    QCOMPARE(log.order.at(7), all.at(1));
    for (QWidget *card : all)
        QVERIFY(card->isVisible());
}

void TestDossierPanel::renderDuringReveal()
{
    QJsonArray dossiers;
    // Counted as in revealOrder(), this makes 3 steps for the player, 1 caption and 3 for each of
    // 12 characters, 40 in all: enough to interrupt the reveal halfway.
    for (int i = 0; i < 12; ++i)
        dossiers.append(QJsonObject{{"name", QStringLiteral("人物%1").arg(i)}, {"relation", "友好"}});
    const QJsonObject state{{"dossiers", dossiers}};
    m_panel->render(inputs(state));
    // A QPointer turns null when its widget is destroyed, so the check below can tell without
    // touching freed memory.
    QList<QPointer<QWidget>> earlier;
    for (QWidget *w : m_panel->findChildren<QWidget *>())
        earlier.append(w);
    // Read before the event loop runs again, so this is the full count.
    const int all = m_panel->pendingReveals();
    QTRY_VERIFY(m_panel->pendingReveals() < all);  // part of the column is out
    // Makes sure that the second render really interrupts a reveal that has begun but not ended.
    QVERIFY(m_panel->pendingReveals() > 0);

    m_panel->render(inputs(state));
    ShowLog log;
    // Watching starts before settle(), so a widget of the earlier column that got shown late would
    // be logged too.
    log.watch(m_panel.get());
    settle();
    for (const QPointer<QWidget> &w : std::as_const(earlier))
        QVERIFY(!w);  // the earlier column is gone, none of it is shown again

    QTRY_COMPARE_WITH_TIMEOUT(m_panel->pendingReveals(), 0, 3000);
    // Guards the first() call below, which needs a list that isn't empty.
    QVERIFY(!log.order.isEmpty());
    auto *first = qobject_cast<QLabel *>(log.order.first());
    QVERIFY(first);
    QCOMPARE(first->text(), QStringLiteral("身份"));  // from the top again
    for (QWidget *card : cards(*m_panel))
        QVERIFY(card->isVisible());
}

LOOMERY_TEST_MAIN(TestDossierPanel)
#include "tst_dossierpanel.moc"
