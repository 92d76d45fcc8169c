#pragma once

#include "fakes/fakehttpserver.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

// An in-memory community service answering every endpoint the community
// client calls. Model API for tests (all synchronous; ids start at 1):
//   addUser(account, password, nickname, admin) -> user id
//   loginToken(userId)                          -> a valid token, as a login issues
//   setLatestVersion(latest, notes, url)        -> answer of /api/app/version
//   putMedia(path, bytes) / mediaBytes(path)    -> stored media ("/media/...")
//   addPost(authorId, title, content, ...)      -> post id
// (see the class for the rest)
class FakeCommunityService : public FakeHttpServer
{
    Q_OBJECT
public:
    static constexpr const char *ExpiredText = "登录已失效，请重新登录";

    explicit FakeCommunityService(QObject *parent = nullptr);
    ~FakeCommunityService() override;

    // Users and tokens
    int addUser(const QString &account, const QString &password, const QString &nickname,
                bool admin = false);
    QString loginToken(int userId);
    void revokeTokens(int userId);
    void setOnline(int userId, bool online);

    // App version
    void setLatestVersion(const QString &latest, const QString &notes, const QString &url);

    // Media
    void putMedia(const QString &path, const QByteArray &bytes);
    QByteArray mediaBytes(const QString &path) const;

    // Posts
    int addPost(int authorId, const QString &title, const QString &content,
                const QStringList &images = {}, bool approved = true);

protected:
    ScriptedReply handle(const RecordedRequest &request) override;

private:
    struct Model;
    Model *d;
};
