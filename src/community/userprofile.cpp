/*
 * Works out what a profile dialog displays without touching a widget: texts for the header and the
 * post rows, the posts worth listing, and one status line for two independent requests. The
 * functions keep no state, so the same input gives the same choice of texts and rows.
 */
#include "community/userprofile.h"

#include "services/communityclient.h"
#include "ui/displaytext.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

constexpr int kTitleFromBody = 36;

}  // namespace

namespace profiletext {

QString metaText(const QString &username, const QString &joinedAt)
{
    QString text = QStringLiteral("@%1").arg(username);
    // The first 10 characters of an ISO time are its date, yyyy-MM-dd; a shorter text stays whole.
    if (!joinedAt.isEmpty())
        text += QStringLiteral(" · 加入于 %1").arg(joinedAt.left(10));
    return text;
}

QString postRowTitle(const QString &title, const QString &body)
{
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    // simplified() also turns line breaks into single spaces. A line of 36 units stays whole; one
    // of 37 is cut and gets the ellipsis.
    const QString line = body.simplified();
    if (line.isEmpty())
        return QStringLiteral("无标题");
    if (line.size() > kTitleFromBody)
        return cutText(line, kTitleFromBody) + QStringLiteral("…");
    return line;
}

QString postRowMeta(const QString &createdAt, int likes, int comments)
{
    // One arg() for all values: a "%1" in the service's time text stays text.
    return QStringLiteral("%1 · 赞 %2 · 评论 %3")
        .arg(communityTimeText(createdAt), QString::number(likes), QString::number(comments));
}

QString noPosts(bool own)
{
    return own ? QStringLiteral("你还没有发布作品") : QStringLiteral("TA 还没有发布作品");
}

QString postsFailed(const QString &error)
{
    return QStringLiteral("作品加载失败：") + error;
}

}  // namespace profiletext

QList<CommunityPost> profilePosts(const QJsonArray &posts)
{
    QList<CommunityPost> shown;
    for (const QJsonValue &value : posts) {
        // Counts the posts kept, not the entries read, so a skipped entry does not use up a place.
        if (shown.size() >= kProfilePostRows)
            break;
        const CommunityPost post = CommunityClient::postFromJson(value.toObject());
        if (post.id > 0)
            shown.append(post);
    }
    return shown;
}

void mergeFeedPost(QList<CommunityPost> &list, const CommunityPost &post)
{
    for (CommunityPost &entry : list) {
        if (entry.id == post.id) {
            // The entry is overwritten in place, so the list keeps its order.
            entry = post;
            return;
        }
    }
    list.append(post);
}

ProfileStatus profileStatus(const ProfileLoad &load)
{
    using Visibility = ProfileStatus::Visibility;
    // Failures are tested before loading, so a posts failure shows its message and the retry
    // button even while the profile is still loading. If both have failed, the profile's message
    // wins.
    if (load.profile == LoadState::Failed)
        return {QStringLiteral("主页加载失败：") + load.profileError, Visibility::Show, true};
    if (load.posts == LoadState::Failed)
        return {QStringLiteral("作品没加载出来，可以点「重试」"), Visibility::Show, true};
    if (load.profile == LoadState::Loading)
        return {QStringLiteral("正在加载主页…"), Visibility::Keep, false};
    if (load.own)
        return {QStringLiteral("这是你的主页"), Visibility::Show, false};
    return {QString(), Visibility::Hide, false};
}
