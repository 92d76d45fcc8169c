/*
 * Lets the user choose whom to forward to, from finding the candidates to handing over the choice.
 * pickForwardTarget() asks the window's conversation for candidates, and their arrival starts
 * runPicker(), which shows them in a modal list and passes on the chosen one; a cancelled dialog
 * passes on nothing. collectForwardPeers() is one source of candidates, built from the follow list
 * or, failing that, the conversation list. Requests answer late and the dialog runs its own event
 * loop, so windows, dialogs and lists are held by QPointer and tested after the wait.
 */
#include "chat/forwardpicker.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatforward.h"
#include "chat/chatlistbounds.h"
#include "chat/chatwindow.h"
#include "theme/themepalette.h"
#include "ui/avatars.h"
#include "ui/pictures.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int IconSide = 34;

// A user and a group may have the same id, so an item carries GroupRole beside IdRole. NameRole
// keeps the name without the prefix that the item's text may have.
enum Role { IdRole = Qt::UserRole, GroupRole = Qt::UserRole + 1, NameRole = Qt::UserRole + 2 };

// The user objects among the first `bound` entries of a list answer that may
// be offered, in its order.
QList<ForwardTarget> usableUsers(const QJsonArray &list, int ownId, bool nested, int bound)
{
    QList<ForwardTarget> targets;
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), bound); ++i) {
        const QJsonValue value = list.at(i);
        // A conversation entry holds its partner under "user", while a follow entry is the user
        // itself. An entry that is no object becomes an empty one, gets id 0 and is dropped below.
        const QJsonObject user =
            nested ? value.toObject().value(QLatin1String("user")).toObject() : value.toObject();
        const ForwardTarget target = forwardUserTarget(user);
        if (target.id > 0 && target.id != ownId)
            targets.append(target);
    }
    return targets;
}

// The picture of a user, when the window's cache holds the version the
// candidate names.
QPixmap cachedAvatar(const MainWindow &main, const ForwardTarget &target)
{
    // A cached version 3 does not serve a candidate that names version 4: the result is a null
    // pixmap, on which giveAvatars() draws initials and asks for the picture.
    if (!target.hasAvatar || !main.m_avatarCache.contains(target.id)
        || main.m_avatarCacheVersion.value(target.id, 0) != target.avatarVersion)
        return QPixmap();
    return main.m_avatarCache.value(target.id);
}

qreal ratioOf(const QWidget *widget)
{
    return std::max<qreal>(1.0, widget->devicePixelRatioF());
}

// Gives the items of the candidates their pictures: cached ones at once,
// others as initials, replaced when their download arrives while the list is
// still there.
void giveAvatars(ChatWindow &window, QListWidget *list, const QList<ForwardTarget> &targets)
{
    MainWindow *main = window.main;
    const qreal ratio = ratioOf(&window);
    for (int row = 0; row < targets.size(); ++row) {
        const ForwardTarget &target = targets.at(row);
        // Rows and targets match by index, so the list must hold exactly one item per target, in
        // the same order and unsorted, as runPicker() fills it.
        QListWidgetItem *item = list->item(row);
        const QPixmap cached = cachedAvatar(*main, target);
        if (!cached.isNull()) {
            item->setIcon(QIcon(roundedPixmap(cached, IconSide, IconSide / 2.0, ratio)));
            continue;
        }
        item->setIcon(QIcon(forwardInitialsPicture(target.name, ratio, main->m_theme)));
        if (!target.hasAvatar || !main->m_community)
            continue;
        const QPointer<QListWidget> guard(list);
        // The generation is noted when asking and compared when the answer comes, so an answer
        // from an earlier generation touches neither the cache nor the list.
        const int generation = main->m_accountGeneration;
        const int userId = target.id;
        const int version = target.avatarVersion;
        main->m_community->fetchAvatar(
            userId, version, [main, guard, generation, userId, version](bool ok, const QByteArray &bytes,
                                                                        const QString &) {
                // An answer that arrives after the list is gone is dropped whole: its picture does
                // not enter the cache either.
                if (!ok || !guard || generation != main->m_accountGeneration)
                    return;
                const QImage image = decodeServicePicture(bytes);
                if (image.isNull())
                    return;
                const QPixmap picture = QPixmap::fromImage(image);
                // Picture and version are written together, because cachedAvatar() trusts the
                // picture only when the version beside it matches.
                main->m_avatarCache.insert(userId, picture);
                main->m_avatarCacheVersion.insert(userId, version);
                const QIcon icon(roundedPixmap(picture, IconSide, IconSide / 2.0, ratioOf(guard)));
                // Items are looked up by id at this moment instead of by a remembered row or item
                // pointer, which could be stale by the time the answer comes.
                for (int i = 0; i < guard->count(); ++i)
                    if (guard->item(i)->data(IdRole).toInt() == userId)
                        guard->item(i)->setIcon(icon);
            });
    }
}

void runPicker(ChatWindow &window, const QList<ForwardTarget> &targets,
               const std::function<void(const ForwardTarget &)> &picked)
{
    const ChatTraits &traits = window.traits();
    // With nobody to offer, the message is all that happens and picked is not called.
    if (targets.isEmpty()) {
        modal::information(&window, QStringLiteral("转发"), traits.forwardNobodyText);
        return;
    }
    const bool themed = traits.forwardPickerAvatars;
    // On the heap: a window that goes while the dialog runs takes it along.
    const QPointer<QDialog> dialog = new QDialog(&window);
    dialog->setObjectName(QStringLiteral("forwardPicker"));
    dialog->setWindowTitle(QStringLiteral("选择转发对象"));
    dialog->resize(themed ? QSize(360, 420) : QSize(340, 420));
    auto *layout = new QVBoxLayout(dialog);
    auto *list = new QListWidget(dialog);
    if (themed) {
        layout->setContentsMargins(14, 14, 14, 12);
        layout->setSpacing(10);
        const ThemePalette &palette = themePalette(normalizeThemeId(window.main->m_theme));
        list->setIconSize(QSize(IconSide, IconSide));
        list->setSpacing(2);
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet(
            QStringLiteral("QListWidget { background:transparent; border:1px solid %1; border-radius:10px; "
                           "padding:4px; outline:none; }QListWidget::item { border-radius:8px; padding:6px 8px; "
                           "color:%2; }QListWidget::item:hover { background:%3; }QListWidget::item:selected { "
                           "background:%4; color:%2; }")
                .arg(palette[ThemePalette::BORDER], palette[ThemePalette::TEXT], palette[ThemePalette::HOVER],
                     palette[ThemePalette::ACCENT_SOFT]));
    }
    layout->addWidget(list, 1);
    for (const ForwardTarget &target : targets) {
        QString text = target.name;
        // Without pictures the text itself tells groups and users apart: a group "Club" reads "[群]
        // Club", while NameRole below still gets "Club".
        if (!themed)
            text.prepend(target.isGroup ? QStringLiteral("[群] ") : QStringLiteral("[好友] "));
        auto *item = new QListWidgetItem(text, list);
        item->setData(IdRole, target.id);
        item->setData(GroupRole, target.isGroup);
        item->setData(NameRole, target.name);
        if (themed)
            item->setSizeHint(QSize(0, 46));
    }
    if (themed)
        giveAvatars(window, list, targets);

    addDialogButtons(dialog, layout, QStringLiteral("转发"));
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    // With a current row from the start, accepting at once yields the first candidate instead of
    // no choice.
    list->setCurrentRow(0);

    const int result = modal::exec(dialog);
    // The list is a child of the dialog, so its items may be read only past this test.
    if (!dialog)
        return;
    const QListWidgetItem *chosen = list->currentItem();
    const bool choice = result == QDialog::Accepted && chosen;
    // The choice is copied out because deleting the dialog deletes the list and its items. Id,
    // kind and name are carried over; the avatar fields keep their defaults. picked() runs last,
    // when the picker is off the screen and whatever it opens stands alone.
    ForwardTarget target;
    if (choice) {
        target.id = chosen->data(IdRole).toInt();
        target.isGroup = chosen->data(GroupRole).toBool();
        target.name = chosen->data(NameRole).toString();
    }
    delete dialog;
    if (choice)
        picked(target);
}

}  // namespace

ForwardTarget forwardUserTarget(const QJsonObject &user)
{
    ForwardTarget target;
    target.id = user.value(QLatin1String("id")).toInt(0);
    const QString nickname = user.value(QLatin1String("nickname")).toString();
    // Trimming serves the test alone: a nickname of two spaces gives way to the username, but one
    // with spaces around it is passed on with them.
    target.name = chatbounds::shownName(nickname.trimmed().isEmpty() ? user.value(QLatin1String("username")).toString()
                                                                      : nickname);
    target.hasAvatar = user.value(QLatin1String("hasAvatar")).toBool(false);
    target.avatarVersion = user.value(QLatin1String("avatarVersion")).toInt(0);
    return target;
}

void collectForwardPeers(ChatWindow &window, ForwardCandidates done)
{
    CommunityClient *client = window.client();
    if (!client) {
        // The empty list still goes to done, so the user gets the picker's message about having
        // nobody instead of no reaction.
        done({});
        return;
    }
    const QPointer<ChatWindow> self(&window);
    client->fetchFollowing([self, done](bool ok, const QJsonObject &reply, const QString &) {
        if (!self)
            return;
        const int ownId = self->main->m_currentUser.id;
        if (ok) {
            // Emptiness is judged after filtering, so an answer that names just the own user also
            // moves on to the conversations.
            const QList<ForwardTarget> followed =
                usableUsers(reply.value(QLatin1String("users")).toArray(), ownId, false, chatbounds::FollowList);
            if (!followed.isEmpty()) {
                done(followed);
                return;
            }
        }
        // The client is asked for again after the wait instead of keeping the first pointer, which
        // may no longer hold.
        if (!self->client())
            return;
        self->client()->fetchConversations([self, done](bool ok, const QJsonObject &reply, const QString &) {
            if (!self)
                return;
            const int ownId = self->main->m_currentUser.id;
            done(ok ? usableUsers(reply.value(QLatin1String("conversations")).toArray(), ownId, true,
                                  chatbounds::Conversations)
                    : QList<ForwardTarget>());
        });
    });
}

QPixmap forwardInitialsPicture(const QString &name, qreal ratio, const QString &theme)
{
    const ThemePalette &palette = themePalette(normalizeThemeId(theme));
    // The picture is painted in device pixels: at a ratio of 1.25 the side is 34 × 1.25 = 42.5,
    // rounded to 43.
    const int side = qRound(IconSide * ratio);
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(ThemePalette::ACCENT_SOFT));
    painter.drawEllipse(QRectF(0, 0, side, side));
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(palette.color(ThemePalette::ACCENT));
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, avatarInitials(name));
    painter.end();
    // The ratio is set after painting. Set earlier, it would make the painter scale its
    // coordinates, and at ratio 2 the disc of 68 pixels would be drawn 136 wide and cut off at the
    // edge.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

void ChatWindow::pickForwardTarget(std::function<void(const ForwardTarget &)> picked)
{
    // The candidates may come at once or after several network answers; if the window has gone by
    // then, no picker opens and picked is not called.
    const QPointer<ChatWindow> self(this);
    m_conversation->forwardCandidates(*this, [self, picked](const QList<ForwardTarget> &targets) {
        if (self)
            runPicker(*self, targets, picked);
    });
}
