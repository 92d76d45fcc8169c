/*
 * Supplies the chat's emoji as one fixed list, built on the first call and handed out by reference
 * from then on.
 */
#include "chat/chatemoji.h"

const QStringList &chatEmojiList()
{
    // A static local outlives the call, so callers may keep the reference. The escaped heart ends
    // in U+FE0F, which asks for its coloured form.
    static const QStringList list = {
        QStringLiteral("😀"), QStringLiteral("😁"), QStringLiteral("😂"), QStringLiteral("🤣"), QStringLiteral("😊"),
        QStringLiteral("😍"), QStringLiteral("😘"), QStringLiteral("😜"), QStringLiteral("🤔"), QStringLiteral("😎"),
        QStringLiteral("😭"), QStringLiteral("😡"), QStringLiteral("👍"), QStringLiteral("👏"), QStringLiteral("🙏"),
        QStringLiteral("🎉"), QString::fromUtf16(u"\u2764\uFE0F"), QStringLiteral("🔥"), QStringLiteral("💯"),
        QStringLiteral("🤝"), QStringLiteral("😴"), QStringLiteral("😅"), QStringLiteral("🙈"), QStringLiteral("🤗"),
        QStringLiteral("😤"), QStringLiteral("🥳"), QStringLiteral("🌹"), QStringLiteral("🍺"), QStringLiteral("🎮"),
        QString::fromUtf16(u"\u2728"),
    };
    return list;
}
