#pragma once

// Reaching a message row's context menu and the dialogs its entries open,
// for the tests of the chat window's message actions.

#include "chat/chatfixture.h"

#include <QDialog>
#include <QListWidget>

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

// Chooses an entry of the bubble's menu.
inline void chooseEntry(ChatFixture &f, QWidget *bubble, const QString &entry)
{
    f.menuChoices = {entry};
    emit bubble->customContextMenuRequested(QPoint(4, 4));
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
