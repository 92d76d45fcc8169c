#pragma once

// A main window on the game page, talking to a fake chat-completions relay
// and a fake community service on loopback, with a story set up the way
// starting one does. Shared by the window tests of the turn engine.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "fakes/fakerelay.h"
#include "story/turn/staterequest.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTextBrowser>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest/QtTest>

#include <memory>

namespace turnwindow {

inline const QByteArray kToken = "turn-test-token";

inline ChatMessage user(const QString &text)
{
    return ChatMessage{QStringLiteral("user"), text};
}

inline ChatMessage narrator(const QString &text)
{
    return ChatMessage{QStringLiteral("assistant"), text};
}

// A streamed reply cut into a few pieces.
inline FakeRelay::RelayScript streamed(const QString &text, int pieceDelayMs = 0)
{
    FakeRelay::RelayScript script;
    const int step = qMax<qsizetype>(1, text.size() / 3);
    for (qsizetype i = 0; i < text.size(); i += step)
        script.pieces.append(text.mid(i, step));
    script.pieceDelayMs = pieceDelayMs;
    return script;
}

// A non-streamed story-state answer, optionally late.
inline FakeRelay::RelayScript stateAnswer(const QString &content, int delayMs = 0, int status = 200)
{
    FakeRelay::RelayScript script;
    script.content = content;
    script.delayMs = delayMs;
    script.status = status;
    return script;
}

inline FakeRelay::RelayScript failing(int status = 500)
{
    FakeRelay::RelayScript script;
    script.status = status;
    return script;
}

inline QJsonObject parse(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

inline QString text(const QJsonObject &object)
{
    return compactJson(object);
}

// A loopback port on which nobody listens.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

class Fixture
{
public:
    FakeCommunityService *service = nullptr;
    FakeRelay *relay = nullptr;
    std::unique_ptr<MainWindow> window;
    QList<modal::Request> modals;

    // Starts the fakes and builds the window; relay requests must carry kToken.
    bool start()
    {
        testenv::clearSettings();
        service = new FakeCommunityService;
        relay = new FakeRelay;
        if (!service->listen() || !relay->listen())
            return false;
        relay->setRequiredToken(kToken);
        qputenv("QUILLHOLLOW_COMMUNITY_URL", service->baseUrl().toUtf8());
        qputenv("QUILLHOLLOW_RELAY_URL", relay->completionsUrl().toUtf8());
        qputenv("QUILLHOLLOW_RELAY_TOKEN", kToken);
        modal::setResponder([this](const modal::Request &request) {
            modals.append(request);
            return modal::Answer();
        });
        window = std::make_unique<MainWindow>();
        window->m_retryDelayPercent = 5;
        window->resize(1000, 700);
        window->show();
        return true;
    }

    void stop()
    {
        window.reset();
        modal::setResponder({});
        delete relay;
        relay = nullptr;
        delete service;
        service = nullptr;
        qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
        qunsetenv("QUILLHOLLOW_RELAY_URL");
        qunsetenv("QUILLHOLLOW_RELAY_TOKEN");
    }

    // A freshly started story on the game page, before its opening: what
    // starting a story leaves behind. Returns the session id.
    int newStory(const QString &length = QStringLiteral("medium"), const QString &name = QStringLiteral("阿澈"))
    {
        MainWindow &w = *window;
        w.beginNewStoryGeneration();
        SessionInfo info;
        info.title = QStringLiteral("雨夜书店");
        info.profile = name;
        info.preset = QStringLiteral("custom");
        info.persona = QStringLiteral("旧书店的夜班店员");
        info.world = QStringLiteral("下雨的老城区");
        info.goal = QStringLiteral("找到失踪的朋友");
        w.m_sessionId = w.m_db.createSession(info);
        w.m_playerName = name;
        w.m_gender = QStringLiteral("男");
        w.m_persona = info.persona;
        w.m_world = info.world;
        w.m_goal = info.goal;
        w.m_preset = info.preset;
        w.m_storyTitle = info.title;
        w.m_storyLength = length;
        w.m_speaker.clear();
        w.m_clock = 1170;
        w.m_day = 1;
        w.m_act = 1;
        w.m_history.clear();
        w.m_unreadHistory.forget();
        w.m_storyState = QJsonObject{{QStringLiteral("player"), QJsonObject{{QStringLiteral("gender"), w.m_gender}}}};
        w.m_stalledTurns = 0;
        w.m_storyFinished = false;
        w.m_storyDead = false;
        w.m_stateFailed = false;
        w.m_awaitingFirstState = true;
        w.m_sessionTitled = true;
        w.m_rewindPos = -1;
        w.m_rollbackState = QJsonObject();
        w.m_rollbackPlayerText.clear();
        w.m_chatView->clear();
        w.m_inputEdit->clear();
        w.m_ui->stack->setCurrentWidget(w.m_gamePage);
        w.updateSendState();
        return w.m_sessionId;
    }

    // A story past its opening, with the relay's default story state applied.
    int playedStory(const QString &length = QStringLiteral("medium"), const QString &name = QStringLiteral("阿澈"))
    {
        const int id = newStory(length, name);
        MainWindow &w = *window;
        const QString opening = QStringLiteral("【旁白】\n雨水顺着书店的招牌往下淌。\n【林晚】\n这么晚了，还来买书？");
        w.m_history.append(narrator(opening));
        w.saveMessage(QStringLiteral("assistant"), opening);
        w.appendHtml(w.renderAssistantHtml(opening));
        w.m_storyState = parse(FakeRelay::defaultStateContent());
        w.m_awaitingFirstState = false;
        w.updateSendState();
        return id;
    }

    // Types a line into the game page's input and presses the send button.
    void send(const QString &line)
    {
        window->m_inputEdit->setPlainText(line);
        window->m_sendButton->click();
    }

    // True once neither the narrator nor the story-state request runs.
    bool waitIdle(int timeoutMs = 8000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (!window->m_busy && !window->m_stateInFlight)
                return true;
            QTest::qWait(10);
        }
        return false;
    }

    QList<FakeHttpServer::RecordedRequest> requests(bool streamedOnes) const
    {
        QList<FakeHttpServer::RecordedRequest> out;
        for (const auto &request : relay->requests()) {
            if (request.json().value(QStringLiteral("stream")).toBool() == streamedOnes)
                out.append(request);
        }
        return out;
    }
    QList<FakeHttpServer::RecordedRequest> narratorRequests() const { return requests(true); }
    QList<FakeHttpServer::RecordedRequest> stateRequests() const { return requests(false); }

    QString transcript() const { return window->m_chatView->toPlainText(); }

    QList<Message> stored() { return window->m_db.loadMessages(window->m_sessionId); }

    SessionInfo row()
    {
        SessionInfo info;
        window->m_db.loadSession(window->m_sessionId, info);
        return info;
    }
};

// The messages of a recorded chat-completions request.
inline QJsonArray messagesOf(const FakeHttpServer::RecordedRequest &request)
{
    return request.json().value(QStringLiteral("messages")).toArray();
}

inline QString contentOf(const QJsonValue &message)
{
    return message.toObject().value(QStringLiteral("content")).toString();
}

}  // namespace turnwindow
