#pragma once

#include "services/ssestream.h"
#include "services/storyrecords.h"

#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Streams one chat-completions answer at a time from the model relay.
// ask() reports zero or more chunk() signals, then exactly one finished() or
// failed(), unless abort(), a newer ask() or the client's destruction comes
// first, in which case nothing more is reported for that request. With no
// endpoint configured it plays a short local mock reply instead.
class LLMManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultFirstChunkTimeoutMs = 20000;
    static constexpr int DefaultNextChunkTimeoutMs = 35000;
    // An answer is cut here (UTF-16 code units, 64 Ki: far beyond any turn)
    // and ends as a normal finish with the text so far; a relay that keeps
    // streaming cannot grow it, or the previews drawn from it, without bound.
    static constexpr qsizetype MaxAnswerLength = 64 * 1024;

    explicit LLMManager(QObject *parent = nullptr);
    ~LLMManager() override;

    void setEndpoint(const QString &endpoint);        // stored trimmed
    void setModel(const QString &model);              // empty sends the default model
    void setAppToken(const QString &token);           // stored trimmed; empty sends no header
    void setSystemPrompt(const QString &prompt);      // empty sends no system message

    QString endpoint() const { return m_endpoint; }
    QString model() const { return m_model; }
    QString appToken() const { return m_appToken; }
    QString systemPrompt() const { return m_systemPrompt; }

    // Drops whatever runs (silently) and asks anew.
    void ask(const QList<ChatMessage> &history, const QString &userText);
    // Drops the running request or pending mock reply without any signal.
    void abort();
    // True while a network reply of this client runs; false while idle and
    // during a mock reply.
    bool isRunning() const { return m_reply != nullptr; }

    // How long to wait for the first piece and between pieces.
    void setWatchdogLimits(int firstChunkMs, int nextChunkMs);
    int firstChunkTimeoutMs() const { return m_firstChunkTimeoutMs; }
    int nextChunkTimeoutMs() const { return m_nextChunkTimeoutMs; }

    // The local stand-in answer for a user text.
    static QString mockReplyText(const QString &userText);

signals:
    void chunk(const QString &delta);
    void finished(const QString &full);
    void failed(const QString &reason);

private slots:
    void onReadyRead();
    void onReplyFinished();
    void onWatchdog();

private:
    // Emits the pieces (and the end) of parser output. True while the same
    // request is still open afterwards; false once it has ended or a slot
    // dropped or replaced it meanwhile.
    bool deliver(const SseStreamParser::Output &output);
    void emitFinished();
    void releaseReply(bool abortTransfer);
    void sendMock(const QString &userText);

    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_watchdog = nullptr;

    QString m_endpoint;
    QString m_model;
    QString m_systemPrompt;
    QString m_appToken;

    SseStreamParser m_stream;
    QString m_answer;
    bool m_ended = false;
    // Raised by every ask() and abort(): pending mock emissions and signal
    // loops of a superseded request see a different value and stop.
    quint64 m_generation = 0;

    int m_firstChunkTimeoutMs = DefaultFirstChunkTimeoutMs;
    int m_nextChunkTimeoutMs = DefaultNextChunkTimeoutMs;
};
