#pragma once

#include <QByteArray>
#include <QString>

#include "platform/updatesignature.h"
#include "platform/updateswap.h"

// Pure rules of the automatic update.

// Compares two dotted version texts part by part; a missing, empty or
// non-numeric part, or one outside the 32-bit range, counts as 0.
// Returns <0, 0 or >0 as `latest` is older, equal or newer than `own`.
int compareVersions(const QString &own, const QString &latest);

// A version text the update accepts: digits separated by single dots.
bool isValidVersionText(const QString &version);

// The three values of a version answer, trimmed; `valid` is false when the
// body is not a JSON object, "latest" or "url" is empty, or "latest" is not a
// plain dotted number.
struct VersionAnswer
{
    QString latest;
    QString notes;
    QString url;
    bool valid = false;
};
VersionAnswer parseVersionAnswer(const QByteArray &body);

// The program's own version and the user agent of the update's requests.
QString ownVersion();
QByteArray updateUserAgent();

// Where and how the update runs. The defaults are the program's; tests point
// them at a fake service and shorten the waits.
struct UpdateOptions
{
    QString baseUrl = QStringLiteral(LOOMERY_DEFAULT_COMMUNITY_URL);  // the configured default address
    int firstRetryMs = 20000;
    int secondRetryMs = 60000;
    QString targetPath;  // the running program; empty means QCoreApplication::applicationFilePath()
    qint64 maxDownloadBytes = platform::kMaxUpdateBytes;  // a larger download is stopped
    platform::SwapTiming swapTiming;
};
