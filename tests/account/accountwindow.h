#pragma once

// What the window tests of the Me page and its pictures share: per case a
// clean store, clean settings, no kept pictures and no token in the Secret
// Service; the fake community service on loopback; a modal responder that
// records every box and answers file dialogs, dialogs and questions as the
// case says; and signing in through the sign-in page.

#include "account/keptfiles.h"
#include "account/picturebytes.h"
#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"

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

struct Responder
{
    QList<modal::Request> seen;
    QMessageBox::StandardButton questionAnswer = QMessageBox::Yes;
    QString fileAnswer;  // file dialogs; empty cancels
    // Dialogs run through the seam: the handler works the dialog and returns
    // its result; without one every dialog is rejected.
    std::function<int(QDialog *)> onDialog;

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
                answer.dialogResult = onDialog ? onDialog(request.dialog) : int(QDialog::Rejected);
                break;
            default:
                answer.button = QMessageBox::Ok;
                break;
            }
            return answer;
        });
    }

    // The message boxes seen (information, warning, critical), oldest first.
    QList<modal::Request> boxes() const
    {
        QList<modal::Request> out;
        for (const modal::Request &r : seen) {
            if (r.kind == modal::Kind::Information || r.kind == modal::Kind::Warning
                || r.kind == modal::Kind::Critical)
                out.append(r);
        }
        return out;
    }
    int count(modal::Kind kind) const
    {
        int n = 0;
        for (const modal::Request &r : seen)
            n += r.kind == kind;
        return n;
    }
};

inline QString storePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("loomery.db"));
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

    std::unique_ptr<FakeCommunityService> service;
    Responder responder;
    bool ok = false;
};

}  // namespace accountwindow
