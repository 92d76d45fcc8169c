/*
 * Runs the chat translation dialog against a fake relay on the local machine. Each test queues the
 * relay's answer, calls showChatTranslation() with a parent widget, finds the resulting dialog
 * among that widget's children and then waits for the text box to change. The relay also records
 * the requests, so the tests can check what was sent and that nothing was sent when the text is
 * blank or no relay is configured. The relay is shared by the tests, so its queue and records are
 * cleared before each one.
 */
#include "chat/chattranslation.h"
#include "fakes/fakerelay.h"
#include "services/llmmanager.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

namespace {

// Compared in full with the system message of the request, so a change of the prompt in the
// dialog's code has to be repeated here.
const QString SystemPrompt =
    QStringLiteral("你是聊天翻译。原文是中文就翻译成英文，其他语言翻译成简体中文。只输出译文，不要解释，也不要加引号。");

// The dialog deletes itself on closing, which sets this pointer to null. The other members are
// plain pointers to its children and may not be used after that.
struct TranslationDialog
{
    QPointer<QDialog> dialog;
    QLabel *original = nullptr;
    QPlainTextEdit *text = nullptr;
    QPushButton *copy = nullptr;
    QPushButton *close = nullptr;
};

// Looks the widgets up by object name, so renaming one leaves its member null. With several
// dialogs open it takes the last one found; with none it returns the struct empty.
TranslationDialog findDialog(QWidget *parent)
{
    TranslationDialog d;
    const QList<QDialog *> dialogs = parent->findChildren<QDialog *>();
    if (dialogs.isEmpty())
        return d;
    d.dialog = dialogs.last();
    d.original = d.dialog->findChild<QLabel *>(QStringLiteral("dialogBody"));
    d.text = d.dialog->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
    d.copy = d.dialog->findChild<QPushButton *>(QStringLiteral("dialogGhost"));
    d.close = d.dialog->findChild<QPushButton *>(QStringLiteral("commPrimary"));
    return d;
}

}  // namespace

class TestChatTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendsTheRequestAndShowsTheTranslation();
    void failureIsShownWithItsReason();
    void blankTextOpensNothing();
    void withoutARelayItFailsInsteadOfPlayingTheStandIn();
    void closingTheDialogDropsTheAnswer();
    void severalDialogsAtOnce();

private:
    FakeRelay m_relay;
    // Parent of the dialogs a test opens, and the place where findDialog() searches for them.
    QWidget *m_parent = nullptr;
};

void TestChatTranslation::initTestCase()
{
    QVERIFY(m_relay.listen());
}

void TestChatTranslation::init()
{
    // A reply left unused by an earlier test would otherwise answer the first request of this one.
    m_relay.clearRequests();
    m_relay.clearQueue();
    qputenv("QUILLHOLLOW_RELAY_URL", m_relay.completionsUrl().toUtf8());
    // The same token the relay is told to require below; a test that changes one of the two gets a
    // refusal.
    qputenv("QUILLHOLLOW_RELAY_TOKEN", "translate-token");
    m_relay.setRequiredToken("translate-token");
    m_parent = new QWidget;
}

void TestChatTranslation::cleanup()
{
    // Takes along the dialogs a test left open, with the clients inside them, before the relay's
    // address is withdrawn.
    delete m_parent;
    qunsetenv("QUILLHOLLOW_RELAY_URL");
    qunsetenv("QUILLHOLLOW_RELAY_TOKEN");
}

void TestChatTranslation::sendsTheRequestAndShowsTheTranslation()
{
    FakeRelay::RelayScript script;
    // The answer comes in two pieces with blanks around it. The box must end up with the pieces
    // joined, the outer blanks and line break removed, the blank between the words kept and the
    // tags shown as plain text.
    script.pieces = {QStringLiteral("  Good "), QStringLiteral("night, <b>friend</b>  \n")};
    // Leaves time to see the dialog before the answer, with its placeholder and an empty box.
    script.delayMs = 200;
    m_relay.enqueue(script);

    const QString message = QStringLiteral("  晚安，<b>朋友</b>\n");
    showChatTranslation(m_parent, message);
    const TranslationDialog d = findDialog(m_parent);
    QVERIFY(d.dialog && d.original && d.text && d.copy && d.close);
    QVERIFY(d.dialog->isVisible());
    QVERIFY(!d.dialog->isModal());
    QVERIFY(d.dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(d.dialog->windowTitle(), QStringLiteral("翻译"));
    QCOMPARE(d.dialog->size(), QSize(420, 280));
    // The message shows untrimmed and literally.
    QCOMPARE(d.original->text(), message);
    QCOMPARE(d.original->textFormat(), Qt::PlainText);
    QVERIFY(d.original->wordWrap());
    QCOMPARE(d.text->placeholderText(), QStringLiteral("翻译中…"));
    QVERIFY(d.text->toPlainText().isEmpty());
    QVERIFY(d.text->isReadOnly());
    QCOMPARE(d.copy->text(), QStringLiteral("复制译文"));
    QCOMPARE(d.close->text(), QStringLiteral("关闭"));

    QTRY_COMPARE_WITH_TIMEOUT(d.text->toPlainText(), QStringLiteral("Good night, <b>friend</b>"), 10000);
    QCOMPARE(m_relay.requests().size(), 1);
    const FakeHttpServer::RecordedRequest request = m_relay.requests().first();
    QCOMPARE(request.header("x-app-token"), QByteArray("translate-token"));
    const QJsonObject body = request.json();
    QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("deepseek-chat"));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    // Only the instruction and the message itself are sent, nothing else from the conversation.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("content")).toString(), SystemPrompt);
    QCOMPARE(messages.at(1).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // The message goes out as it was given, with its leading blanks and its line break.
    QCOMPARE(messages.at(1).toObject().value(QStringLiteral("content")).toString(),
             QStringLiteral("请翻译：\n") + message);

    d.copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Good night, <b>friend</b>"));
    d.close->click();
    // The deletion is carried out by the event loop, not inside click(), so it has to be waited
    // for.
    QTRY_VERIFY(!d.dialog);
}

void TestChatTranslation::failureIsShownWithItsReason()
{
    FakeRelay::RelayScript script;
    script.status = 503;
    m_relay.enqueue(script);

    showChatTranslation(m_parent, QStringLiteral("hello"));
    const TranslationDialog d = findDialog(m_parent);
    QVERIFY(d.dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!d.text->toPlainText().isEmpty(), 10000);
    const QString shown = d.text->toPlainText();
    QVERIFY2(shown.startsWith(QStringLiteral("翻译失败：")), qPrintable(shown));
    // Longer than the prefix alone, so some reason follows it; its wording is left open here.
    QVERIFY(shown.size() > QStringLiteral("翻译失败：").size());

    // The copy button copies whatever the box holds, the failure too.
    d.copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);

    // A relay that refuses the token fails the same way.
    m_relay.setRequiredToken("another-token");
    showChatTranslation(m_parent, QStringLiteral("hello again"));
    const TranslationDialog second = findDialog(m_parent);
    // The first dialog is still open, so this also makes sure that the second call opened one of
    // its own.
    QVERIFY(second.dialog && second.dialog != d.dialog);
    QTRY_VERIFY_WITH_TIMEOUT(second.text->toPlainText().startsWith(QStringLiteral("翻译失败：")), 10000);
}

void TestChatTranslation::blankTextOpensNothing()
{
    // The last character is a full-width space, which counts as blank like the others. A null
    // string is treated the same way.
    showChatTranslation(m_parent, QStringLiteral(" \n\t　"));
    showChatTranslation(m_parent, QString());
    QVERIFY(m_parent->findChildren<QDialog *>().isEmpty());
    QVERIFY(m_relay.requests().isEmpty());
}

void TestChatTranslation::withoutARelayItFailsInsteadOfPlayingTheStandIn()
{
    // The address can come from the environment or from the stored settings, so both have to be
    // cleared.
    qunsetenv("QUILLHOLLOW_RELAY_URL");
    QSettings().remove(QStringLiteral("relay/endpoint"));
    showChatTranslation(m_parent, QStringLiteral("你好"));
    const TranslationDialog d = findDialog(m_parent);
    QVERIFY(d.dialog && d.dialog->isVisible());
    // No wait is needed: the failure is in the box by the time showChatTranslation() returns.
    QCOMPARE(d.text->toPlainText(), QStringLiteral("翻译失败：还没有配置模型接口"));
    auto *client = d.dialog->findChild<LLMManager *>();
    QVERIFY(client);
    // The spies catch a reply even if it never reached the text box.
    QSignalSpy chunks(client, &LLMManager::chunk);
    QSignalSpy finished(client, &LLMManager::finished);
    // Longer than the client's local stand-in reply would take.
    QTest::qWait(1300);
    QCOMPARE(chunks.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(d.text->toPlainText(), QStringLiteral("翻译失败：还没有配置模型接口"));
    QVERIFY(m_relay.requests().isEmpty());
}

void TestChatTranslation::closingTheDialogDropsTheAnswer()
{
    FakeRelay::RelayScript script;
    script.pieces = {QStringLiteral("late")};
    // Long enough to close the dialog while the answer is still outstanding.
    script.delayMs = 800;
    m_relay.enqueue(script);

    showChatTranslation(m_parent, QStringLiteral("你好"));
    TranslationDialog d = findDialog(m_parent);
    QVERIFY(d.dialog);
    QPointer<LLMManager> client = d.dialog->findChild<LLMManager *>();
    QVERIFY(client);
    // Closing before the request has arrived would not test an answer that is already on its way.
    QTRY_COMPARE_WITH_TIMEOUT(m_relay.requests().size(), 1, 5000);
    d.dialog->close();
    QTRY_VERIFY(!d.dialog);
    // The client is a child of the dialog and is destroyed together with it, so no further wait is
    // needed.
    QVERIFY(!client);
    // Nothing is left to receive the answer; the next translation works.
    FakeRelay::RelayScript next;
    next.pieces = {QStringLiteral("Hello")};
    m_relay.enqueue(next);
    showChatTranslation(m_parent, QStringLiteral("你好"));
    d = findDialog(m_parent);
    QVERIFY(d.dialog);
    QTRY_COMPARE_WITH_TIMEOUT(d.text->toPlainText(), QStringLiteral("Hello"), 10000);
}

// Each dialog has its own client, so two translations can run side by side without mixing their
// answers.
void TestChatTranslation::severalDialogsAtOnce()
{
    FakeRelay::RelayScript one;
    one.pieces = {QStringLiteral("one")};
    // Holds the first reply back, so the two requests overlap.
    one.delayMs = 300;
    FakeRelay::RelayScript two;
    two.pieces = {QStringLiteral("two")};
    m_relay.enqueue(one);
    m_relay.enqueue(two);
    showChatTranslation(m_parent, QStringLiteral("一"));
    showChatTranslation(m_parent, QStringLiteral("二"));
    const QList<QDialog *> dialogs = m_parent->findChildren<QDialog *>();
    QCOMPARE(dialogs.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_relay.requests().size(), 2, 10000);
    for (QDialog *dialog : dialogs) {
        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
        QTRY_VERIFY_WITH_TIMEOUT(!text->toPlainText().isEmpty(), 10000);
    }
    QStringList shown;
    for (QDialog *dialog : dialogs)
        shown << dialog->findChild<QPlainTextEdit *>(QStringLiteral("commInput"))->toPlainText();
    // Which request reaches the relay first is not fixed, so either dialog may get either reply.
    // Sorting leaves only the rule that each answer appears once and whole.
    shown.sort();
    QCOMPARE(shown, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

LOOMERY_TEST_MAIN(TestChatTranslation)
#include "tst_chattranslation.moc"
