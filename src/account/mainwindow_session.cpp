// Who the player is towards the community during a run: the restore of a
// remembered session, entering the program, the login gate, applying a user,
// offline writing and logout.
#include "app/mainwindow.h"

#include "account/accountsettings.h"
#include "account/accounttexts.h"
#include "account/heroname.h"
#include "account/selfavatarfile.h"
#include "app/modal.h"
#include "story/setup/playername.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

void setChecked(std::initializer_list<QPushButton *> tabs, bool checked)
{
    for (QPushButton *tab : tabs) {
        if (tab)
            tab->setChecked(checked);
    }
}

}  // namespace

void MainWindow::restoreSession()
{
    showAuthPage();
    if (!m_community || !m_community->hasToken())
        return;

    // The remembered session belongs to the last account: should it fail,
    // the player signs in again with the name already in place.
    if (m_loginAccountEdit && m_loginAccountEdit->text().isEmpty())
        m_loginAccountEdit->setText(lastSignedInAccount());
    if (m_authHint) {
        m_authHint->setText(accounttext::restoring());
        m_authHint->show();
    }
    m_authRequest = AuthRequest::Restore;
    refreshAuthPrimary();

    const int generation = m_accountGeneration;
    m_community->fetchMe([this, generation](bool ok, const QJsonObject &reply, const QString &error) {
        // After a logout the restore was given up (and the button freed then);
        // its late answer must not bring the old account back.
        if (generation != m_accountGeneration)
            return;
        if (m_authRequest == AuthRequest::Restore)
            m_authRequest = AuthRequest::None;
        refreshAuthPrimary();

        const CommunityUser user = CommunityClient::userFromJson(reply.value(QLatin1String("user")).toObject());
        if (ok && user.id > 0) {
            const QJsonObject stats = reply.value(QLatin1String("stats")).toObject();
            m_followingCount = stats.value(QLatin1String("following")).toInt();
            m_followersCount = stats.value(QLatin1String("followers")).toInt();
            applyCommunityUser(user);
            enterApp();
            return;
        }
        // An answer that names nobody signs nobody in; the token stays for
        // the next try, as when the service cannot be reached.
        if (ok) {
            showAuthError(accounttext::noUserInAnswer());
            return;
        }
        // A failure reads as one, in the error line. Only a refused session
        // is forgotten; an unreachable service keeps the token for the next
        // start.
        if (error.contains(accounttext::expiredMarker())) {
            m_community->clearToken();
            showAuthError(accounttext::sessionExpired());
        } else {
            showAuthError(error);
        }
    });
}

void MainWindow::enterApp()
{
    if (!m_startPage)
        return;

    setChecked({m_startNavMessages, m_meNavMessages, m_communityNavMessages, m_messagesNavStory,
                m_messagesNavMessages},
               false);
    m_ui->stack->setCurrentWidget(m_startPage);
    setChecked({m_startNavStory, m_meNavStory, m_communityNavStory}, true);
    setChecked({m_startNavCommunity, m_meNavCommunity, m_communityNavCommunity, m_startNavMe, m_meNavMe,
                m_communityNavMe},
               false);

    refreshMePage();
    refreshSessionList();
    refreshMessageBadge();

    if (m_appEntered)
        return;
    m_appEntered = true;
    QTimer::singleShot(700, this, &MainWindow::showFirstRunPrompt);
    if (claimOneTimeNotice()) {
        // Never over the first-run prompt: when that is still open, the
        // notice follows once it has closed.
        QTimer::singleShot(1500, this, [this] {
            modal::whenClosed(this, [this] {
                modal::information(this, accounttext::noticeTitle(), accounttext::noticeText());
            });
        });
    }
}

bool MainWindow::ensureCommunityLogin()
{
    if (m_community && m_community->hasToken() && !m_offlineMode && m_currentUser.id > 0)
        return true;
    modal::information(this, accounttext::loginGateTitle(), accounttext::loginGateText());
    showAuthPage();
    return false;
}

void MainWindow::applyCommunityUser(const CommunityUser &user)
{
    // An answer without a usable user (a save answered with no "user") says
    // nothing about who is signed in: the signed-in user stays as they are.
    if (user.id <= 0)
        return;
    // The same account again (a refetch, a profile save) keeps what belongs to
    // the session; only a change of account starts the per-user state afresh.
    const bool sameUser = user.id > 0 && user.id == m_currentUser.id;
    m_currentUser = user;
    m_offlineMode = false;

    if (!sameUser)
        resetAccountState();

    m_db.setOwnerId(user.id);
    writeSignedInUserSettings(user);

    showHeroName(m_heroName, user.nickname);
    if (!sameUser && m_nameInput) {
        const QString name = sanitizeName(user.nickname);
        if (!name.isEmpty())
            m_nameInput->setText(name);
    }
    refreshMePage();
}

void MainWindow::refetchCommunityUser()
{
    if (!m_community || !m_community->hasToken() || m_offlineMode)
        return;
    const int generation = m_accountGeneration;
    m_community->fetchMe([this, generation](bool ok, const QJsonObject &reply, const QString &) {
        // A refetch that comes back after a logout or a change of account
        // must not make the old account current again.
        if (!ok || generation != m_accountGeneration || !m_community || !m_community->hasToken() || m_offlineMode)
            return;
        const CommunityUser user = CommunityClient::userFromJson(reply.value(QLatin1String("user")).toObject());
        if (user.id <= 0 || (m_currentUser.id > 0 && user.id != m_currentUser.id))
            return;
        const QJsonObject stats = reply.value(QLatin1String("stats")).toObject();
        m_followingCount = stats.value(QLatin1String("following")).toInt();
        m_followersCount = stats.value(QLatin1String("followers")).toInt();
        applyCommunityUser(user);
    });
}

void MainWindow::applyOwnUserAnswer(const QJsonObject &reply)
{
    // A save answers with the signed-in user as they are now; an answer with
    // no such user leaves them alone and asks the service who is signed in.
    const CommunityUser user = CommunityClient::userFromJson(reply.value(QLatin1String("user")).toObject());
    if (user.id > 0 && (m_currentUser.id <= 0 || user.id == m_currentUser.id)) {
        applyCommunityUser(user);
        return;
    }
    refreshMePage();
    refetchCommunityUser();
}

// What belongs to one signed-in account: answers still on their way for it
// are dropped by the generation, and the inbox's unread tables, badge
// counters and moderation mark and the avatar and background caches start
// afresh for the next one.
void MainWindow::resetAccountState()
{
    ++m_accountGeneration;
    resetInboxNotifications();
    m_avatarCache.clear();
    m_avatarCacheVersion.clear();
    m_avatarDownloads.clear();
    m_backgroundCache.clear();
    m_backgroundCacheVersion.clear();
}

void MainWindow::logoutCommunity()
{
    if (!m_community)
        return;
    if (modal::question(this, accounttext::logoutTitle(), accounttext::logoutQuestion(),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    const QString account = m_currentUser.username;
    // Both requests carry the token held now; their answers change nothing
    // (the client itself drops a late logout answer once a newer token is held).
    if (m_community->hasToken())
        m_community->setPresenceOffline({});
    m_community->logout({});
    m_community->clearToken();

    resetAccountState();
    if (m_authRequest == AuthRequest::Restore)
        m_authRequest = AuthRequest::None;  // its answer is dropped now

    m_offlineMode = false;
    m_currentUser = CommunityUser();
    m_db.setOwnerId(0);
    m_followersCount = 0;
    m_followingCount = 0;

    const QString avatarFile = selfAvatarCachePath();
    if (!avatarFile.isEmpty())
        QFile::remove(avatarFile);
    applySelfAvatar(QPixmap());

    if (m_loginAccountEdit)
        m_loginAccountEdit->setText(account);
    if (m_loginPasswordEdit)
        m_loginPasswordEdit->clear();
    setAuthMode(true);
    showAuthPage();
    refreshMePage();
}
