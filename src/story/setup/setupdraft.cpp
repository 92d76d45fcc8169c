/*
 * Keeps the start page's form in QSettings between runs and restores it. A valid flag and a
 * non-empty preset decide whether a stored draft counts; the story length lives beside the draft
 * under its own key, with its own reader and writer. Each function opens a default QSettings, so
 * the application's organization and name must be set beforehand.
 */
#include "story/setup/setupdraft.h"

#include <QSettings>

namespace {

const QString kValid = QStringLiteral("draft/valid");
const QString kPreset = QStringLiteral("draft/preset");
const QString kName = QStringLiteral("draft/name");
const QString kAge = QStringLiteral("draft/age");
const QString kTitle = QStringLiteral("draft/title");
const QString kNameTouched = QStringLiteral("draft/nameTouched");
const QString kPersona = QStringLiteral("draft/persona");
const QString kGender = QStringLiteral("draft/gender");
const QString kWorld = QStringLiteral("draft/world");
const QString kGoal = QStringLiteral("draft/goal");
const QString kSeedIndex = QStringLiteral("draft/seedIndex");
const QString kStoryLength = QStringLiteral("draft/storyLength");

}  // namespace

void writeSetupDraft(const SetupDraft &draft)
{
    QSettings settings;
    settings.setValue(kValid, true);
    settings.setValue(kPreset, draft.preset);
    settings.setValue(kName, draft.name);
    settings.setValue(kAge, draft.age);
    settings.setValue(kTitle, draft.title);
    settings.setValue(kNameTouched, draft.nameTouched);
    settings.setValue(kPersona, draft.persona);
    settings.setValue(kGender, draft.gender);
    settings.setValue(kWorld, draft.world);
    settings.setValue(kGoal, draft.goal);
    // A position in the randomSeeds list, so it only holds while that order stays;
    // backdropForSetup compares the texts as well.
    settings.setValue(kSeedIndex, draft.seedIndex);
}

std::optional<SetupDraft> readSetupDraft()
{
    QSettings settings;
    // The flag separates an absent draft from one whose fields were all stored empty.
    if (!settings.value(kValid, false).toBool())
        return std::nullopt;
    SetupDraft draft;
    draft.preset = settings.value(kPreset).toString();
    if (draft.preset.isEmpty())
        return std::nullopt;
    draft.name = settings.value(kName).toString();
    draft.age = settings.value(kAge).toString();
    draft.title = settings.value(kTitle).toString();
    draft.nameTouched = settings.value(kNameTouched, false).toBool();
    draft.persona = settings.value(kPersona).toString();
    draft.gender = settings.value(kGender, QStringLiteral("男")).toString();
    draft.world = settings.value(kWorld).toString();
    draft.goal = settings.value(kGoal).toString();
    bool ok = false;
    // A stored value that is no number clears ok, and the position then falls back to -1, meaning
    // no seed.
    const int seed = settings.value(kSeedIndex, -1).toInt(&ok);
    draft.seedIndex = ok ? seed : -1;
    return draft;
}

QString readStoryLength()
{
    return QSettings().value(kStoryLength, QStringLiteral("medium")).toString();
}

void writeStoryLength(const QString &length)
{
    QSettings().setValue(kStoryLength, length);
}
