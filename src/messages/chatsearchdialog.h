#pragma once

#include "messages/chatrowmap.h"
#include "services/communityclient.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The small dialog of a private chat that finds the messages exchanged with
// its peer: the service's chat-history search, narrowed to this peer, lists
// the hits as buttons; a click scrolls the chat to that message's row (made
// first when the chat holds the message without a row), lights it up for a
// moment and closes the dialog. Typing searches 350 ms after the last key,
// Return at once; only the latest search's answer is shown.
class ChatSearchDialog : public QDialog
{
    Q_OBJECT

public:
    // Sends one chat-history search and calls back once with its answer.
    using Search = std::function<void(const QString &text, JsonCallback done)>;

    ChatSearchDialog(QWidget *parent, int peerId, const QString &peerName, ChatRowMap rows, QScrollArea *scrollArea,
                     QWidget *column, const QString &themeId, Search search);

    QLineEdit *input() const { return m_input; }
    QLabel *status() const { return m_status; }
    QList<QPushButton *> hitButtons() const;

    // The style of a hit button in the theme's colours.
    static QString hitStyle(const QString &themeId);

private:
    void runSearch();
    void showAnswer(bool ok, const QJsonObject &reply, const QString &error);
    void jumpTo(int messageId);

    int m_peerId = 0;
    QString m_name;
    ChatRowMap m_rows;
    QPointer<QScrollArea> m_scrollArea;
    QPointer<QWidget> m_column;
    QString m_hitStyle;
    Search m_search;
    QLineEdit *m_input = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_listWidget = nullptr;
    QVBoxLayout *m_list = nullptr;
    QTimer *m_debounce = nullptr;
    int m_generation = 0;  // raised by every search; older answers are dropped
};
