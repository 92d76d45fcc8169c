#pragma once

#include <QString>

namespace Content {

// What the start page's story card shows for a set-up.
struct StoryBackdrop
{
    QString title;  // the cover title
    QString tags;   // tags joined by " · "
    QString text;   // backdrop sentences joined by line feeds
};

}  // namespace Content

// A title derived from the set-up: the first keyword of a fixed list found in
// the world (then the persona) decides; "你的故事" when none is found.
QString storyTitleFor(const QString &persona, const QString &world);

// Up to three tags found in persona and world, joined by " · "; "未命名" when
// no tag group matches.
QString storyTagsFor(const QString &persona, const QString &world);

// The first sentence of text (up to and including 。！？ or a line feed),
// trimmed; longer than maxChars it is cut and ends with "…".
QString firstSentence(const QString &text, int maxChars);

// The story card for the form's preset, seed position and texts. The texts are
// trimmed here. A seed position that still matches its seed's three texts
// shows that seed's own title, tags and blurb.
Content::StoryBackdrop backdropForSetup(const QString &preset, int seedIndex, const QString &persona,
                                        const QString &world, const QString &goal);

// The display title of an open story: its title, else the glass story's
// title, else "<player name>的故事", else "未命名的故事".
QString displayStoryTitle(const QString &storyTitle, const QString &preset, const QString &playerName);
