#include "fakes/fakecommunityservice.h"

struct FakeCommunityService::Model
{
};

FakeCommunityService::FakeCommunityService(QObject *parent) : FakeHttpServer(parent), d(new Model) {}
FakeCommunityService::~FakeCommunityService() { delete d; }
int FakeCommunityService::addUser(const QString &, const QString &, const QString &, bool) { return 0; }
QString FakeCommunityService::loginToken(int) { return {}; }
void FakeCommunityService::revokeTokens(int) {}
void FakeCommunityService::setOnline(int, bool) {}
void FakeCommunityService::setLatestVersion(const QString &, const QString &, const QString &) {}
void FakeCommunityService::putMedia(const QString &, const QByteArray &) {}
QByteArray FakeCommunityService::mediaBytes(const QString &) const { return {}; }
int FakeCommunityService::addPost(int, const QString &, const QString &, const QStringList &, bool) { return 0; }
FakeHttpServer::ScriptedReply FakeCommunityService::handle(const RecordedRequest &) { return {}; }
