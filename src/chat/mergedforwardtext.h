#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The text body of a merged forward: several messages of a private chat
// packed into one text message. The service keeps it like any other text;
// only the clients give it meaning.
//
//   【合并转发】与 <peer name> 的聊天记录
//   <name>：<content>            one line per packed message
//   …（已截断）                   only when the text was cut
//
// A picture travels as "[[图片#f:<32 hex digits>]]" (a forward-media token
// the service issued for it) or "[[图片#<peer id>:<message id>]]" (the
// conversation and message it came from). Everything here is pure.
namespace MergedForwardText {

// What a merged-forward body starts with.
QString prefix();
// "【合并转发】与 %1 的聊天记录".
QString header(const QString &peerName);

// A composed text longer than this many UTF-16 units is cut.
inline constexpr int MaxLength = 1900;
// "\n…（已截断）": what a cut text ends with.
QString cutMark();

// One packed message: its name ("我" for the writer's own, else the peer's
// name), "：" and its content: the token marker for a picture when a token is
// given, else its peer-and-id marker; "[语音 N″]" for a voice message; the
// one-line preview for everything else (a text keeps its own line feeds).
QString line(const QJsonObject &message, const QString &peerName, int peerId, const QString &token = QString());

// The header, a line feed and the lines joined by line feeds, cut to length.
QString compose(const QString &peerName, const QStringList &lines);

// The length limit: a text of more than MaxLength units loses everything from
// the last line feed at or before MaxLength (or from MaxLength itself when
// there is none there, or only at 0; never between the halves of a surrogate
// pair) and gets the cut mark.
QString cut(const QString &text);

// A token as the service issues it: exactly 32 hexadecimal digits.
bool isToken(const QString &token);

// One line of a body as the reader sees it.
struct Entry
{
    QString name;     // the line up to its first "："; the whole line when that is missing or first
    QString content;  // after it; empty without one
    bool picture = false;  // the content is one of the two picture markers, whole
    int peerId = 0;        // of a peer-and-id marker; 0 when none or it does not fit an int
    int messageId = 0;
    QString token;         // of a token marker
};

struct Record
{
    QString title;  // the first line without "【合并转发】", trimmed; "合并转发的聊天记录" when empty
    int count = 0;  // lines after the first that are not blank
    QList<Entry> entries;
    // Title and one line per entry, "[图片]" for pictures, joined by line feeds.
    QString copyText;
};

Record read(const QString &text);

}  // namespace MergedForwardText
