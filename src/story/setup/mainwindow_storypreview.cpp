// The start page's story card, derived live from the form: the cover's title,
// tags and colours and the backdrop text; and the display title of the open
// story.
#include "app/mainwindow.h"

#include "story/setup/covertone.h"
#include "story/setup/storybackdrop.h"
#include "theme/themepalette.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

// Leaves the card as it is until the cover title, tags and backdrop labels all exist; the title
// field may still be missing. The shown tags also choose the cover colours, so both come from the
// same backdrop.
void MainWindow::updateStoryPreview()
{
    if (!m_coverTitle || !m_coverTags || !m_backdropLabel)
        return;
    const Content::StoryBackdrop backdrop = backdropForCurrentSetup();
    const QString typedTitle = m_titleInput ? m_titleInput->text().trimmed() : QString();
    // A title of blanks only counts as untyped, so the backdrop's own title appears.
    m_coverTitle->setText(typedTitle.isEmpty() ? backdrop.title : typedTitle);
    m_coverTags->setText(backdrop.tags);
    m_backdropLabel->setText(backdrop.text);
    applyCoverTone(backdrop.tags);
}

Content::StoryBackdrop MainWindow::backdropForCurrentSetup() const
{
    // Reads the form fields, not m_persona, m_world and m_goal, which take their values when a
    // story is started or opened. A missing field counts as empty text.
    return backdropForSetup(m_preset, m_seedIndex, m_personaEdit ? m_personaEdit->toPlainText() : QString(),
                            m_worldEdit ? m_worldEdit->toPlainText() : QString(),
                            m_goalEdit ? m_goalEdit->toPlainText() : QString());
}

void MainWindow::applyCoverTone(const QString &tags)
{
    if (!m_storyCover)
        return;
    // Normalized once, so palette and stops are looked up under the same theme id.
    const QString theme = normalizeThemeId(m_theme);
    const ThemePalette &palette = themePalette(theme);
    const CoverStops stops = coverStopsFor(tags, theme, palette.color(ThemePalette::ACCENT_DEEP),
                                           palette.color(ThemePalette::ACCENT));
    m_storyCover->setStyleSheet(coverStyleSheet(stops));
}

QString MainWindow::storyTitle() const
{
    return displayStoryTitle(m_storyTitle, m_preset, m_playerName);
}
