#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QString>

class QVBoxLayout;

namespace ui {
class LazyRows;
}

// The window that lists the moderation notifications ("审核通知"): the
// service's review results for the user's posts, comments and avatar. It
// opens with a loading note and is filled once by showAnswer(); it is
// shown without modality and deleted when closed. Only the cards in view,
// and about a screen either side, exist (ui::LazyRows).
class NotificationsDialog : public QDialog
{
public:
    explicit NotificationsDialog(QWidget *parent);

    // The most notifications listed from one answer; the rest are ignored.
    static constexpr int kMaxListedNotifications = 1000;

    // Replaces the list with the answer of the notifications request: the
    // error note, the empty note or one card per notification, in the
    // answer's order, up to kMaxListedNotifications. Returns whether any
    // notification was listed.
    bool showAnswer(bool ok, const QJsonObject &reply, const QString &error);

    QWidget *listWidget() const { return m_content; }
    // The cards of the listed notifications.
    ui::LazyRows *cards() const { return m_rows; }

private:
    QWidget *m_content = nullptr;
    QVBoxLayout *m_list = nullptr;
    ui::LazyRows *m_rows = nullptr;
    QList<QJsonObject> m_notifications;  // the listed ones, in order; the cards read them
};
