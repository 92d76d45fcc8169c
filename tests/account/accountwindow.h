#pragma once

// What the window tests of the Me page and its pictures share: per case a
// clean store, clean settings, no kept pictures and no token in the Secret
// Service; the fake community service on loopback; the story set-up tests'
// modal responder, whose dialogs a handler works; and signing in through the
// sign-in page.

#include "account/keptfiles.h"
#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "story/setup/windowfixture.h"
#include "support/testenv.h"
#include "ui/pictures.h"

#include <QDialog>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <memory>

namespace accountwindow {

inline const QString TokenEntry = QStringLiteral("community/token");

// What the Secret Service itself holds, read past the program's own store.
inline QString tokenInSecretService()
{
    platform::SecretServiceCredentialStore fresh;
    return fresh.read(TokenEntry);
}

inline QList<FakeHttpServer::RecordedRequest> requestsOf(const FakeCommunityService &service, const QString &path,
                                                          const QByteArray &verb = QByteArray())
{
    QList<FakeHttpServer::RecordedRequest> found;
    for (const auto &request : service.requests()) {
        if (request.path == path && (verb.isEmpty() || request.verb == verb))
            found.append(request);
    }
    return found;
}

inline int requestsTo(const FakeCommunityService &service, const QString &path, const QByteArray &verb = QByteArray())
{
    return int(requestsOf(service, path, verb).size());
}

// A picture with something in it, as the bytes of a file format.
inline QByteArray pictureBytes(int w, int h, const QColor &color, const char *format = "PNG")
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    for (int x = 0; x < w; ++x)
        image.setPixelColor(x, h / 2, QColor(255 - color.red(), color.green(), 255 - color.blue()));
    return encodePicture(image, format);
}

inline QPushButton *buttonNamed(QWidget *parent, const QString &text)
{
    if (!parent)
        return nullptr;
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The next GET of path is answered with the picture the service holds there,
// delayMs later.
inline void delayNextMedia(FakeCommunityService &service, const QString &path, int delayMs)
{
    FakeHttpServer::ScriptedReply reply;
    reply.body = service.mediaBytes(path);
    reply.headers = {{"Content-Type", reply.body.startsWith("\x89PNG") ? "image/png" : "image/jpeg"}};
    reply.delayMs = delayMs;
    service.scriptOnce("GET", path, reply);
}

// Works a dialog run through the modal seam and returns its result.
using DialogHandler = std::function<int(QDialog *)>;

// Lets the handler answer every dialog the responder sees.
inline void answerDialogs(setupwindow::Responder &responder, DialogHandler handler)
{
    responder.onDialog = [&responder, handler = std::move(handler)](const modal::Request &request) {
        responder.dialogAnswer = handler ? handler(request.dialog) : int(QDialog::Rejected);
    };
}

// One test case's surroundings. Construct it in init(), before any window.
// The first-run prompt and the one-time notice are marked as done.
class Fixture
{
public:
    Fixture()
    {
        testenv::clearSettings();
        {
            // The first entry's prompt and notice would add their boxes to
            // whatever a case counts.
            QSettings settings;
            settings.setValue(QStringLiteral("firstRunAsked"), true);
            settings.setValue(QStringLiteral("tips/1_0_20_opt"), true);
        }
        platform::CredentialStore::instance().remove(TokenEntry);
        for (const QString &name : {QStringLiteral("loomery.db"), QStringLiteral("self-avatar.png"),
                                    QStringLiteral("user-background.jpg")})
            QFile::remove(keptFilePath(name));
        service = std::make_unique<FakeCommunityService>();
        ok = service->listen();
        qputenv("QUILLHOLLOW_COMMUNITY_URL", service->baseUrl().toUtf8());
        responder.install();
    }
    ~Fixture()
    {
        modal::setResponder({});
        platform::CredentialStore::instance().remove(TokenEntry);
        qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    }

    // Signs in through the sign-in page's form and waits for the start page.
    bool signIn(MainWindow &window, const QString &account, const QString &password)
    {
        window.setAuthMode(true);
        window.m_loginAccountEdit->setText(account);
        window.m_loginPasswordEdit->setText(password);
        QTest::mouseClick(window.m_authPrimary, Qt::LeftButton);
        return QTest::qWaitFor([&] { return window.m_currentUser.username == account; }, 10000)
            && window.m_ui->stack->currentWidget() == window.m_startPage;
    }

    // A user of the service signed in on the window.
    int signInNew(MainWindow &window, const QString &account, const QString &nickname)
    {
        const int id = service->addUser(account, QStringLiteral("secret1"), nickname);
        return signIn(window, account, QStringLiteral("secret1")) ? id : 0;
    }

    // Shows the window and enters it as a new user "alice" ("阿丽") signed in
    // to the service, or as a local player writing offline. False when the
    // window never showed or signing in failed.
    bool showAs(MainWindow &window, bool signedIn)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        if (signedIn)
            return signInNew(window, QStringLiteral("alice"), QStringLiteral("阿丽")) > 0;
        QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
        return true;
    }

    // Shows the window, signs a new user in and opens the Me page; the
    // user's id, 0 when signing in failed.
    int showSignedInMePage(MainWindow &window, const QString &account, const QString &nickname)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 0;
        const int id = signInNew(window, account, nickname);
        window.openMePage();
        return id;
    }

    std::unique_ptr<FakeCommunityService> service;
    setupwindow::Responder responder;
    bool ok = false;
};

}  // namespace accountwindow
