#pragma once

#include <QString>

// The colours and style sheets of a chat window, taken from its theme.

// The palette colours a chat window and its rows paint with.
struct ChatColours
{
    QString card, border, text, sub, muted, hover, cardAlt, accent, accentDeep, onAccent;
    bool dark = false;  // the theme is "starry" or "arcane" (as stored, before normalising)

    static ChatColours forTheme(const QString &themeId);
};

// The window's own style sheet (menus, composer card, tool and send buttons,
// the scroll bar, and the header card of the group window).
QString chatWindowStyleSheet(const ChatColours &colours);

// The time-divider pill.
QString chatPillStyle(const ChatColours &colours);

// The message column's style sheet: transparent, with the looks of the
// bubbles, file cards, read marks and time dividers of its rows. A row's
// widgets carry the object names below and the property "own" (true on the
// user's own side), so the rows need no style sheets of their own.
QString chatColumnStyleSheet(const ChatColours &colours);

namespace chatrowstyle {
inline const char *const TextBubble = "chatTextBubble";
inline const char *const MergedCard = "mergedForwardCard";
inline const char *const Picture = "chatPictureBubble";
inline const char *const Video = "chatVideoBubble";
inline const char *const FileCard = "chatFileCard";
inline const char *const FileIcon = "chatFileIcon";
inline const char *const FileName = "chatFileName";
inline const char *const FileSize = "chatFileSize";
inline const char *const ReadMark = "chatReadMark";
inline const char *const TimePill = "chatTimePill";
}  // namespace chatrowstyle

class QWidget;
// Names a row widget for the column's style sheet and puts it on its side.
void setRowStyle(QWidget *widget, const char *name, bool own);
