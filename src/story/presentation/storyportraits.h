#pragma once

#include <QHash>
#include <QString>

class QPixmap;
class QTextDocument;

// The key of the player in the portrait maps.
inline const QString kPlayerPortraitKey = QStringLiteral("__player__");

// The transcript image source of the own avatar.
inline const QString kSelfAvatarSource = QStringLiteral("avatar://me");

// Puts the own avatar into the document's image resources, replacing an
// earlier one. Does nothing for a null document or picture.
void registerSelfAvatar(QTextDocument *document, const QPixmap &avatar);

// True when the name reads as a woman's (女, 姐, 夫人, 她 and the like).
bool nameLooksFemale(const QString &name);

// The transcript image source of a compiled picture: ":/x" becomes "qrc:/x",
// the form the rich-text document resolves; anything else is returned as is.
QString transcriptImageSource(const QString &resourcePath);

// The transcript image source of a recorded speaker: "portrait:" followed by the
// percent-encoded name (UTF-8, unreserved characters kept).
QString speakerImageSource(const QString &speaker);

// Where a StoryPortraits keeps what it knows. Every pointer must be set and
// outlive the StoryPortraits.
struct StoryPortraitMaps
{
    QHash<QString, QString> *storyPortraits = nullptr;
    QHash<QString, QString> *speakerPortraits = nullptr;
    QHash<QString, QString> *fixedPortraits = nullptr;
    QString *playerPortrait = nullptr;
};

// The portraits of the open story: which stock picture each character has been
// given, which picture each speaker shows in the transcript, the fixed pictures
// of named speakers, and the player's own portrait. Registers the pictures as
// image resources of the transcript document.
class StoryPortraits
{
public:
    // Keeps its own maps and starts with the one fixed portrait: "玻璃" shows
    // ":/assets/glass.png".
    StoryPortraits();
    // Works on maps kept elsewhere (the main window's), as they stand.
    explicit StoryPortraits(const StoryPortraitMaps &maps);
    StoryPortraits(const StoryPortraits &) = delete;
    StoryPortraits &operator=(const StoryPortraits &) = delete;

    // Character key -> stock picture id ("f01" … "m10") given in this session.
    const QHash<QString, QString> &storyPortraits() const { return *m_storyPortraits; }
    // Speaker name (or kPlayerPortraitKey) -> picture path shown in the transcript.
    const QHash<QString, QString> &speakerPortraits() const { return *m_speakerPortraits; }
    // Speaker name -> fixed picture path.
    const QHash<QString, QString> &fixedPortraits() const { return *m_fixedPortraits; }
    void setFixedPortraits(const QHash<QString, QString> &fixed) { *m_fixedPortraits = fixed; }
    // The player's transcript image source; empty until one is chosen.
    QString playerPortrait() const { return *m_playerPortrait; }

    // The picture path of a story character; a character keeps the first picture
    // it was given for the whole session, and pictures of other characters are
    // avoided while any of the right gender is free. A blank key falls back to
    // the trimmed name.
    QString storyPortraitUrl(const QString &key, const QString &name, const QString &gender, const QString &age,
                             const QString &look, const QString &seed);

    // The transcript image source of a speaker: the fixed picture, the recorded
    // one, or a stock picture guessed from the name alone. Empty for a blank name.
    QString portraitSrc(const QString &name) const;

    // Records the picture a speaker shows; the player's key also sets the
    // player's portrait. Returns whether anything changed.
    bool recordSpeakerPortrait(const QString &speakerKey, const QString &source);

    // Chooses the player's stock portrait once per session (seeded by the session
    // id; matched for "你" when the name is blank).
    void preparePlayerPortrait(const QString &playerName, const QString &gender, const QString &persona,
                               int sessionId);

    // A story was started, opened or its open story deleted: forget every
    // assignment, every recorded speaker and the player's portrait.
    void clearSession();
    // The story state was reset: forget the recorded speakers only; the
    // assignments stay and are recorded again as the dossiers are redrawn.
    void clearSpeakers();

    // Puts a circular 92-pixel picture of every recorded speaker, every fixed
    // portrait and the twenty stock pictures into the document's image
    // resources under the sources that portraitSrc gives.
    void registerResources(QTextDocument *document) const;

private:
    struct OwnMaps
    {
        QHash<QString, QString> storyPortraits;
        QHash<QString, QString> speakerPortraits;
        QHash<QString, QString> fixedPortraits;
        QString playerPortrait;
    };

    OwnMaps m_own;
    QHash<QString, QString> *m_storyPortraits = &m_own.storyPortraits;
    QHash<QString, QString> *m_speakerPortraits = &m_own.speakerPortraits;
    QHash<QString, QString> *m_fixedPortraits = &m_own.fixedPortraits;
    QString *m_playerPortrait = &m_own.playerPortrait;
};
