#pragma once

#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

class MainWindow;
class QPushButton;
class QVBoxLayout;

// Reading the member list the community service sends for a group.

// One member as the list shows them.
struct GroupMember
{
    int id = 0;
    QString name;  // the trimmed nickname, else the trimmed username; cut for display
    bool hasAvatar = false;
    int avatarVersion = 0;
};

// The members that get a row, in the answer's order: every member with a
// name among the answer's first 2,000.
QList<GroupMember> groupMembersFrom(const QJsonObject &reply);

// The header's line under the group's name: "%1 人" with the number of
// members, followed by " · 群主：" and the owner's nickname when a member with
// the owner's id (among the first 2,000) has a non-empty one.
QString groupSubtitle(const QJsonObject &reply);

// The member dialog: one row per member with avatar and name (both open the
// member's profile), the owner marked; when the viewer owns the group, every
// other member's row has "移出", which removes that member after asking.
class GroupMembersDialog : public QDialog
{
public:
    GroupMembersDialog(MainWindow *main, QWidget *parent, int groupId, int viewerId, const QJsonObject &reply);

    // The rows by member id, and the removal buttons of those that have one.
    QHash<int, QWidget *> rows;
    QHash<int, QPushButton *> removeButtons;

private:
    void removeMember(const GroupMember &member);

    MainWindow *m_main;
    int m_groupId;
};
