// The portraits of the open story as the window keeps them: each character's
// stock picture, the picture each speaker shows in the transcript, the
// player's own portrait, and their registration as image resources of the
// transcript document (the own avatar among them).
#include "app/mainwindow.h"

#include "story/presentation/portraitloading.h"
#include "story/presentation/storyportraits.h"

#include <QTextBrowser>
#include <QTextDocument>

QString g_playerPortrait;
bool g_selfAvatarReady = false;

void MainWindow::registerSelfAvatarResource()
{
    if (!g_selfAvatarReady || m_selfAvatar.isNull() || !m_chatView)
        return;
    registerSelfAvatar(m_chatView->document(), m_selfAvatar);
}

void MainWindow::registerPortraitResources()
{
    if (!m_chatView)
        return;
    m_portraitBook.registerResources(m_chatView->document());
}

QString MainWindow::storyPortraitUrl(const QString &key, const QString &name, const QString &gender,
                                     const QString &age, const QString &look, const QString &seed)
{
    return m_portraitBook.storyPortraitUrl(key, name, gender, age, look, seed);
}

QString MainWindow::portraitSrc(const QString &name) const
{
    return m_portraitBook.portraitSrc(name);
}

void MainWindow::preparePlayerPortrait()
{
    // The player's source names a recorded picture; once the recorded
    // speakers were emptied (another story), a source left over from before
    // would show nothing, so the portrait is chosen again.
    if (!g_playerPortrait.isEmpty() && !m_speakerPortraits.contains(kPlayerPortraitKey))
        g_playerPortrait.clear();
    m_portraitBook.preparePlayerPortrait(m_playerName, m_gender, m_persona, m_sessionId);
}

void MainWindow::loadGeneratedAvatar(const QString &key, const QString &source, QLabel *label, int size,
                                     bool isPlayer)
{
    if (!label || !m_network || key.trimmed().isEmpty() || source.trimmed().isEmpty())
        return;
    ++m_portraitJobsQueued;
    const bool changed = showStoryPortrait(m_portraitBook, key, source, label, size, isPlayer);
    ++m_portraitJobsDone;
    if (changed)
        scheduleChatRebuild();
}
