#pragma once

// What the community page tests share: the fake service on loopback, a
// window signed in as one of its users, the modal responder, and readers of
// the feed's cards.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

class CommunityFixture
{
public:
    // Starts the service and points the program at it; call from init().
    void start()
    {
        testenv::clearSettings();
        platform::CredentialStore::instance().remove(QStringLiteral("community/token"));
        seen.clear();
        questionAnswer = QMessageBox::Yes;
        onDialog = nullptr;
        fileName.clear();
        service = std::make_unique<FakeCommunityService>();
        QVERIFY(service->listen());
        qputenv("QUILLHOLLOW_COMMUNITY_URL", service->baseUrl().toUtf8());
        modal::setResponder([this](const modal::Request &request) {
            seen.append(request);
            modal::Answer answer;
            if (request.kind == modal::Kind::Question)
                answer.button = questionAnswer;
            if (request.kind == modal::Kind::Dialog)
                answer.dialogResult = onDialog ? onDialog(request.dialog) : QDialog::Rejected;
            if (request.kind == modal::Kind::OpenFile || request.kind == modal::Kind::SaveFile)
                answer.fileName = fileName;
            return answer;
        });
    }

    // Call from cleanup().
    void stop()
    {
        modal::setResponder({});
        window.reset();
        platform::CredentialStore::instance().remove(QStringLiteral("community/token"));
        service.reset();
        qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    }

    // A window signed in as the user, on the community page after its first
    // feed has arrived.
    MainWindow &signIn(int userId)
    {
        window = std::make_unique<MainWindow>();
        window->m_community->setToken(service->loginToken(userId));
        window->m_currentUser = CommunityClient::userFromJson(service->userJson(userId, userId));
        window->m_offlineMode = false;
        window->resize(1100, 800);
        window->show();
        window->openCommunityPage();
        waitForFeed();
        return *window;
    }

    // Waits until the feed request of the last refresh has been answered.
    void waitForFeed() { QTRY_VERIFY_WITH_TIMEOUT(!window->m_feedPage.feedLoading, 10000); }

    // The post cards of the last refresh, in order.
    QList<QWidget *> cards() const
    {
        QList<QWidget *> list;
        QVBoxLayout *layout = window->m_feedPage.feedLayout;
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget *card = layout->itemAt(i)->widget())
                list.append(card);
        }
        return list;
    }

    // The card whose title label reads title, or null.
    QWidget *card(const QString &title) const
    {
        for (QWidget *c : cards()) {
            for (QLabel *label : c->findChildren<QLabel *>(QStringLiteral("commTitle"))) {
                if (label->text() == title)
                    return c;
            }
        }
        return nullptr;
    }

    QStringList cardTitles() const
    {
        QStringList titles;
        for (QWidget *c : cards()) {
            auto *label = c->findChild<QLabel *>(QStringLiteral("commTitle"));
            titles.append(label ? label->text() : QString());
        }
        return titles;
    }

    static QPushButton *button(QWidget *parent, const QString &text)
    {
        if (!parent)
            return nullptr;
        for (QPushButton *b : parent->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    static QPushButton *named(QWidget *parent, const char *objectName)
    {
        return parent ? parent->findChild<QPushButton *>(QLatin1String(objectName)) : nullptr;
    }

    // The follow button of a card or view ("关注" or "已关注"), or null.
    static QPushButton *followButton(QWidget *parent)
    {
        if (QPushButton *b = button(parent, QStringLiteral("关注")))
            return b;
        return button(parent, QStringLiteral("已关注"));
    }

    int boxes(const QString &title) const
    {
        int n = 0;
        for (const modal::Request &r : seen)
            n += r.title == title && r.kind != modal::Kind::Dialog;
        return n;
    }

    modal::Request lastBox(const QString &title) const
    {
        for (auto it = seen.crbegin(); it != seen.crend(); ++it) {
            if (it->title == title && it->kind != modal::Kind::Dialog)
                return *it;
        }
        return {};
    }

    int requestsTo(const QByteArray &verb, const QString &path) const
    {
        int n = 0;
        for (const auto &request : service->requests())
            n += request.verb == verb && request.path == path;
        return n;
    }

    // The requests of this verb to the path, in the order they came.
    QList<FakeHttpServer::RecordedRequest> requestsMade(const QByteArray &verb, const QString &path) const
    {
        QList<FakeHttpServer::RecordedRequest> list;
        for (const auto &request : service->requests()) {
            if (request.verb == verb && request.path == path)
                list.append(request);
        }
        return list;
    }

    // Counts the answers that came back for a path, as the window's network
    // manager finishes them (the client's callback runs right after).
    std::shared_ptr<int> countAnswers(const QString &path)
    {
        auto count = std::make_shared<int>(0);
        QObject::connect(window->m_network, &QNetworkAccessManager::finished, window.get(),
                         [count, path](QNetworkReply *reply) {
                             if (reply->url().path() == path)
                                 ++*count;
                         });
        return count;
    }

    // A successful answer (it carries "ok": true) of our own, sent late.
    static FakeHttpServer::ScriptedReply delayed(int ms, QJsonObject body = {})
    {
        body.insert(QStringLiteral("ok"), true);
        FakeHttpServer::ScriptedReply reply = FakeHttpServer::jsonReply(200, body);
        reply.delayMs = ms;
        return reply;
    }

    static FakeHttpServer::ScriptedReply answer(QJsonObject body) { return delayed(0, std::move(body)); }

    // A PNG of one colour.
    static QByteArray picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x66, 0x99));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static QLabel *label(QWidget *parent, const char *objectName)
    {
        return parent ? parent->findChild<QLabel *>(QLatin1String(objectName)) : nullptr;
    }

    // The texts of the badges (level, administrator) under parent.
    static QStringList badgeTexts(QWidget *parent)
    {
        QStringList texts;
        for (QLabel *l : parent->findChildren<QLabel *>()) {
            if (l->styleSheet().contains(QStringLiteral("border-radius:4px")))
                texts.append(l->text());
        }
        return texts;
    }

    static FakeHttpServer::ScriptedReply refused(int status, const QString &error)
    {
        return FakeHttpServer::jsonReply(status, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
    }

    std::unique_ptr<FakeCommunityService> service;
    std::unique_ptr<MainWindow> window;
    QList<modal::Request> seen;
    QMessageBox::StandardButton questionAnswer = QMessageBox::Yes;
    // Runs while a dialog is "executed"; returns its result.
    std::function<int(QDialog *)> onDialog;
    // What the file dialogs answer; empty: cancelled.
    QString fileName;
};
