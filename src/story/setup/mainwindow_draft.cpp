// The start page's form between runs (the set-up draft), its two presets and
// the story length.
#include "app/mainwindow.h"

#include "story/setup/setupbuttons.h"
#include "story/setup/setupdraft.h"
#include "story/setup/storypresets.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void MainWindow::saveDraft()
{
    // These four widgets must exist for a draft to be written; age and title are optional and go
    // in as empty text when their widget is missing.
    if (!m_personaEdit || !m_worldEdit || !m_goalEdit || !m_nameInput)
        return;
    SetupDraft draft;
    draft.preset = m_preset;
    draft.name = m_nameInput->text();
    draft.age = m_ageInput ? m_ageInput->text() : QString();
    draft.title = m_titleInput ? m_titleInput->text() : QString();
    draft.nameTouched = m_nameTouched;
    draft.persona = m_personaEdit->toPlainText();
    draft.gender = m_gender;
    draft.world = m_worldEdit->toPlainText();
    draft.goal = m_goalEdit->toPlainText();
    draft.seedIndex = m_seedIndex;
    writeSetupDraft(draft);
}

bool MainWindow::restoreDraft()
{
    if (!m_personaEdit || !m_worldEdit || !m_goalEdit || !m_nameInput)
        return false;
    // Without a stored draft the form stays exactly as it was, and the caller learns it from the
    // false result.
    const std::optional<SetupDraft> draft = readSetupDraft();
    if (!draft)
        return false;

    // The setters below fire textChanged, and onSetupEdited() would then turn a restored preset
    // into the custom one and the seed index into -1. The flag holds it back until the form is
    // complete.
    m_fillingForm = true;
    m_preset = draft->preset;
    m_seedIndex = draft->seedIndex;
    // A blank stored name leaves the nickname or drawn name the page put there.
    if (!draft->name.trimmed().isEmpty())
        m_nameInput->setText(draft->name);
    if (m_ageInput)
        m_ageInput->setText(draft->age);
    m_nameTouched = draft->nameTouched;
    if (m_titleInput)
        m_titleInput->setText(draft->title);
    m_personaEdit->setPlainText(draft->persona);
    m_gender = draft->gender;
    checkGenderButton(*this);
    m_worldEdit->setPlainText(draft->world);
    m_goalEdit->setPlainText(draft->goal);
    checkPresetButtons(*this, draft->preset);
    m_fillingForm = false;
    updateStoryPreview();
    return true;
}

// A key other than kPresetGlass empties the three texts. Title, age and gender are left alone, and
// a name is drawn just when the field is blank.
void MainWindow::loadPreset(const QString &key)
{
    if (!m_personaEdit || !m_worldEdit || !m_goalEdit)
        return;
    m_fillingForm = true;
    m_seedIndex = -1;
    if (key == QLatin1String(kPresetGlass)) {
        m_preset = QString::fromLatin1(kPresetGlass);
        const Content::PresetTexts glass = Content::glassPreset();
        m_personaEdit->setPlainText(glass.persona);
        m_worldEdit->setPlainText(glass.world);
        m_goalEdit->setPlainText(glass.goal);
    } else {
        m_preset = QString::fromLatin1(kPresetBlank);
        m_personaEdit->clear();
        m_worldEdit->clear();
        m_goalEdit->clear();
    }
    checkPresetButtons(*this, m_preset);
    if (m_nameInput && m_nameInput->text().trimmed().isEmpty())
        m_nameInput->setText(randomName());
    m_fillingForm = false;
    updateStoryPreview();
    // The handlers were silenced during the fill and did not start the draft timer for these
    // texts, so the draft is saved here directly.
    saveDraft();
}

void MainWindow::setStoryLength(const QString &length)
{
    const QString key = normalizeStoryLength(length);
    m_storyLength = key;
    // The length buttons are in no group: a click on the checked one unchecks it, and this checks
    // it again. setChecked() emits no clicked(), so the method does not call itself.
    if (m_shortButton)
        m_shortButton->setChecked(key == QLatin1String(kLengthShort));
    if (m_mediumButton)
        m_mediumButton->setChecked(key == QLatin1String(kLengthMedium));
    if (m_longButton)
        m_longButton->setChecked(key == QLatin1String(kLengthLong));
    // The length is stored on its own and is not part of SetupDraft.
    writeStoryLength(key);
}
