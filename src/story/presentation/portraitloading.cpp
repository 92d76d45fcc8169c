/*
 * Reads a compiled-in portrait at a reduced size, puts it on a label and then records its source
 * for the speaker. The recording comes last, so a source that fails to load never reaches the
 * transcript.
 */
#include "story/presentation/portraitloading.h"

#include "story/presentation/storyportraits.h"
#include "ui/avatars.h"

#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cmath>

QPixmap portraitPicture(const QString &source, int size, qreal devicePixelRatio)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Size 40 at ratio 1.5 wants 120 pixels; a 600×800 picture is then decoded at 120×160, its
    // shorter side meeting the target. Smaller pictures, or ones whose size is unknown beforehand,
    // are read as they are.
    const int wanted = std::max(1, int(std::lround(2 * size * std::max<qreal>(1.0, devicePixelRatio))));
    if (full.isValid() && std::min(full.width(), full.height()) > wanted)
        reader.setScaledSize(full.scaled(wanted, wanted, Qt::KeepAspectRatioByExpanding));
    return QPixmap::fromImage(reader.read());
}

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

    const QPixmap picture = portraitPicture(source, size, label->devicePixelRatioF());
    if (picture.isNull())
        return false;
    setAvatarPixmap(label, picture, size);

    // Without a speaker name the label keeps its new picture but nothing is recorded, so false
    // does not mean that nothing was shown.
    if (speakerKey.isEmpty())
        return false;
    return portraits.recordSpeakerPortrait(speakerKey, source);
}
