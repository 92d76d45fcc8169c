#pragma once

// Shared set-up of the inbox window tests: a main window against the fake
// community service, signed in by handing it a valid token.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"

#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>

namespace inbox {

inline void signIn(MainWindow &window, FakeCommunityService &service, int userId)
{
    window.m_community->setToken(service.loginToken(userId));
    window.m_currentUser.id = userId;
    window.m_currentUser.nickname = service.nickname(userId);
}

// Every answer the window asked for has arrived and been handled.
inline bool allAnswered(MainWindow &window)
{
    return window.m_network->findChildren<QNetworkReply *>().isEmpty();
}

// "VERB path" of the recorded requests under the service's messaging and
// social paths (the update check and avatar downloads left out).
inline QStringList pageRequests(FakeCommunityService &service)
{
    QStringList out;
    for (const auto &request : service.requests()) {
        if (request.path.startsWith(QLatin1String("/api/app/")) || request.path.endsWith(QLatin1String("/avatar")))
            continue;
        out.append(QString::fromLatin1(request.verb) + u' ' + request.path);
    }
    return out;
}

// The cards the page shows now, in layout order (old ones waiting for
// deletion are no longer in the layout).
inline QList<QWidget *> cards(MainWindow &window)
{
    QList<QWidget *> out;
    for (int i = 0; window.m_messagesLayout && i < window.m_messagesLayout->count(); ++i) {
        if (QWidget *widget = window.m_messagesLayout->itemAt(i)->widget())
            out.append(widget);
    }
    return out;
}

// The widgets in the layout of the card's child with that object name.
inline QList<QWidget *> itemsOf(QWidget *container)
{
    QList<QWidget *> out;
    QLayout *layout = container ? container->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            out.append(widget);
    }
    return out;
}

inline QWidget *child(QWidget *card, const char *objectName)
{
    return card ? card->findChild<QWidget *>(QLatin1String(objectName)) : nullptr;
}

// The texts of the labels inside a widget, in creation order.
inline QStringList labelTexts(QWidget *widget)
{
    QStringList out;
    for (QLabel *label : widget->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            out.append(label->text());
    return out;
}

// A left-button release on the widget, as a click ends.
inline void release(QWidget *widget)
{
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline QPushButton *buttonNamed(QWidget *widget, const QString &text)
{
    for (QPushButton *button : widget->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// What every inbox window test starts from: clean settings, a responder that
// records each modal request, the fake service with three users.
class InboxTest : public QObject
{
protected:
    void startInbox()
    {
        testenv::clearSettings();
        m_seen.clear();
        modal::setResponder([this](const modal::Request &request) {
            m_seen.append(request);
            return answer(request);
        });
        m_service = new FakeCommunityService;
        QVERIFY(m_service->listen());
        qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
        m_alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
        m_bob = m_service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
        m_carol = m_service->addUser(QStringLiteral("carol"), QStringLiteral("secret1"), QStringLiteral("卡萝"));
    }

    void stopInbox()
    {
        modal::setResponder({});
        platform::CredentialStore::instance().remove(QStringLiteral("community/token"));
        delete m_service;
        m_service = nullptr;
        qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    }

    // Rows of the two ways of not being signed in to the community.
    static void addSignedOutRows()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("offline");
        QTest::newRow("no token") << false << false;
        QTest::newRow("offline writing") << true << true;
    }

    // The window signed in or not as the row says.
    void applySignedOutRow(MainWindow &window)
    {
        QFETCH(bool, withToken);
        QFETCH(bool, offline);
        if (withToken)
            inbox::signIn(window, *m_service, m_alice);
        window.m_offlineMode = offline;
    }

    // How a modal request is answered; by default with nothing chosen.
    virtual modal::Answer answer(const modal::Request &) { return modal::Answer(); }

    FakeCommunityService *m_service = nullptr;
    QList<modal::Request> m_seen;
    int m_alice = 0;
    int m_bob = 0;
    int m_carol = 0;
};

}  // namespace inbox
