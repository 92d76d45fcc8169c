#pragma once

#include "fakes/fakehttpserver.h"

#include <QQueue>
#include <QStringList>

// A fake chat-completions relay: POST /v1/chat/completions. Streamed requests
// ("stream": true) are answered with server-sent events, one "data:" line per
// content delta, then "data: [DONE]"; others with a single JSON object whose
// choices[0].message.content holds the text. Replies are taken from the queue
// in order; when it is empty a default reply is sent.
class FakeRelay : public FakeHttpServer
{
    Q_OBJECT
public:
    struct RelayScript
    {
        QStringList pieces;   // content deltas, streamed in order
        bool crlf = false;    // end SSE lines with "\r\n"
        enum Done { DonePlain, DoneNoSpace, DoneNone } done = DonePlain;
        bool roleOnlyFirst = true;  // a first delta with only "role"
        int splitEvery = 0;   // when > 0, the raw SSE bytes go out in pieces of this many bytes
        int delayMs = 0;      // before the first byte
        int pieceDelayMs = 0;
        int stallAfterPieces = -1;  // stop sending (keep the connection open) after this many pieces
        bool noFinalLineFeed = false;
        int status = 200;
        QByteArray rawBody;   // when set, sent as is
        QString content;      // for non-streamed answers: choices[0].message.content
    };

    static constexpr const char *DefaultStreamText = "【旁白】夜色很静。";
    static constexpr const char *Path = "/v1/chat/completions";

    explicit FakeRelay(QObject *parent = nullptr);

    void enqueue(const RelayScript &script);
    void enqueueNonStreamed(const QString &content, int status = 200);
    int pendingScripts() const;
    void clearQueue();

    // Token the relay expects in "x-app-token"; empty accepts any (default).
    // A wrong token is answered with 401.
    void setRequiredToken(const QByteArray &token);

    // "http://127.0.0.1:PORT/v1/chat/completions"
    QString completionsUrl() const;

    // The SSE bytes a script produces (before splitting), for tests.
    static QByteArray sseBytes(const RelayScript &script);
    // The default content for non-streamed requests: a small story state
    // object as JSON text.
    static QString defaultStateContent();

protected:
    ScriptedReply handle(const RecordedRequest &request) override;

private:
    QQueue<RelayScript> m_queue;
    QByteArray m_requiredToken;
};
