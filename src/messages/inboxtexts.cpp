#include "messages/inboxtexts.h"

#include "ui/displaytext.h"

QString personName(const QString &nickname, const QString &username)
{
    const QString nick = nickname.trimmed();
    return nick.isEmpty() ? username.trimmed() : nick;
}

QString conversationPreview(const QString &lastBody, const QString &draft, bool fromMe)
{
    const QString body = lastBody.simplified();
    const QString pending = draft.simplified();
    QString preview;
    if (!pending.isEmpty())
        preview = QStringLiteral("[草稿] ") + pending;
    else if (fromMe)
        preview = QStringLiteral("我：") + body;
    else
        preview = body;
    return cutWithEllipsis(preview, 28);
}

QString groupPreview(const QString &lastBody, const QString &draft)
{
    const QString pending = draft.simplified();
    QString preview = pending.isEmpty() ? lastBody.simplified() : QStringLiteral("[草稿] ") + pending;
    if (preview.isEmpty())
        preview = QStringLiteral("还没有消息");
    return cutWithEllipsis(preview, 28);
}

QString groupInitial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("群");
    const int length = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
    return name.left(length);
}

QString historySnippet(const QString &body, const QString &kind)
{
    QString snippet = body.simplified();
    if (snippet.isEmpty()) {
        if (kind == QLatin1String("image"))
            snippet = QStringLiteral("[图片]");
        else if (kind == QLatin1String("video"))
            snippet = QStringLiteral("[视频]");
        else if (kind == QLatin1String("voice"))
            snippet = QStringLiteral("[语音]");
        else if (kind == QLatin1String("file"))
            snippet = QStringLiteral("[文件]");
        else
            snippet = QStringLiteral("[消息]");
    }
    return cutWithEllipsis(snippet, 42);
}

QString privateHitTitle(const QString &name, bool fromMe)
{
    return fromMe ? QStringLiteral("我 · 与 %1 的私聊").arg(name) : QStringLiteral("%1 · 私聊").arg(name);
}

QString groupHitTitle(const QString &group, const QString &sender, bool fromMe)
{
    QString who = sender.trimmed();
    if (fromMe)
        who = QStringLiteral("我");
    else if (who.isEmpty())
        who = QStringLiteral("群成员");
    return QStringLiteral("%1 · %2").arg(group.trimmed(), who);
}
