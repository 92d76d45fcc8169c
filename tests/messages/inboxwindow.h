#pragma once

// Shared set-up of the inbox window tests: a main window against the fake
// community service, signed in by handing it a valid token.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>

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

inline QPushButton *buttonNamed(QWidget *widget, const QString &text)
{
    for (QPushButton *button : widget->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

}  // namespace inbox
