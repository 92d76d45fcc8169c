/*
 * Looks the name up afresh on each call, settings before environment, so nothing here is cached.
 */
#include "account/playerdisplayname.h"

#include "account/accounttexts.h"

#include <QSettings>

QString defaultPlayerName()
{
    // qEnvironmentVariable decodes from the local 8-bit encoding.
    for (const char *variable : {"USERNAME", "USER"}) {
        const QString name = qEnvironmentVariable(variable).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return accounttext::fallbackPlayerName();
}

QString playerDisplayName()
{
    // A stored name of blanks alone trims to empty and counts as unset.
    const QString stored = QSettings().value(QStringLiteral("player/name")).toString().trimmed();
    return stored.isEmpty() ? defaultPlayerName() : stored;
}
