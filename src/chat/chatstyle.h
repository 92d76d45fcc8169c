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

// Bubbles of one side of the conversation (own: the accent gradient, the
// other side: the alternate card colour with a border).
QString chatTextBubbleStyle(const ChatColours &colours, bool own);
QString chatMergedCardStyle(const ChatColours &colours, bool own);
QString chatPictureBubbleStyle();
QString chatVideoBubbleStyle(const ChatColours &colours, bool own);
QString chatFileCardStyle(const ChatColours &colours, bool own);
QString chatFileNameStyle(const ChatColours &colours, bool own);
QString chatFileSizeStyle(const ChatColours &colours, bool own);
QString chatReadMarkStyle(const ChatColours &colours);
