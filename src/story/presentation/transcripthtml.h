#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// HTML rows of the story transcript: a narrator reply cut into narration,
// endings and speech bubbles with portraits, and the player's own line with its
// speech, actions and thoughts. The rows carry the class names that the
// transcript style sheet of each theme styles; every text from the model or the
// player is escaped.

// A speaker's portrait source for an <img> (empty: draw the initials cell).
using PortraitSource = std::function<QString(const QString &speaker)>;

// A centred narration paragraph around ready-made body HTML.
QString narrRow(const QString &bodyHtml);

// A centred ending paragraph: a small label over the body; `death` marks a
// story that ended with the player's death.
QString endingRow(const QString &label, const QString &bodyHtml, bool death);

// The 46-pixel portrait when a source is given, else a 44-pixel cell in one of
// five colours (fixed per name) with the name's first character.
QString avatarCell(const QString &name, const QString &portraitSource);

// A speech row: the avatar cell, the escaped name and the bubble with the body.
QString bubbleRow(const QString &name, const QString &bodyHtml, const QString &portraitSource);

// The player's row for one line they sent. Parenthesised stretches are actions,
// and a "/" or "／" inside one splits the action from a thought. The avatar is
// the story's player portrait when there is one, else the own avatar
// ("avatar://me") when `selfAvatarReady`, else the initials cell of the name.
QString playerLineHtml(const QString &name, const QString &line, const QString &playerPortrait,
                       bool selfAvatarReady);

// One narrator reply as transcript rows; empty for a blank reply. A reply
// without any speaker tag is one bubble of `mainSpeaker` (one narration
// paragraph when there is no main speaker).
QString assistantReplyHtml(const QString &reply, const QString &mainSpeaker, const PortraitSource &portraitSource);

// The same reply as its rows, in order: one narration, ending or speech row
// each. Joined, they are assistantReplyHtml.
QStringList assistantReplyRows(const QString &reply, const QString &mainSpeaker,
                               const PortraitSource &portraitSource);

// True when both rows are speech bubbles of the same speaker, with the same
// avatar, that differ only in the bubble's text (a reply still arriving).
bool onlyBubbleTextDiffers(const QString &row, const QString &other);

// The text a stream preview shows: cut before a last "【" that no "】" follows,
// so a speaker tag still being written does not show.
QString streamPreviewText(const QString &streamText);
