/*
 * Keeps the signed-in user's identity and a one-time flag in QSettings, so that a later run can
 * read them back.
 */
#include "account/accountsettings.h"

#include <QSettings>

void writeSignedInUserSettings(const CommunityUser &user)
{
    QSettings settings;
    settings.setValue(QStringLiteral("community/userId"), user.id);
    settings.setValue(QStringLiteral("community/username"), user.username);
    settings.setValue(QStringLiteral("community/nickname"), user.nickname);
    settings.setValue(QStringLiteral("player/name"), user.nickname);
    // The first ten characters are the date: "2024-05-01T08:30:00" is stored as "2024-05-01". An
    // empty joinedAt writes nothing to this key.
    if (!user.joinedAt.isEmpty())
        settings.setValue(QStringLiteral("player/joined"), user.joinedAt.left(10));
}

QString lastSignedInAccount()
{
    return QSettings().value(QStringLiteral("community/username")).toString();
}

bool claimOneTimeNotice()
{
    QSettings settings;
    const QString key = QStringLiteral("tips/1_0_20_opt");
    if (settings.value(key, false).toBool())
        return false;
    settings.setValue(key, true);
    settings.sync();
    return true;
}
