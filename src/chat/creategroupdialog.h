#pragma once

#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>

class MainWindow;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The name a person is listed under when a group is made: the trimmed
// nickname, else the trimmed username, else "用户 <id>".
QString groupCandidateName(const QJsonObject &user);

// Adds the users of a follow-list answer to the candidates (id to name): not
// the viewer, no id of 0 or less, and a user already there keeps the name
// they came with first. The answer is read up to its first 2,000 users.
void addGroupCandidates(QMap<int, QString> &people, const QJsonObject &reply, int viewerId);

// The style of the member check boxes: dark ink on a light dialog, the
// theme's own text colour where that ink would vanish on a dark one.
QString groupCandidateStyle(const QString &themeId);

// The create-group dialog: a name and the people the user follows and who
// follow them, as check boxes. "创建" asks the service to make the group and
// accepts the dialog with the group it made.
class CreateGroupDialog : public QDialog
{
public:
    explicit CreateGroupDialog(MainWindow *main);

    // Asks for the following and the followers lists.
    void start();

    // Both lists have answered and the list shows what they gave.
    bool listed() const { return m_pending <= 0; }
    int createdId() const { return m_createdId; }
    QString createdName() const { return m_createdName; }

    QLineEdit *nameEdit = nullptr;
    QPushButton *createButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QHash<int, QCheckBox *> boxes;

private:
    void listAnswered(bool ok, const QJsonObject &reply);
    void buildList();
    void create();

    MainWindow *m_main;
    QVBoxLayout *m_list = nullptr;
    QMap<int, QString> m_people;
    int m_pending = 2;
    int m_createdId = 0;
    QString m_createdName;
};
