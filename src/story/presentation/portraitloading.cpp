#include "story/presentation/portraitloading.h"

#include "story/presentation/storyportraits.h"
#include "ui/avatars.h"

#include <QLabel>
#include <QPixmap>

bool showStoryPortrait(StoryPortraits &portraits, const QString &key, const QString &source, QLabel *label,
                       int size, bool isPlayer)
{
    if (!label || key.trimmed().isEmpty() || source.trimmed().isEmpty())
        return false;
    // The sources are the stock pictures; a path on disk is never read here.
    if (!source.startsWith(QStringLiteral(":/")))
        return false;

    const QString name = key.section(QLatin1Char('|'), 0, 0).trimmed();
    const QString speakerKey = isPlayer ? kPlayerPortraitKey : name;

    const QPixmap picture(source);
    if (picture.isNull())
        return false;
    setAvatarPixmap(label, picture, size);

    if (speakerKey.isEmpty())
        return false;
    return portraits.recordSpeakerPortrait(speakerKey, source);
}
