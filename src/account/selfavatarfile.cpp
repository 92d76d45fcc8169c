/*
 * Names the avatar's file and leaves finding the folder to keptFilePath().
 */
#include "account/selfavatarfile.h"

#include "account/keptfiles.h"

QString selfAvatarCachePath()
{
    return keptFilePath(QStringLiteral("self-avatar.png"));
}
