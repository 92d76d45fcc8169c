#pragma once

// What the window tests of the story set-up share: a clean store and clean
// settings per case, the fake community service and the fake relay on
// loopback (the window's clients point at them), and a modal responder that
// answers every box, file dialog, dialog and menu and records what it saw.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "fakes/fakerelay.h"
#include "support/testenv.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QStandardPaths>

#include <functional>
#include <memory>

namespace setupwindow {

struct Responder
{
    QList<modal::Request> seen;
    QMessageBox::StandardButton questionAnswer = QMessageBox::Yes;
    QString fileAnswer;                       // file dialogs; empty cancels
    int dialogAnswer = QDialog::Rejected;
    QString menuChoice;                       // the menu entry to pick; empty picks none
    QStringList menuTexts;                    // the entries of the last menu
    std::function<void(const modal::Request &)> onDialog;  // look into a dialog before it is answered

    void install()
    {
        modal::setResponder([this](const modal::Request &request) {
            seen.append(request);
            modal::Answer answer;
            switch (request.kind) {
            case modal::Kind::Question:
                answer.button = questionAnswer;
                break;
            case modal::Kind::OpenFile:
            case modal::Kind::SaveFile:
                answer.fileName = fileAnswer;
                break;
            case modal::Kind::Dialog:
                if (onDialog)
                    onDialog(request);
                answer.dialogResult = dialogAnswer;
                break;
            case modal::Kind::Menu:
                menuTexts.clear();
                for (QAction *action : request.menu->actions()) {
                    if (action->isSeparator())
                        continue;
                    menuTexts.append(action->text());
                    if (action->text() == menuChoice)
                        answer.action = action;
                }
                break;
            default:
                answer.button = QMessageBox::Ok;
                break;
            }
            return answer;
        });
    }

    QList<modal::Request> ofKind(modal::Kind kind) const
    {
        QList<modal::Request> out;
        for (const modal::Request &r : seen) {
            if (r.kind == kind)
                out.append(r);
        }
        return out;
    }
    // Message boxes only (information, warning, critical, question).
    QList<modal::Request> boxes() const
    {
        QList<modal::Request> out;
        for (const modal::Request &r : seen) {
            if (r.kind == modal::Kind::Information || r.kind == modal::Kind::Warning
                || r.kind == modal::Kind::Critical || r.kind == modal::Kind::Question)
                out.append(r);
        }
        return out;
    }
};

inline QString storePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("loomery.db"));
}

// One test case's surroundings. Construct it in init(), before any window.
class Fixture
{
public:
    Fixture()
    {
        testenv::clearSettings();
        // The store and its journal: a journal left without its store would be
        // read into the next one.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(storePath() + QLatin1String(suffix));
        community = std::make_unique<FakeCommunityService>();
        relay = std::make_unique<FakeRelay>();
        ok = community->listen() && relay->listen();
        qputenv("QUILLHOLLOW_COMMUNITY_URL", community->baseUrl().toUtf8());
        qputenv("QUILLHOLLOW_RELAY_URL", relay->completionsUrl().toUtf8());
        responder.install();
    }
    ~Fixture()
    {
        modal::setResponder({});
        qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
        qunsetenv("QUILLHOLLOW_RELAY_URL");
    }

    // Streamed requests recorded by the relay (narrator and title requests).
    QList<FakeHttpServer::RecordedRequest> streamedRequests() const
    {
        QList<FakeHttpServer::RecordedRequest> out;
        for (const auto &r : relay->requests()) {
            if (r.json().value(QStringLiteral("stream")).toBool())
                out.append(r);
        }
        return out;
    }

    std::unique_ptr<FakeCommunityService> community;
    std::unique_ptr<FakeRelay> relay;
    Responder responder;
    bool ok = false;
};

// The user text (last message) of a recorded chat-completions request.
inline QString lastUserText(const FakeHttpServer::RecordedRequest &request)
{
    const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
    return messages.isEmpty() ? QString() : messages.last().toObject().value(QStringLiteral("content")).toString();
}

}  // namespace setupwindow
