// The two searches of the messages page: people by nickname or user name
// (follow them or chat with them) and words said in any private or group chat
// (jump into that chat). Each fills the results box its card hands over;
// only the result rows around the view exist.
#include "app/mainwindow.h"

#include "messages/inboxtexts.h"
#include "messages/messagescards.h"
#include "ui/avatars.h"
#include "ui/displaytext.h"
#include "ui/lazyrows.h"
#include "ui/textescape.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The number of the latest search, kept as a property on the box itself. An unset property reads
// as 0, so the first search gets 1.
const char *const kGenerationProperty = "searchGeneration";

// Makes one result row, child of the box.
using RowMaker = std::function<QWidget *(QWidget *box)>;

// The result rows of one box, made only around the view of the scroll area
// the box stands in. Notes stand after them.
class ResultRows : public QObject
{
    Q_OBJECT
public:
    // The box's rows, set up the first time they are asked for; null when the
    // box has no vertical layout.
    static ResultRows *of(QWidget *box)
    {
        // The object is a child of its box, so it is found again at the next search and is deleted
        // together with the box.
        if (auto *rows = box->findChild<ResultRows *>(QString(), Qt::FindDirectChildrenOnly))
            return rows;
        auto *layout = qobject_cast<QVBoxLayout *>(box->layout());
        if (!layout)
            return nullptr;
        QScrollArea *scroll = nullptr;
        // Walks up to the nearest scroll area around the box. Without one the pointer stays null
        // and is passed on like that.
        for (QWidget *up = box->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea *>(up);
        return new ResultRows(box, layout, scroll);
    }

    QVBoxLayout *layout() const { return m_layout; }

    // No rows and no notes.
    void clear()
    {
        // The rows go before their makers, since an index of a row means nothing once the list of
        // makers is empty.
        m_rows->clear();
        m_makers.clear();
        messagescards::setListNote(m_layout, QString());
    }

    // Replaces the rows with one for each maker, in the given order. Only the makers are stored;
    // the widgets come into being when LazyRows asks for them.
    void show(QList<RowMaker> makers)
    {
        m_makers = std::move(makers);
        QList<ui::LazyRows::Item> items;
        items.reserve(m_makers.size());
        // The items carry just their position, so the first item of every search reads "0". The
        // clear() before setItems drops the rows of the previous list, which would otherwise carry
        // the same texts.
        for (qsizetype i = 0; i < m_makers.size(); ++i)
            items.append({QString::number(i), 0});
        m_rows->clear();
        m_rows->setItems(items);
    }

private:
    ResultRows(QWidget *box, QVBoxLayout *layout, QScrollArea *scroll) : QObject(box), m_layout(layout)
    {
        // The final 0 puts the rows at the start of the layout, so notes appended to it stand
        // after them.
        m_rows = new ui::LazyRows(scroll, layout, [this](int index, QWidget *parent) {
            return m_makers.at(index)(parent);
        }, 0);
    }

    QVBoxLayout *m_layout = nullptr;
    ui::LazyRows *m_rows = nullptr;
    // One maker for each item, at the same index. A maker holds the data of its result, so a row
    // that was dropped can be made again.
    QList<RowMaker> m_makers;
};

// Empties the box and shows it; returns its rows, or null when the box is
// gone or has no vertical layout.
ResultRows *resetResults(QWidget *resultsBox)
{
    ResultRows *rows = resultsBox ? ResultRows::of(resultsBox) : nullptr;
    if (!rows)
        return nullptr;
    rows->clear();
    resultsBox->show();
    return rows;
}

// Starts a search into the box: empties it, shows the hint for an empty query
// or sends the request. Only the answer to the box's latest search is shown,
// so a slow earlier answer never replaces the rows of a later query.
void startSearch(QWidget *resultsBox, const QString &query, const QString &emptyHint, bool hintWraps,
                 const std::function<void(JsonCallback)> &send,
                 const std::function<void(const QJsonObject &, QWidget *, ResultRows *)> &fill)
{
    ResultRows *rows = resetResults(resultsBox);
    if (!rows)
        return;
    // The number is raised for an empty query too. If a search got 1 and the user then empties the
    // field, the box stands at 2, and the late answer with 1 does not replace the hint.
    const int generation = resultsBox->property(kGenerationProperty).toInt() + 1;
    resultsBox->setProperty(kGenerationProperty, generation);
    if (query.isEmpty()) {
        messagescards::addNote(rows->layout(), resultsBox, emptyHint, hintWraps);
        return;
    }
    // The box can be deleted while the request is under way; the pointer is null then and the
    // answer is dropped.
    const QPointer<QWidget> box(resultsBox);
    // fill is copied into the callback, because the answer comes after startSearch has returned.
    send([box, generation, fill](bool ok, const QJsonObject &reply, const QString &error) {
        if (!box || box->property(kGenerationProperty).toInt() != generation)
            return;
        // The box is emptied and shown once more, so fill starts from a box without rows or notes,
        // also if it was hidden while waiting.
        ResultRows *results = resetResults(box);
        if (!results)
            return;
        if (!ok) {
            messagescards::addNote(results->layout(), box,
                                   error.isEmpty() ? QStringLiteral("搜索失败，稍后再试。") : error, true);
            return;
        }
        fill(reply, box, results);
    });
}

// The size is the caller's choice, 36 for people and 34 for found messages, and the same number
// must go to refreshAvatar.
QLabel *avatarLabel(MainWindow *window, QWidget *row, const QString &initials, int size)
{
    auto *avatar = new QLabel(initials, row);
    avatar->setObjectName(QStringLiteral("commAvatar"));
    avatar->setFixedSize(size, size);
    avatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(avatar, size, window->m_theme);
    return avatar;
}

// Callers cast the row's layout back to QHBoxLayout without a check, so it has to stay one.
QWidget *resultRow(QWidget *box, int vertical)
{
    auto *row = new QWidget(box);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(8);
    return row;
}

QString followText(bool following)
{
    return following ? QStringLiteral("已关注") : QStringLiteral("关注");
}

// `following` is what the row's follow button last showed; a row made again
// after it scrolled away shows it still.
QWidget *personRow(MainWindow *window, QWidget *box, const QJsonObject &user, const std::shared_ptr<bool> &following)
{
    // A missing id would read as 0, but performMessageSearch makes no row for ids of 0 or below.
    const int id = user.value(QLatin1String("id")).toInt();
    const QString username = user.value(QLatin1String("username")).toString().trimmed();
    const QString name = personName(user.value(QLatin1String("nickname")).toString(), username);

    QWidget *row = resultRow(box, 3);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    // The shortened name is for display and initials; the chat button below opens the chat with
    // the full one.
    const QString shownName = cutWithEllipsis(name, ShownNameLength);
    QLabel *avatar = avatarLabel(window, row, avatarInitials(shownName), 36);
    if (user.value(QLatin1String("hasAvatar")).toBool())
        window->refreshAvatar(id, true, user.value(QLatin1String("avatarVersion")).toInt(), avatar, 36);
    window->makeProfileClickable(avatar, id);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel *nameLabel = messagescards::plainLabel(shownName, QStringLiteral("commAuthor"), row);
    window->makeProfileClickable(nameLabel, id);
    texts->addWidget(nameLabel);
    // Without a user name the line stays as an empty label and no lone @ appears.
    texts->addWidget(messagescards::plainLabel(
        username.isEmpty() ? QString() : QStringLiteral("@") + cutWithEllipsis(username, ShownNameLength),
        QStringLiteral("commMeta"), row));
    layout->addLayout(texts, 1);

    // The text comes from the shared flag and not from the user object, which still holds the
    // state at the time of the search.
    QPushButton *follow = messagescards::ghostButton(followText(*following), row);
    layout->addWidget(follow, 0, Qt::AlignVCenter);
    QPushButton *chat = messagescards::ghostButton(QStringLiteral("私聊"), row);
    layout->addWidget(chat, 0, Qt::AlignVCenter);

    QObject::connect(chat, &QPushButton::clicked, window, [window, id, name] { window->openChatDialog(id, name); });
    // Scrolling can remove the row and its button while the request is under way, so the answer
    // reaches the button only through this pointer.
    const QPointer<QPushButton> guard(follow);
    QObject::connect(follow, &QPushButton::clicked, window, [window, guard, id, following] {
        if (!guard || !window->m_community)
            return;
        // The call toggles, so a second click before the answer would take back the first. The
        // button stays disabled until then.
        guard->setEnabled(false);
        window->m_community->toggleFollow(id, [window, guard, following](bool ok, const QJsonObject &reply,
                                                                           const QString &error) {
            // The flag is written even if the button is gone, since the row's maker shares it and
            // reads it when the row is made again.
            if (ok)
                *following = reply.value(QLatin1String("following")).toBool();
            if (guard) {
                // The button is released after a failure as well. It then offers a retry with the
                // error as tooltip, while the flag keeps the last confirmed state.
                guard->setEnabled(true);
                guard->setText(ok ? followText(reply.value(QLatin1String("following")).toBool())
                                  : QStringLiteral("重试"));
                if (!ok)
                    guard->setToolTip(plainToolTip(error));
            }
            // The page shows the new follow even when this row is gone by now.
            if (ok)
                window->refreshMessagesPage();
        });
    });
    return row;
}

// One found message: avatar, title over snippet, time and the open button.
struct HitRow
{
    // Private and group hits are both brought into this form, so hitRow does not need to know
    // which kind it shows.
    QString initials;
    // Stays 0 for a group, which has its initial and no picture to fetch.
    int userId = 0;  // above 0 with hasAvatar: the picture is fetched
    bool hasAvatar = false;
    int avatarVersion = 0;
    QString title;
    QString snippet;
    QString time;
    QString buttonText;
    // Runs when the open button is clicked. It carries the id and the full name of its chat.
    std::function<void()> action;
};

QWidget *hitRow(MainWindow *window, QWidget *box, const HitRow &hit)
{
    QWidget *row = resultRow(box, 4);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    QLabel *avatar = avatarLabel(window, row, hit.initials, 34);
    if (hit.userId > 0 && hit.hasAvatar)
        window->refreshAvatar(hit.userId, true, hit.avatarVersion, avatar, 34);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(messagescards::plainLabel(hit.title, QStringLiteral("commAuthor"), row));
    texts->addWidget(messagescards::plainLabel(hit.snippet, QStringLiteral("commMeta"), row));
    layout->addLayout(texts, 1);
    layout->addWidget(messagescards::plainLabel(hit.time, QStringLiteral("commMeta"), row), 0, Qt::AlignVCenter);

    QPushButton *open = messagescards::ghostButton(hit.buttonText, row);
    layout->addWidget(open, 0, Qt::AlignVCenter);
    // The connection keeps a copy of the action, so it does not depend on hit after the row is
    // built. With the window as context it also ends when the window goes.
    QObject::connect(open, &QPushButton::clicked, window, hit.action);
    return row;
}

HitRow privateHit(MainWindow *window, const QJsonObject &hit)
{
    const int peerId = hit.value(QLatin1String("peerId")).toInt();
    const QString name = personName(hit.value(QLatin1String("peerName")).toString(),
                                    hit.value(QLatin1String("peerUsername")).toString());
    HitRow row;
    // Only the shown name is cut; the action further down opens the chat with the full one.
    const QString shownName = cutWithEllipsis(name, ShownNameLength);
    row.initials = avatarInitials(shownName);
    row.userId = peerId;
    row.hasAvatar = hit.value(QLatin1String("peerHasAvatar")).toBool();
    row.avatarVersion = hit.value(QLatin1String("peerAvatarVersion")).toInt();
    row.title = privateHitTitle(shownName, hit.value(QLatin1String("fromMe")).toBool());
    // The kind goes along with the body, because the snippet is formed from both.
    row.snippet = historySnippet(hit.value(QLatin1String("body")).toString(), hit.value(QLatin1String("kind")).toString());
    row.time = communityTimeText(hit.value(QLatin1String("createdAt")).toString());
    row.buttonText = QStringLiteral("打开");
    row.action = [window, peerId, name] { window->openChatDialog(peerId, name); };
    return row;
}

// Leaves userId and hasAvatar at their defaults, so hitRow keeps the initial and fetches no
// picture.
HitRow groupHit(MainWindow *window, const QJsonObject &hit)
{
    const int groupId = hit.value(QLatin1String("groupId")).toInt();
    const QString group = hit.value(QLatin1String("groupName")).toString().trimmed();
    HitRow row;
    row.initials = groupInitial(group);
    row.title = groupHitTitle(cutWithEllipsis(group, ShownNameLength),
                              cutWithEllipsis(hit.value(QLatin1String("senderName")).toString(), ShownNameLength),
                              hit.value(QLatin1String("fromMe")).toBool());
    row.snippet = historySnippet(hit.value(QLatin1String("body")).toString(), hit.value(QLatin1String("kind")).toString());
    row.time = communityTimeText(hit.value(QLatin1String("createdAt")).toString());
    row.buttonText = QStringLiteral("进入");
    row.action = [window, groupId, group] { window->openGroupChat(groupId, group); };
    return row;
}

}  // namespace

// Searches people. startSearch handles the empty query, late answers and errors, so the last
// function only has to turn a valid answer into row makers.
void MainWindow::performMessageSearch(const QString &query, QWidget *resultsBox)
{
    startSearch(
        resultsBox, query, QStringLiteral("输入昵称或用户名再搜索。"), false,
        [this, query](JsonCallback done) {
            if (m_community)
                m_community->searchCommunity(query, std::move(done));
        },
        [this](const QJsonObject &reply, QWidget *box, ResultRows *results) {
            const QJsonArray users = reply.value(QLatin1String("users")).toArray();
            if (users.isEmpty()) {
                messagescards::addNote(results->layout(), box, QStringLiteral("没有找到这个人，换个昵称或用户名试试。"),
                                       true);
                return;
            }
            QList<RowMaker> rows;
            for (const QJsonValue &value : users) {
                const QJsonObject user = value.toObject();
                const int id = user.value(QLatin1String("id")).toInt();
                // The own user is left out, as following or messaging oneself makes no sense here.
                // Entries without a usable id are skipped too, since both buttons need one.
                if (id <= 0 || id == m_currentUser.id)
                    continue;
                // Created once for each answer entry and outside the maker, so every row made from
                // this entry shares it. Inside the maker, a row scrolled back into view would
                // start again from the old state.
                auto following = std::make_shared<bool>(user.value(QLatin1String("following")).toBool());
                rows.append([this, user, following](QWidget *parent) { return personRow(this, parent, user, following); });
            }
            results->show(rows);
        });
}

// Searches what was said in chats. The answer brings private and group hits in two lists, which
// end up in one list of rows.
void MainWindow::performChatHistorySearch(const QString &query, QWidget *resultsBox)
{
    startSearch(
        resultsBox, query, QStringLiteral("输入关键字，搜私聊和群聊里说过的话。"), true,
        [this, query](JsonCallback done) {
            if (m_community)
                m_community->searchChatHistory(query, std::move(done));
        },
        [this](const QJsonObject &reply, QWidget *box, ResultRows *results) {
            const QJsonArray privateHits = reply.value(QLatin1String("private")).toArray();
            const QJsonArray groupHits = reply.value(QLatin1String("groups")).toArray();
            // The note appears only when both lists are empty; hits in one of them are enough for
            // rows.
            if (privateHits.isEmpty() && groupHits.isEmpty()) {
                messagescards::addNote(results->layout(), box, QStringLiteral("没有找到包含这些字的聊天记录。"), true);
                return;
            }
            QList<RowMaker> rows;
            // The hit is copied into its maker, which lives on in the box. The list is captured by
            // reference, which is fine because add is used only inside this function.
            auto add = [this, &rows](const HitRow &hit) {
                rows.append([this, hit](QWidget *parent) { return hitRow(this, parent, hit); });
            };
            // Private hits are added first, so they stand above all group hits. Within each kind
            // the order of the answer is kept.
            for (const QJsonValue &value : privateHits) {
                const QJsonObject hit = value.toObject();
                // A hit without a positive id is dropped, because its button could not open a
                // chat. The groups below follow the same rule.
                if (hit.value(QLatin1String("peerId")).toInt() > 0)
                    add(privateHit(this, hit));
            }
            for (const QJsonValue &value : groupHits) {
                const QJsonObject hit = value.toObject();
                if (hit.value(QLatin1String("groupId")).toInt() > 0)
                    add(groupHit(this, hit));
            }
            results->show(rows);
        });
}

#include "mainwindow_messagesearch.moc"
