/*
 * Gives characters and speakers their pictures and makes those pictures available to the
 * transcript document. Assignments are kept as stock ids per character, recorded speakers as
 * picture paths, and portraitSrc turns a name into the source string written into the HTML.
 * registerResources files the clipped images under those same strings, so the two must change
 * together. A speaker's source depends only on the name, so after a new picture is recorded the
 * resources have to be registered again before the document can show it.
 */
#include "story/presentation/storyportraits.h"

#include "story/presentation/portraitlibrary.h"
#include "ui/avatars.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QUrl>

namespace {

constexpr int kPortraitResourceSize = 92;

// The circular transcript picture of a source, clipped once per run; a source
// whose picture does not load is tried again next time.
QImage circularPicture(const QString &source)
{
    // Cached by path alone: a file that changes under the same path keeps its first picture until
    // the program ends.
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(source);
    if (found != cache.constEnd())
        return found.value();
    const QImage loaded(source);
    if (loaded.isNull())
        return QImage();
    const QImage circle = circularImage(loaded, kPortraitResourceSize);
    cache.insert(source, circle);
    return circle;
}

void addImage(QTextDocument *document, const QString &imageSource, const QImage &image)
{
    // portraitSrc gives an empty source for a blank speaker key, and such an entry has nothing to
    // be filed under.
    if (imageSource.isEmpty())
        return;
    document->addResource(QTextDocument::ImageResource, QUrl(imageSource, QUrl::TolerantMode), image);
}

}  // namespace

// One listed word anywhere in the name is enough, so 李大妈 matches through 妈. portraitSrc treats a
// name without a match as male.
bool nameLooksFemale(const QString &name)
{
    static const QRegularExpression femaleRe(QStringLiteral(
        "女|姐|妹|妈|婆|娘|姑|嫂|姨|婶|夫人|小姐|女士|姑娘|太太|太后|皇后|妃|侍女|少女|女孩|丫头|她"));
    return femaleRe.match(name).hasMatch();
}

QString transcriptImageSource(const QString &resourcePath)
{
    if (resourcePath.startsWith(QStringLiteral(":/")))
        return QStringLiteral("qrc") + resourcePath;
    return resourcePath;
}

QString speakerImageSource(const QString &speaker)
{
    // The encoded name is pure ASCII, so fromLatin1 loses nothing: 玻璃 becomes
    // portrait:%E7%8E%BB%E7%92%83.
    return QStringLiteral("portrait:") + QString::fromLatin1(QUrl::toPercentEncoding(speaker));
}

void registerSelfAvatar(QTextDocument *document, const QPixmap &avatar)
{
    if (!document || avatar.isNull())
        return;
    document->addResource(QTextDocument::ImageResource, QUrl(kSelfAvatarSource), avatar);
}

// The member defaults have already aimed the pointers at m_own when this body runs. A copied
// object would point into the other one's m_own, which is why copying is deleted.
StoryPortraits::StoryPortraits()
{
    m_fixedPortraits->insert(QStringLiteral("玻璃"), QStringLiteral(":/assets/glass.png"));
}

// Replaces the default pointers, so m_own stays unused, and adds no fixed portrait of its own.
StoryPortraits::StoryPortraits(const StoryPortraitMaps &maps)
    : m_storyPortraits(maps.storyPortraits)
    , m_speakerPortraits(maps.speakerPortraits)
    , m_fixedPortraits(maps.fixedPortraits)
    , m_playerPortrait(maps.playerPortrait)
{
}

QString StoryPortraits::storyPortraitUrl(const QString &key, const QString &name, const QString &gender,
                                         const QString &age, const QString &look, const QString &seed)
{
    QString characterKey = key.trimmed();
    if (characterKey.isEmpty())
        characterKey = name.trimmed();
    // A known character returns here before gender, age or look are considered, so later changes
    // to them do not change the picture.
    const auto found = m_storyPortraits->constFind(characterKey);
    if (found != m_storyPortraits->constEnd())
        return portraitResourcePath(found.value());

    QSet<QString> used;
    for (const QString &id : std::as_const(*m_storyPortraits))
        used.insert(id);
    const QString path = portraitFor(name, gender, age, look, seed, &used);
    // Takes the last path segment up to its first dot: a path ending in /f01.png is stored as f01,
    // which portraitResourcePath expands again on later calls. An empty path stores nothing, so
    // the next call matches anew.
    const QString id = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    if (!id.isEmpty())
        m_storyPortraits->insert(characterKey, id);
    return path;
}

QString StoryPortraits::portraitSrc(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return QString();
    // The lookups use the name as given, untrimmed, so it must equal the map key exactly. A fixed
    // picture wins over a recorded one.
    const auto fixed = m_fixedPortraits->constFind(name);
    if (fixed != m_fixedPortraits->constEnd())
        return transcriptImageSource(fixed.value());
    if (m_speakerPortraits->contains(name))
        return speakerImageSource(name);
    // The guess records nothing and passes no set of used pictures, so it may show one that a
    // character already has.
    const QString gender = nameLooksFemale(name) ? QStringLiteral("女") : QStringLiteral("男");
    return transcriptImageSource(portraitFor(name, gender, QString(), name, QString(), nullptr));
}

bool StoryPortraits::recordSpeakerPortrait(const QString &speakerKey, const QString &source)
{
    if (speakerKey.isEmpty())
        return false;
    const auto found = m_speakerPortraits->constFind(speakerKey);
    if (found != m_speakerPortraits->constEnd() && found.value() == source)
        return false;
    // Has to come before portraitSrc: without this entry the player's key would fall through to a
    // guessed stock picture.
    m_speakerPortraits->insert(speakerKey, source);
    if (speakerKey == kPlayerPortraitKey)
        *m_playerPortrait = portraitSrc(kPlayerPortraitKey);
    return true;
}

void StoryPortraits::preparePlayerPortrait(const QString &playerName, const QString &gender,
                                           const QString &persona, int sessionId)
{
    if (!m_playerPortrait->isEmpty())
        return;
    const auto fixed = m_fixedPortraits->constFind(kPlayerPortraitKey);
    if (fixed != m_fixedPortraits->constEnd()) {
        m_speakerPortraits->insert(kPlayerPortraitKey, fixed.value());
        *m_playerPortrait = portraitSrc(kPlayerPortraitKey);
        return;
    }
    QString name = playerName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("你");
    // Going through the story assignments marks the player's picture as used, so characters
    // matched later are steered away from it.
    const QString path = storyPortraitUrl(kPlayerPortraitKey, name, gender, QString(), persona.trimmed(),
                                          QString::number(sessionId));
    // The player's portrait stays empty here, so a later call tries again.
    if (path.isEmpty())
        return;
    m_speakerPortraits->insert(kPlayerPortraitKey, path);
    *m_playerPortrait = portraitSrc(kPlayerPortraitKey);
}

// Fixed portraits stay. Emptying the player's source is what lets preparePlayerPortrait choose
// again.
void StoryPortraits::clearSession()
{
    m_storyPortraits->clear();
    m_speakerPortraits->clear();
    m_playerPortrait->clear();
}

void StoryPortraits::clearSpeakers()
{
    m_speakerPortraits->clear();
}

void StoryPortraits::registerResources(QTextDocument *document) const
{
    if (!document)
        return;
    for (auto it = m_speakerPortraits->constBegin(); it != m_speakerPortraits->constEnd(); ++it) {
        const QImage picture = circularPicture(it.value());
        if (!picture.isNull())
            addImage(document, portraitSrc(it.key()), picture);
    }
    // Runs after the speakers on purpose: a recorded speaker who also has a fixed portrait
    // resolves to the fixed source, and this loop puts the fixed picture back under it.
    for (auto it = m_fixedPortraits->constBegin(); it != m_fixedPortraits->constEnd(); ++it) {
        const QImage picture = circularPicture(it.value());
        if (!picture.isNull())
            addImage(document, portraitSrc(it.key()), picture);
    }
    // The whole library goes in because portraitSrc can guess a stock picture for a speaker nobody
    // recorded.
    for (const PortraitEntry &entry : kPortraitLibrary) {
        const QString path = portraitResourcePath(QString::fromLatin1(entry.id));
        const QImage picture = circularPicture(path);
        if (!picture.isNull())
            addImage(document, transcriptImageSource(path), picture);
    }
}
