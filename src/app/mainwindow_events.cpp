/*
 * Turns events from watched widgets into window actions: clicks on the banner, toast and avatars,
 * menus and double clicks on conversation rows, Return in the input box, and resizes. Rows,
 * profile avatars and posts are recognised by dynamic properties that hold an id, not by stored
 * pointers. The checks run in order, and the first one that returns true consumes the event.
 * Conversations, profiles and posts open through a zero timer that carries copies of the id and
 * name, so they start only after the current handler has returned.
 */
#include "app/mainwindow.h"

#include "app/layoutrules.h"
#include "app/modal.h"
#include "messages/chatsettings.h"
#include "theme/thememenu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>

namespace {

// The dialog that holds a widget, when its window is one.
QDialog *dialogOf(QWidget *widget)
{
    // window() returns the top-level ancestor, or the widget itself when it is top level, so a
    // widget placed directly in the main window yields null and nothing gets closed.
    return widget ? qobject_cast<QDialog *>(widget->window()) : nullptr;
}

}  // namespace

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Null when the watched object is not a widget. The checks that read properties test it first,
    // while the others compare the watched pointer directly.
    QWidget *widget = qobject_cast<QWidget *>(watched);

    // 1. The chat banner.
    if (m_chatBanner && watched == m_chatBanner && type == QEvent::MouseButtonRelease) {
        onChatBannerClicked();
        return true;
    }
    // 2. The moderation toast.
    if (m_notifyToast && watched == m_notifyToast && type == QEvent::MouseButtonRelease) {
        m_notifyToast->hide();
        openNotificationsDialog();
        return true;
    }
    // 3. Resizes: layout fixes; the widget still gets its event.
    if (type == QEvent::Resize) {
        applyResizeFixes(watched);
        return QMainWindow::eventFilter(watched, event);
    }
    // 4. The Me page's avatar.
    if (m_heroAvatar && watched == m_heroAvatar && type == QEvent::MouseButtonRelease) {
        changeAvatar();
        return true;
    }
    // 5. Conversation rows: context menu.
    if (widget && type == QEvent::ContextMenu) {
        const QVariant chatId = widget->property("chatUserId");
        const QVariant groupId = widget->property("groupId");
        if (chatId.isValid() || groupId.isValid()) {
            // A valid chatUserId wins when a row carries both properties. With only groupId set to
            // 12, group is true and id is 12.
            const bool group = !chatId.isValid();
            const int id = group ? groupId.toInt() : chatId.toInt();
            // A property that cannot be read as a number converts to 0, so it is turned away here
            // together with negative ids, and the event continues to the base class.
            if (id <= 0)
                return QMainWindow::eventFilter(watched, event);
            const QString name = group ? widget->property("groupName").toString()
                                       : widget->property("chatNickname").toString();
            auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            showConversationMenu(menuEvent->globalPos(), id, name, group);
            return true;
        }
    }
    // 6 and 7. Conversation rows: double click opens the conversation.
    if (widget && type == QEvent::MouseButtonDblClick) {
        const QVariant chatId = widget->property("chatUserId");
        if (chatId.isValid()) {
            const int id = chatId.toInt();
            const QString name = widget->property("chatNickname").toString();
            // The name and id are copied because the row may be gone when the timer fires. Passing
            // this as the context drops the call if the window is destroyed first.
            QTimer::singleShot(0, this, [this, id, name] { openChatDialog(id, name); });
            return true;
        }
        const QVariant groupId = widget->property("groupId");
        if (groupId.isValid()) {
            const int id = groupId.toInt();
            const QString name = widget->property("groupName").toString();
            QTimer::singleShot(0, this, [this, id, name] { openGroupChat(id, name); });
            return true;
        }
    }
    // 8. The banner's avatar of a group message opens the group.
    if (m_chatBannerAvatar && watched == m_chatBannerAvatar && type == QEvent::MouseButtonRelease
        && m_bannerGroupId > 0) {
        // Hides the banner and stops its timer as onChatBannerClicked does, but without its modal
        // check. With a group id of 0 this branch is skipped and the release goes on to the later
        // checks.
        if (m_chatBanner)
            m_chatBanner->hide();
        if (m_chatBannerTimer)
            m_chatBannerTimer->stop();
        const int id = m_bannerGroupId;
        const QString name = m_bannerName;
        QTimer::singleShot(0, this, [this, id, name] { openGroupChat(id, name); });
        return true;
    }
    // 9 and 10. Profile avatars and profile post rows.
    if (widget && type == QEvent::MouseButtonRelease) {
        const QVariant userId = widget->property("profileUserId");
        if (userId.isValid()) {
            // The id has been read before the close, so nothing is needed from the widget
            // afterwards. The old dialog closes now and the profile opens from the event loop,
            // which keeps one from stacking on the other.
            if (QDialog *dialog = dialogOf(widget))
                dialog->close();
            const int id = userId.toInt();
            QTimer::singleShot(0, this, [this, id] { openUserProfileDialog(id); });
            return true;
        }
        const QVariant postId = widget->property("profilePostId");
        if (postId.isValid()) {
            if (QDialog *dialog = dialogOf(widget))
                dialog->close();
            const int id = postId.toInt();
            QTimer::singleShot(0, this, [this, id] { openCommunityPost(id); });
            return true;
        }
    }
    // 11. Return sends the player's line.
    if (m_inputEdit && watched == m_inputEdit && type == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Only a key that isSendKey accepts is consumed. Any other key press reaches the base call
        // below and then the edit itself.
        if (isSendKey(keyEvent->key(), keyEvent->modifiers())) {
            onSendClicked();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Qt delivers a resize event after the geometry has changed, so the widths and heights read here
// are already the new ones, even though the widget has not handled the event yet.
void MainWindow::applyResizeFixes(QObject *watched)
{
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (auto *dot = button->findChild<QLabel *>(QStringLiteral("navRedDot")))
            dot->move(navDotPosition(button->width()));
    }
    if (watched == this) {
        positionNotifyToast();
        positionChatBanner();
    }
    if (m_gamePage && watched == m_gamePage && m_loadOverlay)
        m_loadOverlay->setGeometry(0, 0, m_gamePage->width(), m_gamePage->height());
    if (m_meHero && watched == m_meHero) {
        const int wanted = heroBannerHeight(m_meHero->width());
        // Setting the height causes another resize event, which comes back here. The width is
        // unchanged then, the height matches, and the comparison ends the loop.
        if (m_meHero->height() != wanted)
            m_meHero->setFixedHeight(wanted);
    }
}

// Copies the banner's fields, then hides it and stops its timer. While a modal dialog is active
// the click only dismisses the banner, so no conversation opens behind or over that dialog.
void MainWindow::onChatBannerClicked()
{
    const QString name = m_bannerName;
    const int peerId = m_bannerPeerId;
    const int groupId = m_bannerGroupId;
    const bool isGroup = m_bannerIsGroup;
    const bool modalActive = QApplication::activeModalWidget() != nullptr;
    if (m_chatBanner)
        m_chatBanner->hide();
    if (m_chatBannerTimer)
        m_chatBannerTimer->stop();
    if (modalActive)
        return;
    // A group banner needs a positive group id, otherwise the peer id is tried. With isGroup true
    // and groupId 7, group 7 opens; with both ids at 0 nothing does.
    if (isGroup && groupId > 0)
        QTimer::singleShot(0, this, [this, groupId, name] { openGroupChat(groupId, name); });
    else if (peerId > 0)
        QTimer::singleShot(0, this, [this, peerId, name] { openChatDialog(peerId, name); });
}

void MainWindow::showConversationMenu(const QPoint &globalPos, int id, const QString &name, bool group)
{
    // Read once before the menu runs, so a pin or mute is stored for the account the menu was
    // built for.
    const int ownId = m_currentUser.id;
    // Answers keep arriving while the menu runs, and one that refreshes the
    // messages page deletes the row: the menu belongs to the window, and
    // what it acts on is the conversation's id.
    const QPointer<QMenu> menu = new QMenu(this);
    applyMenuTheme(menu, m_theme);
    QAction *open = menu->addAction(group ? QStringLiteral("打开群聊") : QStringLiteral("打开聊天"));
    QAction *pin = menu->addAction(chatPinned(ownId, id, group) ? QStringLiteral("取消置顶")
                                                                : QStringLiteral("置顶会话"));
    QAction *mute = menu->addAction(QStringLiteral("消息免打扰"));
    mute->setCheckable(true);
    mute->setChecked(chatMuted(ownId, id, group));

    QAction *chosen = modal::execMenu(menu, globalPos);
    // The guarded pointer turns null if the menu was destroyed while it ran. Its actions are gone
    // with it, so nothing below may be touched.
    if (!menu)
        return;
    // Read while the menu still exists, since the menu owns the action. deleteLater then frees
    // both once control is back in the event loop.
    const bool muted = mute->isChecked();
    menu->deleteLater();
    if (!chosen)
        return;
    if (chosen == open) {
        if (group)
            QTimer::singleShot(0, this, [this, id, name] { openGroupChat(id, name); });
        else
            QTimer::singleShot(0, this, [this, id, name] { openChatDialog(id, name); });
    } else if (chosen == pin) {
        // Asked again instead of reusing the answer behind the label, because the pin may have
        // changed while the menu was open.
        const bool wasPinned = chatPinned(ownId, id, group);
        if (ownId > 0) {
            QSettings settings;
            const QString key = chatLocalKey(group ? QStringLiteral("pinGroup") : QStringLiteral("pin"), ownId, id);
            // An unpinned conversation has no key at all, rather than a stored false.
            if (wasPinned)
                settings.remove(key);
            else
                settings.setValue(key, true);
        }
        refreshMessagesPage();
    } else if (chosen == mute) {
        // Qt flips a checkable action when it is chosen, so muted is already the new state: an
        // unmuted row starts unchecked, and choosing the entry passes true.
        setChatMuted(ownId, id, group, muted);
        refreshMessagesPage();
    }
}
