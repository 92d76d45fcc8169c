// The player's name: the nickname dialog of the Me page, and saving the name
// on the community service when signed in or on this machine otherwise.
#include "app/mainwindow.h"

#include "account/heroname.h"
#include "account/nicknamedialog.h"
#include "account/playerdisplayname.h"
#include "app/modal.h"
#include "story/setup/playername.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSettings>

void MainWindow::editNickname()
{
    QPointer<NicknameDialog> dialog = new NicknameDialog(playerDisplayName(), this);
    const int result = modal::exec(dialog);
    const QString name = dialog ? dialog->name() : QString();
    delete dialog;
    if (result == QDialog::Accepted)
        saveNickname(name);
}

void MainWindow::saveNickname(const QString &name)
{
    const QString clean = sanitizeName(name);
    if (clean.isEmpty()) {
        modal::warning(this, QStringLiteral("修改昵称"),
                       QStringLiteral("昵称要在 1–16 个字符之间，且不能包含换行或【】这类符号。"));
        refreshMePage();
        return;
    }
    if (clean == playerDisplayName()) {
        refreshMePage();
        return;
    }

    if (m_community && m_community->hasToken() && !m_offlineMode) {
        const int generation = m_accountGeneration;
        m_community->updateNickname(clean, [this, generation](bool ok, const QJsonObject &reply,
                                                               const QString &error) {
            // Signed out or another account since the change was sent.
            if (generation != m_accountGeneration)
                return;
            if (!ok) {
                modal::warning(this, QStringLiteral("改昵称"), error);
                refreshMePage();
                return;
            }
            applyOwnUserAnswer(reply);
            refreshCommunityFeed();
        });
        return;
    }

    QSettings().setValue(QStringLiteral("player/name"), clean);
    showHeroName(m_heroName, clean);
    refreshMePage();
}
