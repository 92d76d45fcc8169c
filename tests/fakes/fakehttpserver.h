#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests: it records every request,
// answers through handle() (which subclasses implement) unless a scripted
// reply is queued for that verb and path, keeps connections alive, reads
// Content-Length bodies and can stream replies in pieces (chunked encoding).
// Malformed requests are answered with 400 and never crash the server; the
// header block is bounded (64 KiB) and bodies above setMaxBodyBytes() get 413.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    struct RecordedRequest
    {
        QByteArray verb;
        QString path;     // percent-decoded path, without the query
        QString rawPath;  // the path exactly as sent
        QString query;    // without '?', still percent-encoded as sent
        QHash<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;

        QJsonObject json() const;  // body parsed; empty when not an object
        QUrlQuery queryItems() const;
        QByteArray header(const QByteArray &name) const;  // any case
        QString bearerToken() const;  // from "Authorization: Bearer ..."
    };

    struct ScriptedReply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        bool hang = false;            // accept and never answer
        // Close without answering. The client's network stack may resend a
        // request whose connection closed before any answer (Qt does, up to
        // three times, on fresh connections); those resends, recognised by
        // the same verb, target and body arriving within a second of the
        // drop, are dropped as well and not recorded, so one scripted drop
        // fails one request. To get a normal answer for the very same request
        // right after a drop, wait a second or vary its query.
        bool dropConnection = false;
        QList<QByteArray> chunks;     // when non-empty, the body is sent in these pieces
        int chunkDelayMs = 0;
        // Streaming extras (used by the relay): stop after this many chunks
        // and keep the connection open; -1 sends all.
        int stallAfterChunks = -1;
            // Send chunks as raw bytes of a body delimited by closing the
        // connection instead of chunked transfer encoding. Such a reply keeps
        // a Content-Length of its headers, true or not.
        bool closeDelimited = false;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:PORT"

    // Every request received, oldest first (a long-running server keeps the
    // newest 10000, holding at most 256 MiB of bodies).
    QList<RecordedRequest> requests() const;
    void clearRequests();
    RecordedRequest lastRequest() const;
    int requestCount() const;
    // Spins the event loop until at least count requests were recorded.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // The next request with this verb (empty = any) and exact path (the
    // decoded path, without query) gets this answer instead of the normal
    // one; several queue up and are used in the order given.
    void scriptOnce(const QByteArray &verb, const QString &path, const ScriptedReply &reply);
    void clearScripts();

    // Answers (scripted or not) to requests with this verb and exact path
    // wait, their connection kept busy, until releaseHeld() sends them; so a
    // test decides the order in which answers of parallel requests arrive.
    void holdAnswers(const QByteArray &verb, const QString &path);
    // Sends the held answers of the path in the order their requests came,
    // and stops holding it. Returns how many were sent.
    int releaseHeld(const QString &path);
    int heldCount(const QString &path) const;

    void setMaxBodyBytes(qint64 bytes);  // default 32 MiB
    qint64 maxBodyBytes() const;

    // Number of connections currently open (hung and streaming ones included).
    int openConnections() const;

    static ScriptedReply jsonReply(int status, const QJsonObject &object);
    static QByteArray reasonPhrase(int status);

signals:
    void requestReceived(const FakeHttpServer::RecordedRequest &request);

protected:
    virtual ScriptedReply handle(const RecordedRequest &request);

private:
    struct Connection;
    struct DroppedRequest
    {
        QByteArray verb;
        QString target;
        QByteArray body;
        qint64 atMs = 0;
        int repeats = 0;
    };
    bool isResendOfDropped(const RecordedRequest &request);

    struct Script
    {
        QByteArray verb;
        QString path;
        ScriptedReply reply;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, const RecordedRequest &request, bool keepAlive);
    void sendReply(QTcpSocket *socket, const ScriptedReply &reply, bool keepAlive, bool headRequest);
    void sendChunks(QTcpSocket *socket, const ScriptedReply &reply, bool keepAlive);
    void sendSimple(QTcpSocket *socket, int status, const QString &text, bool keepAlive);
    void finishReply(QTcpSocket *socket, bool keepAlive);
    void record(const RecordedRequest &request);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection *> m_connections;
    QList<RecordedRequest> m_requests;
    qint64 m_recordedBytes = 0;
    QList<Script> m_scripts;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QString path;
        ScriptedReply reply;
        bool keepAlive = false;
        bool head = false;
    };
    QList<QPair<QByteArray, QString>> m_holds;  // verb and path
    QList<Held> m_held;
    QList<DroppedRequest> m_dropped;
    DroppedRequest m_pendingDrop;
    qint64 m_maxBodyBytes = 32LL * 1024 * 1024;
};
