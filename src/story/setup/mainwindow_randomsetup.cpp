// Random set-ups: "换一个故事" fills the form with a built-in story seed, and
// any missing player name is drawn.
#include "app/mainwindow.h"

#include "story/setup/playername.h"
#include "story/setup/setupbuttons.h"
#include "story/setup/storypresets.h"
#include "story/setup/storyseeds.h"
#include "story/setup/storystart.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void MainWindow::randomizeSetup()
{
    const QList<Content::StorySeed> seeds = Content::randomSeeds();
    const int count = int(seeds.size());
    if (count == 0)
        return;
    const int index = drawSeedIndex(count, m_lastSeedIndex);
    const Content::StorySeed &seed = seeds.at(index);

    m_lastSeedIndex = index;
    m_fillingForm = true;
    m_preset = QString::fromLatin1(kPresetCustom);
    m_seedIndex = index;
    if (m_personaEdit)
        m_personaEdit->setPlainText(seed.persona);
    if (m_worldEdit)
        m_worldEdit->setPlainText(seed.world);
    if (m_goalEdit)
        m_goalEdit->setPlainText(seed.goal);
    checkPresetButtons(*this, m_preset);
    // A name the player typed stays; one the program put there is drawn anew.
    if (m_nameInput && !(m_nameTouched && !m_nameInput->text().trimmed().isEmpty()))
        m_nameInput->setText(randomName());
    if (m_ageInput && m_ageInput->text().trimmed().isEmpty())
        m_ageInput->setText(drawAge());
    m_fillingForm = false;
    updateStoryPreview();
    saveDraft();
}

QString MainWindow::randomName() const
{
    return drawPlayerName();
}
