// Every field a screen reader lands on says what it is for: the inputs and
// text views of the window's pages and of the dialogs that hold inputs,
// read through their accessible interfaces.

#include "chat/chatwindow.h"
#include "chat/textresultdialog.h"
#include "community/communityfixture.h"
#include "messages/chatsearchdialog.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The inputs and text views below root whose accessible name is empty, as
// "class objectName" texts. The line edit inside a combo or spin box is that
// box's own part and is named by it.
QStringList unnamedFields(QWidget *root)
{
    QStringList unnamed;
    // The search goes through all levels and takes in hidden widgets, so pages behind the current
    // one are covered too.
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const bool field = qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
                           || qobject_cast<QTextEdit *>(widget) || qobject_cast<QComboBox *>(widget)
                           || qobject_cast<QAbstractSpinBox *>(widget);
        if (!field)
            continue;
        QWidget *parent = widget->parentWidget();
        if (qobject_cast<QLineEdit *>(widget)
            && (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractSpinBox *>(parent)))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        // A field without an accessible interface counts as unnamed, and so does a name made only
        // of spaces.
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                   widget->objectName());
    }
    return unnamed;
}

// Finds an open window by its type, for those that do not come through the fixture's dialog
// handler. Gives the first match, or null if there is none yet.
template<typename T>
T *topLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    }
    return nullptr;
}

}  // namespace

// Each row brings up one place with fields and gathers those without a name. The list is judged
// only at the end, so one failure names all the fields at fault in that place.
class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fieldsAreNamed_data();
    void fieldsAreNamed();

private:
    CommunityFixture f;
    int m_alice = 0;
    int m_bob = 0;
};

void TestAccessibleNames::init()
{
    f.start();
    m_alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = f.service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    f.service->setFollow(m_alice, m_bob, true);
}

void TestAccessibleNames::cleanup()
{
    f.stop();
}

void TestAccessibleNames::fieldsAreNamed_data()
{
    // Each name must match a branch of the test; one that matches none leaves looked false and
    // fails.
    QTest::addColumn<QString>("where");
    for (const char *where : {"pages", "post composer", "nickname", "new group", "post view", "story sharing",
                              "private chat", "chat search", "text result"})
        QTest::newRow(where) << QString::fromUtf8(where);
}

void TestAccessibleNames::fieldsAreNamed()
{
    QFETCH(QString, where);
    MainWindow &w = f.signIn(m_alice);
    QStringList unnamed;
    // Guards against an empty pass: a dialog that never opened would leave the list of unnamed
    // fields empty as well.
    bool looked = false;
    // Dialogs run through the modal seam are looked at while they are up.
    f.onDialog = [&](QDialog *dialog) {
        looked = true;
        unnamed << unnamedFields(dialog);
        // Rejecting closes the dialog once its fields are read, so the call that opened it can
        // return.
        return int(QDialog::Rejected);
    };

    if (where == QLatin1String("pages")) {
        w.openMessagesPage();
        QTRY_VERIFY_WITH_TIMEOUT(f.service->requestCount() > 0, 10000);
        w.openMePage();
        // The sign-in page, the start and game pages, the Me page, the
        // community page and the messages page are built by now.
        unnamed = unnamedFields(&w);
        looked = true;
    } else if (where == QLatin1String("post composer")) {
        w.openCommunityComposer();
    } else if (where == QLatin1String("nickname")) {
        w.openMePage();
        w.editNickname();
    } else if (where == QLatin1String("new group")) {
        w.openCreateGroupDialog();
        // This dialog may come up after the call has returned, so it is waited for. The composer
        // and nickname rows have no such wait: their dialogs must have been looked at by the time
        // the call returns.
        QTRY_VERIFY_WITH_TIMEOUT(looked, 10000);
    } else if (where == QLatin1String("post view")) {
        const int post = f.service->addPost(m_bob, QStringLiteral("雨夜"), QStringLiteral("正文"),
                                            QStringLiteral("post"));
        // The post was added after sign-in, so the feed is loaded again before the post is opened.
        w.refreshCommunityFeed();
        f.waitForFeed();
        w.openCommunityPost(post);
        QTRY_VERIFY_WITH_TIMEOUT(looked, 10000);
    } else if (where == QLatin1String("story sharing")) {
        SessionInfo info;
        info.title = QStringLiteral("雨夜港");
        info.profile = QStringLiteral("林");
        // The session and its one message are stored before the share dialog opens, so there is a
        // story to share.
        const int id = w.m_db.createSession(info);
        w.m_db.appendMessage(id, QStringLiteral("assistant"), QStringLiteral("夜里下雨。"));
        w.openShareStoryDialog();
    } else if (where == QLatin1String("private chat")) {
        w.openChatDialog(m_bob, QStringLiteral("阿博"));
        ChatWindow *chat = nullptr;
        // The macro evaluates its condition again on each try, so the assignment inside keeps
        // looking until the window exists.
        QTRY_VERIFY_WITH_TIMEOUT((chat = topLevel<ChatWindow>()) != nullptr, 10000);
        unnamed = unnamedFields(chat);
        looked = true;
        chat->close();
    } else if (where == QLatin1String("chat search")) {
        w.openChatSearchDialog(m_bob, QStringLiteral("阿博"), ChatRowMap{}, nullptr, nullptr);
        // Looked up without a retry, so the search dialog must exist as soon as the call returns.
        ChatSearchDialog *search = topLevel<ChatSearchDialog>();
        QVERIFY(search);
        unnamed = unnamedFields(search);
        looked = true;
        delete search;
    } else if (where == QLatin1String("text result")) {
        // The dialog is built but not run, so it is read here directly and deleted by the test.
        // Its title must also serve as the accessible name of the text view.
        const TextResultDialog d = buildTextResultDialog(&w, QStringLiteral("翻译结果"), QSize(400, 300),
                                                         QStringLiteral("原文"), QStringLiteral("复制"));
        unnamed = unnamedFields(d.dialog);
        looked = true;
        QCOMPARE(QAccessible::queryAccessibleInterface(d.text)->text(QAccessible::Name), QStringLiteral("翻译结果"));
        delete d.dialog;
    }
    // Checked before the list, so that a place that never opened is reported as such.
    QVERIFY2(looked, "the dialog never came up");
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

LOOMERY_TEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
