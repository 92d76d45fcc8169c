/*
 * Runs a small HTTP/1.x server on loopback for tests. Bytes from a socket gather in that socket's
 * Connection, processBuffer cuts one whole request out of them, and dispatch records it and picks
 * the answer: a matching one-time script first, otherwise the virtual handle. sendReply then
 * writes, delays, drops, stalls or chunks that answer, and finishReply either closes the socket or
 * moves on to the next buffered request. Everything is driven by Qt signals and timers, so the
 * owning thread's event loop has to run, and a connection serves one request at a time through its
 * busy flag.
 */
#include "fakes/fakehttpserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr int MaxHeaderLines = 200;
// Both history limits apply together in record: whichever is passed first pushes out the oldest
// requests.
constexpr qsizetype MaxRecordedRequests = 10000;
constexpr qint64 MaxRecordedBodyBytes = 256LL * 1024 * 1024;

// Looks at the first non-blank byte only and does not parse. sendReply uses it to choose a
// Content-Type when the reply names none.
bool looksLikeJson(const QByteArray &body)
{
    const QByteArray t = body.trimmed();
    return t.startsWith('{') || t.startsWith('[');
}

QByteArray errorBody(const QString &text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}})
        .toJson(QJsonDocument::Compact);
}

// Accepts the characters HTTP allows in a method or header name. Blanks and an empty text fail, so
// a folded header line or a space before the colon is refused by processBuffer.
bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || QByteArray("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

// Reading state of one socket. onNewConnection creates it and m_connections owns it; it is deleted
// when the socket disconnects or in close(). Aborting or disconnecting a socket can therefore free
// it at once, so set its fields before such a call and do not touch it afterwards.
struct FakeHttpServer::Connection
{
    // Unparsed bytes, starting at the first byte of the next request. They stay here until the
    // whole request has arrived, and pipelined requests wait here too.
    QByteArray buffer;
    bool busy = false;           // a reply is being prepared or sent
    bool closing = false;        // no further requests are read
    qint64 discardRemaining = 0; // body bytes of a refused request still to swallow
    // Set while a refused body is being swallowed; onReadyRead sends the 413 once discardRemaining
    // reaches 0.
    bool answerAfterDiscard = false;
    bool continueSent = false;   // "100 Continue" already sent for the request being read
};

// Returns an empty object for broken JSON and for a top-level array, so a caller cannot tell these
// from a body of {}.
QJsonObject FakeHttpServer::RecordedRequest::json() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

QUrlQuery FakeHttpServer::RecordedRequest::queryItems() const
{
    return QUrlQuery(query);
}

// Any letter case works because processBuffer stores the names in lower case. A header sent
// several times comes back as one value joined with ", ".
QByteArray FakeHttpServer::RecordedRequest::header(const QByteArray &name) const
{
    return headers.value(name.toLower());
}

// The scheme is matched without regard to case and blanks around the token are cut: "bearer  abc"
// gives "abc". Another scheme, or "Bearer" with nothing after it, gives an empty string.
QString FakeHttpServer::RecordedRequest::bearerToken() const
{
    const QByteArray value = headers.value("authorization").trimmed();
    if (value.size() < 7 || qstrnicmp(value.constData(), "bearer ", 7) != 0)
        return {};
    return QString::fromUtf8(value.mid(7).trimmed());
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    close();
}

// Port 0 lets the system pick a free one, which port() and baseUrl() then report. Listening again
// replaces only the listening socket; connections already accepted stay open.
bool FakeHttpServer::listen(quint16 port)
{
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(QHostAddress::LocalHost, port);
}

void FakeHttpServer::close()
{
    m_server->close();
    // A copy of the keys, because the loop takes entries out of the map.
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        // Cut the signals first: abort() emits disconnected, and the handler from onNewConnection
        // would otherwise free the same Connection and schedule the same deletion.
        socket->disconnect(this);
        socket->abort();
        delete m_connections.take(socket);
        socket->deleteLater();
    }
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QList<FakeHttpServer::RecordedRequest> FakeHttpServer::requests() const
{
    return m_requests;
}

// Resets the count that waitForRequests compares with, so a later wait counts from zero again.
void FakeHttpServer::clearRequests()
{
    m_requests.clear();
    m_recordedBytes = 0;
}

// The newest request is kept even when its body alone exceeds the byte limit, so lastRequest() is
// valid right after a record. m_recordedBytes has to change together with the list.
void FakeHttpServer::record(const RecordedRequest &request)
{
    m_requests.append(request);
    m_recordedBytes += request.body.size();
    // A long-running server keeps a bounded history: the newest requests.
    while (m_requests.size() > 1
           && (m_requests.size() > MaxRecordedRequests || m_recordedBytes > MaxRecordedBodyBytes)) {
        m_recordedBytes -= m_requests.constFirst().body.size();
        m_requests.removeFirst();
    }
}

FakeHttpServer::RecordedRequest FakeHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? RecordedRequest() : m_requests.constLast();
}

int FakeHttpServer::requestCount() const
{
    return int(m_requests.size());
}

// Waits until the history holds at least count requests, not count new ones; requests already
// recorded satisfy it at once. It spins a nested event loop because the server needs events on
// this same thread to receive anything.
bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount() < count) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &FakeHttpServer::requestReceived, &loop, &QEventLoop::quit);
        // Sleeps at most 50 ms per round and at least 1 ms, then checks again. With 20 ms left the
        // timer runs 20 ms; the requestReceived signal ends the round sooner.
        timer.start(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 50))));
        loop.exec();
    }
    return true;
}

// Scripts for the same path are used up in the order they were added. An empty verb matches any
// verb, and path is compared with the percent-decoded path without the query.
void FakeHttpServer::scriptOnce(const QByteArray &verb, const QString &path, const ScriptedReply &reply)
{
    m_scripts.append(Script{verb.toUpper(), path, reply});
}

void FakeHttpServer::clearScripts()
{
    m_scripts.clear();
}

// Holds back finished answers: the request has already been recorded and its script or handle()
// has run by the time the answer is parked. The hold stays in force until releaseHeld is called
// for the path.
void FakeHttpServer::holdAnswers(const QByteArray &verb, const QString &path)
{
    m_holds.append({verb.toUpper(), path});
}

// Lifts the holds on this path for all verbs, then sends the parked answers in arrival order. The
// result counts only answers whose connection still exists; the others are discarded.
int FakeHttpServer::releaseHeld(const QString &path)
{
    // Walks backwards so that removing an entry does not shift the ones still to be checked.
    for (qsizetype i = m_holds.size() - 1; i >= 0; --i) {
        if (m_holds.at(i).second == path)
            m_holds.removeAt(i);
    }
    // The due answers leave m_held before any is sent, so the list is already settled if sending
    // changes connections.
    QList<Held> due;
    for (qsizetype i = 0; i < m_held.size();) {
        if (m_held.at(i).path == path)
            due.append(m_held.takeAt(i));
        else
            ++i;
    }
    int sent = 0;
    for (const Held &held : due) {
        if (!held.socket || !m_connections.contains(held.socket.data()))
            continue;
        sendReply(held.socket.data(), held.reply, held.keepAlive, held.head);
        ++sent;
    }
    return sent;
}

// Also counts answers whose client has gone away in the meantime; they leave the list only through
// releaseHeld.
int FakeHttpServer::heldCount(const QString &path) const
{
    int n = 0;
    for (const Held &held : m_held)
        n += held.path == path;
    return n;
}

// A negative limit becomes 0, which refuses every request with a body. The limit is read while
// requests are parsed, so it also applies to connections already open.
void FakeHttpServer::setMaxBodyBytes(qint64 bytes)
{
    m_maxBodyBytes = qMax<qint64>(0, bytes);
}

qint64 FakeHttpServer::maxBodyBytes() const
{
    return m_maxBodyBytes;
}

int FakeHttpServer::openConnections() const
{
    return int(m_connections.size());
}

FakeHttpServer::ScriptedReply FakeHttpServer::jsonReply(int status, const QJsonObject &object)
{
    ScriptedReply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

// An unlisted status gets a neutral word, which keeps the status line complete for any number a
// script uses.
QByteArray FakeHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Default for requests without a script. Subclasses override it to answer from their own model;
// dispatch calls it synchronously and sends what it returns.
FakeHttpServer::ScriptedReply FakeHttpServer::handle(const RecordedRequest &)
{
    return jsonReply(404, QJsonObject{{QStringLiteral("ok"), false},
                                      {QStringLiteral("error"), QStringLiteral("没有这个接口")}});
}

void FakeHttpServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Normal end of a connection, whichever side closed it. deleteLater is needed because the
        // socket is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    if (!c)
        return;
    QByteArray incoming = socket->readAll();
    // This comes before the closing check on purpose: a refused request has already set closing,
    // yet its body must still be read off the socket.
    if (c->discardRemaining > 0) {
        const qint64 take = qMin<qint64>(c->discardRemaining, incoming.size());
        c->discardRemaining -= take;
        incoming.remove(0, take);
        if (c->discardRemaining == 0 && c->answerAfterDiscard) {
            c->answerAfterDiscard = false;
            sendSimple(socket, 413, QStringLiteral("内容太大，服务器拒收了"), false);
            return;
        }
        if (c->discardRemaining > 0)
            return;
    }
    if (c->closing)
        return;
    // Bytes of requests that wait behind a running reply are kept, but only
    // up to what one request may legally hold.
    if (c->buffer.size() + incoming.size() > MaxHeaderBytes + m_maxBodyBytes) {
        c->closing = true;
        socket->abort();
        return;
    }
    c->buffer.append(incoming);
    processBuffer(socket);
}

// Takes at most one request out of the buffer. While a body is incomplete it returns without
// changing the buffer and parses the head again on the next arrival, so nothing may be recorded or
// emitted before the request is complete or refused.
void FakeHttpServer::processBuffer(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    if (!c || c->busy || c->closing)
        return;

    const qsizetype headerEnd = c->buffer.indexOf("\r\n\r\n");
    // Without the blank line the head is unfinished. Waiting is fine up to the size limit; beyond
    // it the client is refused instead of buffering on.
    if (headerEnd < 0) {
        if (c->buffer.size() > MaxHeaderBytes) {
            c->closing = true;
            sendSimple(socket, 431, QStringLiteral("请求头太大"), false);
        }
        return;
    }
    if (headerEnd > MaxHeaderBytes) {
        c->closing = true;
        sendSimple(socket, 431, QStringLiteral("请求头太大"), false);
        return;
    }

    const QList<QByteArray> lines = c->buffer.left(headerEnd).split('\n');
    // Answers 400 and ends the connection: after a malformed head there is no reliable place where
    // the next request would start. State is changed before sendSimple because that call may free
    // the Connection.
    auto badRequest = [&](const QString &text) {
        c->closing = true;
        c->buffer.clear();
        sendSimple(socket, 400, text, false);
    };
    if (lines.size() > MaxHeaderLines)
        return badRequest(QStringLiteral("请求头太多"));

    // Request line.
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[2].startsWith("HTTP/1."))
        return badRequest(QStringLiteral("请求行格式不对"));
    RecordedRequest request;
    request.verb = parts[0].toUpper();
    QByteArray target = parts[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/'))
        return badRequest(QStringLiteral("请求地址格式不对"));
    const qsizetype fragment = target.indexOf('#');
    if (fragment >= 0)
        target.truncate(fragment);
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    // rawPath keeps the percent escapes and path has them decoded: "/a%20b" is matched by scripts
    // and holds as "/a b". The query is stored undecoded and without its question mark.
    request.rawPath = QString::fromLatin1(rawPath);
    request.path = QUrl::fromPercentEncoding(rawPath);
    request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
    const bool http10 = parts[2] == "HTTP/1.0";

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return badRequest(QStringLiteral("请求头格式不对"));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined with a comma. Two Content-Length headers of 5 turn into "5,
        // 5", which the length check below refuses.
        if (request.headers.contains(name))
            request.headers[name] += ", " + value;
        else
            request.headers.insert(name, value);
    }

    const QByteArray connection = request.headers.value("connection").toLower();
    // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes it unless told to keep
    // it.
    const bool keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

    // Only bodies with a Content-Length are read. Without one the end of the body is unknown here,
    // so the connection cannot be used further.
    if (request.headers.contains("transfer-encoding")) {
        c->closing = true;
        c->buffer.clear();
        sendSimple(socket, 501, QStringLiteral("不支持分块上传"), false);
        return;
    }

    qint64 length = 0;
    if (request.headers.contains("content-length")) {
        bool ok = false;
        const QByteArray text = request.headers.value("content-length");
        length = text.toLongLong(&ok);
        if (!ok || length < 0 || text.contains(','))
            return badRequest(QStringLiteral("Content-Length 不对"));
    }

    const qsizetype bodyStart = headerEnd + 4;
    const bool expectsContinue = request.headers.value("expect").toLower() == "100-continue";
    if (length > m_maxBodyBytes && expectsContinue) {
        // The client holds the body back until told to send it: refuse now.
        record(request);
        emit requestReceived(request);
        c->closing = true;
        c->buffer.clear();
        sendSimple(socket, 413, QStringLiteral("内容太大，服务器拒收了"), false);
        return;
    }
    if (length > m_maxBodyBytes) {
        // Refused: record the head, swallow the body so the client gets to
        // read the answer, then answer and close.
        record(request);
        emit requestReceived(request);
        c->closing = true;
        const qint64 have = c->buffer.size() - bodyStart;
        c->buffer.clear();
        // Body bytes still on their way. With a length of 5000 and 1000 bytes already here,
        // onReadyRead has 4000 left to swallow before it answers.
        c->discardRemaining = length - have;
        // Answer at once when nothing is left to swallow or when the announced body is too long to
        // wait for. With a limit of 1 MiB the second case starts above 68 MiB.
        if (c->discardRemaining <= 0 || length > 4 * m_maxBodyBytes + 64LL * 1024 * 1024) {
            c->discardRemaining = 0;
            sendSimple(socket, 413, QStringLiteral("内容太大，服务器拒收了"), false);
        } else {
            c->answerAfterDiscard = true;
        }
        return;
    }
    if (c->buffer.size() - bodyStart < length) {
        // Sent once per request, and only while no body byte has arrived; a client that has
        // already started sending needs no go-ahead. continueSent lives in the Connection because
        // this head is parsed again on each arrival.
        if (expectsContinue && !c->continueSent && c->buffer.size() == bodyStart) {
            c->continueSent = true;
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;  // wait for the rest of the body
    }
    c->continueSent = false;

    request.body = c->buffer.mid(bodyStart, length);
    // Removes exactly this request; whatever follows belongs to the next one and is picked up by
    // finishReply.
    c->buffer.remove(0, bodyStart + length);
    if (!keepAlive)
        c->closing = true;
    dispatch(socket, request, keepAlive);
}

// Handles one complete request. The connection stays busy from here until finishReply, which keeps
// answers in request order.
void FakeHttpServer::dispatch(QTcpSocket *socket, const RecordedRequest &request, bool keepAlive)
{
    Connection *c = m_connections.value(socket);
    if (!c)
        return;
    c->busy = true;

    // Checked before recording, so a client library's automatic repeat of a dropped request is
    // neither counted nor given the next script.
    if (isResendOfDropped(request)) {
        c->closing = true;
        socket->abort();
        return;
    }

    record(request);

    ScriptedReply reply;
    bool scripted = false;
    // The script is taken before the signal is emitted, so one added by a slot serves a later
    // request. handle() runs after the signal and sees changes the slot made.
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        const Script &s = m_scripts.at(i);
        if ((s.verb.isEmpty() || s.verb == request.verb) && s.path == request.path) {
            reply = s.reply;
            m_scripts.removeAt(i);
            scripted = true;
            break;
        }
    }
    QPointer<QTcpSocket> guard(socket);
    emit requestReceived(request);
    if (!guard)
        return;
    if (!scripted)
        reply = handle(request);
    // A slot or handle() may have closed the server. The socket then still exists until its
    // deferred deletion, so the pointer alone does not prove that the connection is alive.
    if (!guard || !m_connections.contains(socket))
        return;
    for (const auto &hold : m_holds) {
        if ((hold.first.isEmpty() || hold.first == request.verb) && hold.second == request.path) {
            m_held.append(Held{QPointer<QTcpSocket>(socket), request.path, reply, keepAlive, request.verb == "HEAD"});
            return;
        }
    }
    if (reply.dropConnection) {
        // Passed on to sendReply, which takes it and stamps the time when the connection is really
        // cut, after any delay.
        m_pendingDrop = DroppedRequest{request.verb, request.rawPath + '?' + request.query, request.body, 0, 0};
    }
    sendReply(socket, reply, keepAlive, request.verb == "HEAD");
}

// Recognises a request with the same verb, raw target and body as one dropped within the last 1000
// ms. Each repeat renews that time, and after three repeats the entry is removed, so a fourth is
// served normally. A test that deliberately sends the same request again right after a drop is cut
// off as well.
bool FakeHttpServer::isResendOfDropped(const RecordedRequest &request)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString target = request.rawPath + '?' + request.query;
    for (qsizetype i = m_dropped.size() - 1; i >= 0; --i) {
        DroppedRequest &d = m_dropped[i];
        if (now - d.atMs > 1000 || d.repeats >= 3) {
            m_dropped.removeAt(i);
            continue;
        }
        if (d.verb == request.verb && d.target == target && d.body == request.body) {
            ++d.repeats;
            d.atMs = now;
            return true;
        }
    }
    return false;
}

void FakeHttpServer::sendReply(QTcpSocket *socket, const ScriptedReply &reply, bool keepAlive, bool headRequest)
{
    if (reply.hang)
        return;  // stays busy: nothing more is read or written on this connection
    QPointer<QTcpSocket> guard(socket);
    DroppedRequest dropped = m_pendingDrop;
    m_pendingDrop = {};
    // Holds copies of everything it needs, since it may run after sendReply has returned. It
    // checks the connection again because the client can leave during the delay.
    auto go = [this, guard, reply, keepAlive, headRequest, dropped]() mutable {
        if (!guard || !m_connections.contains(guard.data()))
            return;
        QTcpSocket *socket = guard.data();
        if (reply.dropConnection) {
            dropped.atMs = QDateTime::currentMSecsSinceEpoch();
            m_dropped.append(dropped);
            m_connections.value(socket)->closing = true;
            socket->abort();
            return;
        }
        // A HEAD request skips chunking and takes the plain path, which writes the headers without
        // a body.
        if (!reply.chunks.isEmpty() && !headRequest) {
            sendChunks(socket, reply, keepAlive);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        bool hasType = false;
        for (const auto &h : reply.headers) {
            // These two are computed below from the real body and the keep-alive state; a scripted
            // value would be a contradicting duplicate.
            if (h.first.compare("content-length", Qt::CaseInsensitive) == 0
                || h.first.compare("connection", Qt::CaseInsensitive) == 0)
                continue;
            if (h.first.compare("content-type", Qt::CaseInsensitive) == 0)
                hasType = true;
            head += h.first + ": " + h.second + "\r\n";
        }
        if (!hasType && !reply.body.isEmpty())
            head += looksLikeJson(reply.body) ? "Content-Type: application/json; charset=utf-8\r\n"
                                              : "Content-Type: application/octet-stream\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        socket->write(head);
        if (!headRequest)
            socket->write(reply.body);
        finishReply(socket, keepAlive);
    };
    // The socket is the timer's context, so a pending answer is dropped when the socket is
    // destroyed.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, go);
    else
        go();
}

void FakeHttpServer::sendChunks(QTcpSocket *socket, const ScriptedReply &reply, bool keepAlive)
{
    const bool closeDelimited = reply.closeDelimited;
    // Without a length or chunk framing, closing the connection is what marks the end of the body.
    if (closeDelimited)
        keepAlive = false;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto &h : reply.headers) {
        // A body delimited by closing may announce any length it likes.
        if ((h.first.compare("content-length", Qt::CaseInsensitive) == 0 && !closeDelimited)
            || h.first.compare("transfer-encoding", Qt::CaseInsensitive) == 0
            || h.first.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        if (h.first.compare("content-type", Qt::CaseInsensitive) == 0)
            hasType = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    if (!hasType)
        head += "Content-Type: application/octet-stream\r\n";
    if (!closeDelimited)
        head += "Transfer-Encoding: chunked\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);

    // Empty pieces are left out because a chunk of size 0 ends a chunked body.
    QList<QByteArray> pieces;
    for (const QByteArray &chunk : reply.chunks)
        if (!chunk.isEmpty())
            pieces.append(chunk);
    const int stallAfter = reply.stallAfterChunks;
    const int delay = qMax(0, reply.chunkDelayMs);

    // Sends piece i, then schedules the next one; the socket is the timer's
    // context, so nothing runs once the connection is gone.
    auto step = std::make_shared<std::function<void(int)>>();
    QPointer<QTcpSocket> guard(socket);
    *step = [this, guard, pieces, stallAfter, delay, closeDelimited, keepAlive, weak = std::weak_ptr(step)](int i) {
        if (!guard || !m_connections.contains(guard.data()))
            return;
        QTcpSocket *socket = guard.data();
        // A negative value means no stall. With three pieces, 2 sends the first two and stops, 0
        // sends only the headers, and 3 sends all pieces but not the end mark. finishReply is not
        // reached, so the connection stays busy.
        if (stallAfter >= 0 && i >= stallAfter)
            return;  // keep the connection open and send nothing more
        if (i >= pieces.size()) {
            if (!closeDelimited)
                socket->write("0\r\n\r\n");
            finishReply(socket, keepAlive);
            return;
        }
        const QByteArray &piece = pieces.at(i);
        // Chunked framing puts the size in hexadecimal before the data: a piece of 26 bytes starts
        // with "1a".
        if (closeDelimited)
            socket->write(piece);
        else
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        socket->flush();
        // The function holds only a weak pointer to itself; a shared one would form a cycle and
        // never be freed. The timer that called it keeps it alive during the call.
        auto next = weak.lock();
        if (!next)
            return;
        const bool last = i + 1 >= pieces.size();
        if (delay > 0 && !last)
            QTimer::singleShot(delay, socket, [next, i] { (*next)(i + 1); });
        else
            QTimer::singleShot(0, socket, [next, i] { (*next)(i + 1); });
    };
    // The chain owns itself through the pending timers' captured copies.
    QTimer::singleShot(0, socket, [step] { (*step)(0); });
}

// Direct answer for requests refused while reading. It bypasses scripts, holds and handle().
void FakeHttpServer::sendSimple(QTcpSocket *socket, int status, const QString &text, bool keepAlive)
{
    const QByteArray body = errorBody(text);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n"
                      + "Content-Type: application/json; charset=utf-8\r\n"
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
                      + (keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
    socket->write(head + body);
    finishReply(socket, keepAlive);
}

// Ends the busy state, so each path that completes an answer has to come through here.
void FakeHttpServer::finishReply(QTcpSocket *socket, bool keepAlive)
{
    Connection *c = m_connections.value(socket);
    if (!c)
        return;
    c->busy = false;
    if (!keepAlive || c->closing) {
        c->closing = true;
        // Bytes already written are still sent before the socket closes, unlike with abort().
        socket->disconnectFromHost();
        return;
    }
    // A pipelined request may already wait in the buffer.
    if (!c->buffer.isEmpty()) {
        QPointer<QTcpSocket> guard(socket);
        // Goes through the event loop instead of calling directly, so a long row of pipelined
        // requests does not nest ever deeper on the stack.
        QTimer::singleShot(0, socket, [this, guard] {
            if (guard)
                processBuffer(guard.data());
        });
    }
}
