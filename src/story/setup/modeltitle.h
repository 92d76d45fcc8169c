#pragma once

#include <QString>

// The "AI 起名" request: the texts sent to the title model and the cleaning of
// its answer.

// The system prompt of the title request.
QString titleRequestSystemPrompt();

// The user text: one labelled line per non-empty (trimmed) text, then the ask.
// Empty when all three texts are empty: then nothing is to be sent.
QString titleRequestUserText(const QString &persona, const QString &world, const QString &goal);

// Reduces a model answer to a bare title: its first line, without a "书名："
// lead, without book-title marks and quotes, without a closing 。 or ，, at
// most 20 code units. Empty when nothing usable is left.
QString cleanModelTitle(const QString &answer);

// Texts of the title button and the hint under the title field.
namespace TitleTexts {
QString buttonIdle();         // "AI 起名"
QString buttonWaiting();      // "起名中…"
QString hintIdle();           // the hint under the title field at rest
QString hintWaiting();
QString hintNothingToRead();
QString hintDone();
QString hintEmptyAnswer();
QString hintFailed(const QString &reason);
QString noRelayReason();      // the failure reason when no relay is configured
}  // namespace TitleTexts
