#pragma once

#include <QString>

// The texts the inbox derives from the service's data: list previews, search
// titles and snippets. Lengths are counted in UTF-16 code units; a cut never
// splits a surrogate pair.


// The trimmed nickname, or the trimmed user name when the nickname is blank.
QString personName(const QString &nickname, const QString &username);

// One line of a private conversation: the draft as "[草稿] …" when there is
// one, else the last message, "我：" before the own one; at most 28 units.
QString conversationPreview(const QString &lastBody, const QString &draft, bool fromMe);
// One line of a group: the draft, else the last message, else "还没有消息".
QString groupPreview(const QString &lastBody, const QString &draft);

// The first character of a group's name (a whole surrogate pair), or "群".
QString groupInitial(const QString &name);

// One found message of the chat-history search: its body on one line, or a
// word for its kind when it has no text; at most 42 units.
QString historySnippet(const QString &body, const QString &kind);
// "我 · 与 NAME 的私聊" for the own message, else "NAME · 私聊".
QString privateHitTitle(const QString &name, bool fromMe);
// "GROUP · SENDER", the sender "我" for the own message and "群成员" when blank.
QString groupHitTitle(const QString &group, const QString &sender, bool fromMe);
