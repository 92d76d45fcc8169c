#include "story/setup/sessionfile.h"

#include "services/databasemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

const QString kAppMarker = QStringLiteral("liwan");
constexpr int kFormatVersion = 1;
constexpr int kLastMinuteOfDay = 1439;

QString importedTitleFallback()
{
    return QStringLiteral("导入的故事");
}

// Reads an optional text member. False when it is present with another type.
bool readText(const QJsonObject &object, const QString &key, QString &out)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Reads an optional number member kept within [low, high]. False when it is
// present with another type.
bool readClamped(const QJsonObject &object, const QString &key, int low, int high, int &out)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    const double d = std::clamp(v.toDouble(), double(low), double(high));
    out = int(std::floor(d));
    return true;
}

SaveFileResult failure(const QString &message)
{
    SaveFileResult r;
    r.message = message;
    return r;
}

QString storeFailedText()
{
    return QStringLiteral("存档写不进来，可能是数据库出错了。");
}

}  // namespace

namespace SessionFileTexts {

QString exportTitle()
{
    return QStringLiteral("导出存档");
}

QString exportFilter()
{
    return QStringLiteral("栎湾存档 (*.liwan)");
}

QString importTitle()
{
    return QStringLiteral("导入存档");
}

QString importFilter()
{
    return QStringLiteral("栎湾存档 (*.liwan);;所有文件 (*.*)");
}

}  // namespace SessionFileTexts

QJsonObject sessionFileJson(const SessionInfo &info, const QList<Message> &messages, const QDateTime &exportedAt)
{
    QJsonObject session;
    session.insert(QStringLiteral("title"), info.title);
    session.insert(QStringLiteral("profile"), info.profile);
    session.insert(QStringLiteral("preset"), info.preset);
    session.insert(QStringLiteral("speaker"), info.speaker);
    session.insert(QStringLiteral("persona"), info.persona);
    session.insert(QStringLiteral("world"), info.world);
    session.insert(QStringLiteral("goal"), info.goal);
    session.insert(QStringLiteral("stateJson"), info.stateJson);
    session.insert(QStringLiteral("clock"), info.clock);
    session.insert(QStringLiteral("day"), info.day);
    session.insert(QStringLiteral("createdAt"), info.createdAt);

    QJsonArray list;
    for (const Message &m : messages) {
        QJsonObject entry;
        entry.insert(QStringLiteral("role"), m.role);
        entry.insert(QStringLiteral("content"), m.content);
        list.append(entry);
    }

    QJsonObject root;
    root.insert(QStringLiteral("app"), kAppMarker);
    root.insert(QStringLiteral("format"), kFormatVersion);
    root.insert(QStringLiteral("exportedAt"), exportedAt.toString(Qt::ISODate));
    root.insert(QStringLiteral("session"), session);
    root.insert(QStringLiteral("messages"), list);
    return root;
}

QByteArray sessionFileBytes(const SessionInfo &info, const QList<Message> &messages, const QDateTime &exportedAt)
{
    return QJsonDocument(sessionFileJson(info, messages, exportedAt)).toJson(QJsonDocument::Indented);
}

std::optional<SessionFile> parseSessionFile(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue app = root.value(QStringLiteral("app"));
    if (!app.isString() || app.toString() != kAppMarker)
        return std::nullopt;

    SessionFile file;
    SessionInfo &s = file.session;

    const QJsonValue sessionValue = root.value(QStringLiteral("session"));
    if (!sessionValue.isUndefined() && !sessionValue.isNull() && !sessionValue.isObject())
        return std::nullopt;
    const QJsonObject session = sessionValue.toObject();
    const bool typesFit = readText(session, QStringLiteral("title"), s.title)
        && readText(session, QStringLiteral("profile"), s.profile)
        && readText(session, QStringLiteral("preset"), s.preset)
        && readText(session, QStringLiteral("speaker"), s.speaker)
        && readText(session, QStringLiteral("persona"), s.persona)
        && readText(session, QStringLiteral("world"), s.world)
        && readText(session, QStringLiteral("goal"), s.goal)
        && readText(session, QStringLiteral("stateJson"), s.stateJson)
        && readClamped(session, QStringLiteral("clock"), 0, kLastMinuteOfDay, s.clock)
        && readClamped(session, QStringLiteral("day"), 1, kMaxImportedDay, s.day);
    if (!typesFit)
        return std::nullopt;
    s.title = s.title.trimmed();
    if (s.title.isEmpty())
        s.title = importedTitleFallback();

    const QJsonValue messagesValue = root.value(QStringLiteral("messages"));
    if (!messagesValue.isUndefined() && !messagesValue.isNull() && !messagesValue.isArray())
        return std::nullopt;
    const QJsonArray messages = messagesValue.toArray();
    for (const QJsonValue &element : messages) {
        const QJsonObject entry = element.toObject();
        const QString role = entry.value(QStringLiteral("role")).toString();
        const QString content = entry.value(QStringLiteral("content")).toString();
        if ((role == QLatin1String("user") || role == QLatin1String("assistant")) && !content.isEmpty())
            file.messages.append({role, content});
    }
    return file;
}

QString defaultExportFileName(const QString &title)
{
    QString name = title.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("栎湾存档");
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : name) {
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".liwan");
}

QString defaultExportPath(const QString &title)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(defaultExportFileName(title));
}

SaveFileResult exportSessionToPath(DatabaseManager &db, int sessionId, const QString &path)
{
    SessionInfo info;
    if (!db.loadSession(sessionId, info))
        return failure(QStringLiteral("这个存档已经不存在了。"));
    const QByteArray bytes = sessionFileBytes(info, db.loadMessages(sessionId));

    const QString notWritable = QStringLiteral("写不了这个文件：\n%1").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(notWritable);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();  // the temporary file goes; an existing file at path stays
        return failure(notWritable);
    }
    if (!file.commit())
        return failure(notWritable);

    SaveFileResult r;
    r.ok = true;
    r.sessionId = sessionId;
    r.title = info.title;
    r.message = QStringLiteral("已经导出：\n%1\n\n把这个文件发到另一台设备，在「我 → 所有存档」里用「导入存档」读进来。")
                    .arg(path);
    return r;
}

SaveFileResult importSessionFromPath(DatabaseManager &db, const QString &path)
{
    const QString unreadable = QStringLiteral("读不了这个文件。");
    const QString tooLarge = QStringLiteral("这个文件太大了，不像是栎湾的存档。");
    const QString foreign = QStringLiteral("这不是栎湾的存档文件。");

    const QFileInfo fi(path);
    if (fi.exists() && fi.size() > kMaxSessionFileBytes)
        return failure(tooLarge);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return failure(unreadable);
    // Read at most one byte more than allowed: a file that grew meanwhile, or
    // a device without a size, cannot make us read without end.
    const QByteArray bytes = in.read(kMaxSessionFileBytes + 1);
    const bool readFailed = in.error() != QFileDevice::NoError;
    in.close();
    if (readFailed)
        return failure(unreadable);
    if (bytes.size() > kMaxSessionFileBytes)
        return failure(tooLarge);

    const std::optional<SessionFile> file = parseSessionFile(bytes);
    if (!file)
        return failure(foreign);

    const SessionInfo &s = file->session;
    const int id = db.createSession(s);
    if (id <= 0)
        return failure(storeFailedText());

    bool stored = true;
    for (const Message &m : file->messages) {
        if (!db.appendMessage(id, m.role, m.content)) {
            stored = false;
            break;
        }
    }
    if (stored && !s.stateJson.trimmed().isEmpty())
        stored = db.saveState(id, s.stateJson);
    if (stored)
        stored = db.saveClock(id, s.clock, s.day);
    if (!stored) {
        // Take back what was written, so no half story is left in the list.
        db.deleteSession(id);
        return failure(storeFailedText());
    }

    SaveFileResult r;
    r.ok = true;
    r.sessionId = id;
    r.title = s.title;
    r.message = QStringLiteral("已经导入「%1」，可以在「我」或左边列表里打开。").arg(s.title);
    return r;
}
