/*
 * Runs a real MainWindow through theme switches and checks what they leave in the window, in
 * QSettings, in the application's style sheet and in the pixmap cache. The tests call applyTheme
 * directly, or open the picker while a modal responder plays the user. The last one fills a fake
 * community service with data and compares widget counts from before and after. Settings and the
 * responder outlive a window, so they are reset around each test.
 */
#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"
#include "theme/themedialog.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>

// Switching themes while the program runs: through applyTheme and the picker.
class TestThemeSwitch : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }
    // Runs after a failed check too, so one test's scripted answer can't reach a dialog opened by
    // the next.
    void cleanup() { modal::setResponder({}); }
    void applyThemeRestylesAndRemembers_data();
    void applyThemeRestylesAndRemembers();
    void pickerAppliesTheChosenCard();
    void texturesAreDecodedOncePerTheme();
    void pagesOpenedBeforeLeaveFewWidgets();
};

void TestThemeSwitch::applyThemeRestylesAndRemembers_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("applied");
    QTest::newRow("starry") << "starry" << "starry";
    QTest::newRow("bookcase") << "bookcase" << "bookcase";
    // Keys are matched exactly, with neither case nor blanks forgiven, and a key that matches
    // nothing becomes "mist".
    QTest::newRow("other case falls back") << "Arcane" << "mist";
    QTest::newRow("leading blank falls back") << " starry" << "mist";
}

void TestThemeSwitch::applyThemeRestylesAndRemembers()
{
    QFETCH(QString, requested);
    QFETCH(QString, applied);
    MainWindow window;
    window.applyTheme(requested);
    QCOMPARE(window.m_theme, applied);
    // The applied key is stored, not the requested one: after " starry" the settings hold "mist".
    QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), applied);
    QCOMPARE(window.m_chatView->document()->defaultStyleSheet(), chatStyleForTheme(applied));
    QCOMPARE(window.m_stateView->document()->defaultStyleSheet(), stateStyleForTheme(applied));
    QCOMPARE(qApp->styleSheet(), composeAppStyleSheet(applied));
}

void TestThemeSwitch::pickerAppliesTheChosenCard()
{
    MainWindow window;
    // Stands in for the user: the dialog exists while this runs, so a card can be clicked before
    // Accepted is returned. If the cast fails or there aren't four cards, nothing is clicked and
    // the comparisons below decide.
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        if (request.kind == modal::Kind::Dialog) {
            auto *dialog = qobject_cast<ThemeDialog *>(request.dialog);
            if (dialog && dialog->cards().size() == 4)
                dialog->cards().at(3)->click();
            answer.dialogResult = QDialog::Accepted;
        }
        return answer;
    });
    window.openThemeDialog();
    QCOMPARE(window.m_theme, themeOptions().at(3).key);
    QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), themeOptions().at(3).key);
}

void TestThemeSwitch::texturesAreDecodedOncePerTheme()
{
    // Every widget whose rule names a texture loads it by its path; a load
    // that finds the decoded picture shares it (the same cache key), one that
    // does not decodes the file again.
    const auto sharedLoad = [](const QString &theme, const QString &part) {
        const QString path = themeTexturePath(theme, part);
        const QPixmap first(path);
        const QPixmap second(path);
        // Null pixmaps share the cache key 0, so without the null check two failed loads would
        // pass as a shared picture.
        return !first.isNull() && first.cacheKey() == second.cacheKey();
    };
    MainWindow window;
    window.show();
    for (const QString &theme : {QStringLiteral("bookcase"), QStringLiteral("starry"), QStringLiteral("arcane")}) {
        window.applyTheme(theme);
        for (const QString &part : {QStringLiteral("bg"), QStringLiteral("card"), QStringLiteral("btn"),
                                    QStringLiteral("btnHover")})
            QVERIFY2(sharedLoad(theme, part), qPrintable(theme + QLatin1Char('/') + part));
    }

    // The pictures of the theme before are let go.
    const QPixmap held(themeTexturePath(QStringLiteral("arcane"), QStringLiteral("bg")));
    // held keeps the old picture alive, so the load below gets a different key only if the cache
    // entry is gone and the file is decoded anew.
    window.applyTheme(QStringLiteral("mist"));
    QVERIFY(QPixmap(themeTexturePath(QStringLiteral("arcane"), QStringLiteral("bg"))).cacheKey() != held.cacheKey());
    QVERIFY(sharedLoad(QStringLiteral("mist"), QStringLiteral("btn")));
}

void TestThemeSwitch::pagesOpenedBeforeLeaveFewWidgets()
{
    // A switch polishes every widget there is, so what the user opened
    // before must not leave widgets behind: the feed of 150 posts and the
    // messages page of 400 conversations keep only their frames once left.
    FakeCommunityService service;
    QVERIFY(service.listen());
    // The service has to listen before its address can be taken, and the address is in place
    // before the window exists.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const int me = service.addUser(QStringLiteral("me"), QStringLiteral("secret1"), QStringLiteral("我"));
    // One message to me from each of 400 users makes 400 conversations; users 0 to 149 also write
    // one post each, which gives the feed its 150.
    for (int i = 0; i < 400; ++i) {
        const int peer = service.addUser(QStringLiteral("u%1").arg(i), QStringLiteral("secret1"),
                                         QStringLiteral("用户%1").arg(i));
        service.sendMessage(peer, me, QStringLiteral("你好"));
        if (i < 150)
            service.addPost(peer, QStringLiteral("帖子%1").arg(i), QStringLiteral("正文"));
    }
    {
        MainWindow window;
        window.resize(1000, 800);
        window.show();
        const int atStart = int(window.findChildren<QWidget *>().size());
        window.m_community->setToken(service.loginToken(me));
        window.m_currentUser = CommunityClient::userFromJson(service.userJson(me, me));
        // The manager is the parent of its replies, so finding none means they have been deleted
        // as well as answered.
        const auto answered = [&] { return window.m_network->findChildren<QNetworkReply *>().isEmpty(); };

        window.openCommunityPage();
        QTRY_VERIFY_WITH_TIMEOUT(!window.m_feedPage.feedLoading && answered(), 20000);
        QCOMPARE(window.m_feedPage.feedPosts.size(), 150);
        window.openMessagesPage();
        QTRY_VERIFY_WITH_TIMEOUT(window.m_messagesState.conversationEntries.size() == 400 && answered(), 20000);
        const int onMessages = int(window.findChildren<QWidget *>().size());
        // The limit leaves room for two extra widgets per conversation while the list is open.
        QVERIFY2(onMessages < atStart + 800, qPrintable(QStringLiteral("%1 -> %2").arg(atStart).arg(onMessages)));

        window.fadeToPage(window.m_startPage);
        window.applyTheme(QStringLiteral("starry"));
        // Widgets released with deleteLater() would still be counted; this carries out their
        // deletion without waiting for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int left = int(window.findChildren<QWidget *>().size());
        QVERIFY2(left < atStart + 100, qPrintable(QStringLiteral("%1 -> %2").arg(atStart).arg(left)));
        window.applyTheme(QStringLiteral("mist"));
        window.m_community->clearToken();
    }
    platform::CredentialStore::instance().remove(QStringLiteral("community/token"));
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

LOOMERY_TEST_MAIN(TestThemeSwitch)
#include "tst_themeswitch.moc"
