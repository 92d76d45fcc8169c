#include "fakes/fakerelay.h"

FakeRelay::FakeRelay(QObject *parent) : FakeHttpServer(parent) {}
void FakeRelay::enqueue(const RelayScript &script) { m_queue.enqueue(script); }
void FakeRelay::enqueueNonStreamed(const QString &content, int status)
{
    RelayScript s;
    s.content = content;
    s.status = status;
    m_queue.enqueue(s);
}
int FakeRelay::pendingScripts() const { return m_queue.size(); }
void FakeRelay::clearQueue() { m_queue.clear(); }
void FakeRelay::setRequiredToken(const QByteArray &token) { m_requiredToken = token; }
QString FakeRelay::completionsUrl() const { return baseUrl() + QLatin1String(Path); }
QByteArray FakeRelay::sseBytes(const RelayScript &) { return {}; }
QString FakeRelay::defaultStateContent() { return {}; }
FakeHttpServer::ScriptedReply FakeRelay::handle(const RecordedRequest &) { return {}; }
