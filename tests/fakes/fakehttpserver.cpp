#include "fakes/fakehttpserver.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

struct FakeHttpServer::Connection
{
};

QJsonObject FakeHttpServer::RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QUrlQuery FakeHttpServer::RecordedRequest::queryItems() const
{
    return QUrlQuery(query);
}

QByteArray FakeHttpServer::RecordedRequest::header(const QByteArray &name) const
{
    return headers.value(name.toLower());
}

QString FakeHttpServer::RecordedRequest::bearerToken() const
{
    return {};
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent) {}
FakeHttpServer::~FakeHttpServer() = default;
bool FakeHttpServer::listen(quint16) { return false; }
void FakeHttpServer::close() {}
quint16 FakeHttpServer::port() const { return 0; }
QString FakeHttpServer::baseUrl() const { return {}; }
QList<FakeHttpServer::RecordedRequest> FakeHttpServer::requests() const { return m_requests; }
void FakeHttpServer::clearRequests() { m_requests.clear(); }
FakeHttpServer::RecordedRequest FakeHttpServer::lastRequest() const { return {}; }
int FakeHttpServer::requestCount() const { return 0; }
bool FakeHttpServer::waitForRequests(int, int) { return false; }
void FakeHttpServer::scriptOnce(const QByteArray &, const QString &, const ScriptedReply &) {}
void FakeHttpServer::clearScripts() {}
void FakeHttpServer::setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
qint64 FakeHttpServer::maxBodyBytes() const { return m_maxBodyBytes; }
int FakeHttpServer::openConnections() const { return 0; }
FakeHttpServer::ScriptedReply FakeHttpServer::jsonReply(int status, const QJsonObject &object)
{
    ScriptedReply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}
QByteArray FakeHttpServer::reasonPhrase(int) { return "OK"; }
FakeHttpServer::ScriptedReply FakeHttpServer::handle(const RecordedRequest &) { return {}; }
