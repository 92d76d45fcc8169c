#include "platform/fontfallback.h"

#include <QFont>
#include <QFontDatabase>

namespace platform {

QStringList fontFallbackFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")};
}

void installFontFallbacks(const QString &family)
{
    if (family.isEmpty() || QFontDatabase::hasFamily(family))
        return;
    QStringList installed;
    for (const QString &candidate : fontFallbackFamilies()) {
        if (QFontDatabase::hasFamily(candidate))
            installed.append(candidate);
    }
    // With no fallback installed, Qt's own font matching stays as it is.
    if (!installed.isEmpty())
        QFont::insertSubstitutions(family, installed);
}

}  // namespace platform
