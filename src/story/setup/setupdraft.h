#pragma once

#include <QString>

#include <optional>

// The start page's set-up form as it is kept between runs, under the settings
// group "draft". Texts are kept exactly as they stand in the fields.
struct SetupDraft
{
    QString preset;  // "glass", "blank" or "custom"; a draft without one counts as absent
    QString name;
    QString age;
    QString title;
    bool nameTouched = false;
    QString persona;
    QString gender = QStringLiteral("男");
    QString world;
    QString goal;
    int seedIndex = -1;
};

// Writes every draft key and marks the draft valid. The story length is not
// part of it: writeStoryLength keeps that key on its own.
void writeSetupDraft(const SetupDraft &draft);

// The stored draft, or nothing when no valid draft with a preset was written.
std::optional<SetupDraft> readSetupDraft();

// The stored story length exactly as stored ("medium" when there is none);
// pass it through normalizeStoryLength before use.
QString readStoryLength();
void writeStoryLength(const QString &length);
