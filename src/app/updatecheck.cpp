/*
 * Decides whether a version answer is usable and how its version ranks against the program's own.
 * It works on texts and bytes alone, with no network access or stored state. Parsing checks the
 * version's form, while comparing accepts any text and reads unusable parts as 0.
 */
#include "app/updatecheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

qint64 partValue(const QStringList &parts, int index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const qlonglong value = parts[index].toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return 0;
    return value;
}

}  // namespace

int compareVersions(const QString &own, const QString &latest)
{
    const QStringList a = own.split(QLatin1Char('.'));
    const QStringList b = latest.split(QLatin1Char('.'));
    const int n = int(std::max(a.size(), b.size()));
    // Parts are compared as numbers, first difference first: own "1.9" against latest "1.10" gives
    // 9 and 10, so 1. "1.2" equals "1.2.0", as the missing part reads as 0.
    for (int i = 0; i < n; ++i) {
        const qint64 x = partValue(a, i);
        const qint64 y = partValue(b, i);
        if (x != y)
            return y > x ? 1 : -1;
    }
    return 0;
}

bool isValidVersionText(const QString &version)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return re.match(version).hasMatch();
}

VersionAnswer parseVersionAnswer(const QByteArray &body)
{
    VersionAnswer answer;
    // Malformed JSON or a body that is not an object gives an empty object. Each value then reads
    // as an empty text, and `valid` ends up false without a separate error path.
    const QJsonObject obj = QJsonDocument::fromJson(body).object();
    answer.latest = obj.value(QStringLiteral("latest")).toString().trimmed();
    answer.notes = obj.value(QStringLiteral("notes")).toString().trimmed();
    answer.url = obj.value(QStringLiteral("url")).toString().trimmed();
    answer.valid = !answer.latest.isEmpty() && !answer.url.isEmpty() && isValidVersionText(answer.latest);
    return answer;
}

QString ownVersion()
{
    return QStringLiteral(LOOMERY_VERSION);
}

QByteArray updateUserAgent()
{
    return "Quillhollow-Loomery/" + ownVersion().toUtf8();
}
