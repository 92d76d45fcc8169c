#pragma once

// Reaching a message row's context menu and the dialogs its entries open,
// for the tests of the chat window's message actions.

#include "chat/chatfixture.h"

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>

// The widget of a message row that carries its menu (the bubble), or null.
inline QWidget *bubbleOf(ChatWindow *chat, int id)
{
    QWidget *row = chat->rows->value(id);
    if (!row)
        return nullptr;
    for (QWidget *widget : row->findChildren<QWidget *>())
        if (widget->contextMenuPolicy() == Qt::CustomContextMenu && !widget->isHidden())
            return widget;
    return nullptr;
}

// The bubble of the newest row (rows of messages without an id are not
// registered by id).
inline QWidget *lastBubble(ChatWindow *chat)
{
    const QList<QWidget *> rows = columnRows(chat);
    if (rows.isEmpty())
        return nullptr;
    for (QWidget *widget : rows.last()->findChildren<QWidget *>())
        if (widget->contextMenuPolicy() == Qt::CustomContextMenu)
            return widget;
    return nullptr;
}

// A dialog child of the parent with this title, or null.
inline QDialog *dialogTitled(QWidget *parent, const QString &title)
{
    for (QDialog *dialog : parent->findChildren<QDialog *>())
        if (dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

// The entries the bubble's menu offers, in order ("—" for a separator); the
// menu is dismissed. Empty when no menu opened.
inline QStringList offeredEntries(ChatFixture &f, QWidget *bubble)
{
    QStringList offered;
    const auto previous = f.onRequest;
    f.onRequest = [&offered](const modal::Request &request) {
        if (request.kind != modal::Kind::Menu)
            return;
        for (QAction *action : request.menu->actions())
            offered.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    };
    f.menuChoices.clear();
    emit bubble->customContextMenuRequested(QPoint(4, 4));
    f.onRequest = previous;
    return offered;
}

// Adds a row for the message and returns what its menu offers.
inline QStringList entriesOfNewRow(ChatFixture &f, ChatWindow *chat, const QJsonObject &message)
{
    chat->buildRow(message, QByteArray());
    QWidget *bubble = lastBubble(chat);
    return bubble ? offeredEntries(f, bubble) : QStringList{QStringLiteral("(no bubble)")};
}

// Chooses an entry of the bubble's menu.
inline void chooseEntry(ChatFixture &f, QWidget *bubble, const QString &entry)
{
    f.menuChoices = {entry};
    emit bubble->customContextMenuRequested(QPoint(4, 4));
}

// "翻译" on the text (no relay is configured: the dialog says so instead of
// showing the client's local stand-in reply) and "语音转文字" on the voice
// message, whose media comes down once from the given path.
inline void checkTranslateAndTranscribe(ChatFixture &f, ChatWindow *chat, int textId, int voiceId, const QString &mediaPath)
{
    chooseEntry(f, bubbleOf(chat, textId), QStringLiteral("翻译"));
    QDialog *translation = dialogTitled(chat, QStringLiteral("翻译"));
    QVERIFY(translation);
    QCOMPARE(translation->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("翻译失败：还没有配置模型接口"));

    chooseEntry(f, bubbleOf(chat, voiceId), QStringLiteral("语音转文字"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogTitled(chat, QStringLiteral("语音转文字")), 10000);
    QCOMPARE(f.requestsTo("GET", mediaPath), 1);
    delete dialogTitled(chat, QStringLiteral("语音转文字"));
}

inline QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Makes the item with this text the current one; false when there is none.
inline bool selectItem(QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            list->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

// Answers every forward picker from now on: its entries go to `items`, and
// the entry named `choose` (the first one when empty) is the choice; the
// fixture's dialog result accepts or cancels it.
inline void answerForwardPicker(ChatFixture &f, QStringList &items, const QString &choose = QString())
{
    f.onRequest = [&items, choose](const modal::Request &request) {
        if (request.kind != modal::Kind::Dialog || request.dialog->objectName() != QLatin1String("forwardPicker"))
            return;
        auto *list = request.dialog->findChild<QListWidget *>();
        items = itemTexts(list);
        if (!choose.isEmpty())
            QVERIFY(selectItem(list, choose));
    };
}

// The dialogs run modally with this title ("选择转发对象", "多选消息").
inline int dialogsTitled(const ChatFixture &f, const QString &title)
{
    int n = 0;
    for (const modal::Request &request : f.seen)
        n += request.kind == modal::Kind::Dialog && request.title == title;
    return n;
}

// Waits until the service has received this many requests for the path.
inline bool waitForRequest(ChatFixture &f, const QByteArray &verb, const QString &path, int count = 1,
                           int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return f.requestsTo(verb, path) >= count; }, timeoutMs);
}
