#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

class QTimer;

// What the messages page keeps between the rebuilds of its cards: the search
// boxes of the current cards and the last query of each search, which a
// rebuild puts back and runs again; and the badge refresh timer.
struct MessagesPageState
{
    QPointer<QLineEdit> peopleSearchEdit;
    QString peopleSearchText;  // trimmed
    QPointer<QLineEdit> historySearchEdit;
    QString historySearchText;  // trimmed
    QTimer *badgeTimer = nullptr;  // refreshes the badge every 30 s, owned by the window
};
