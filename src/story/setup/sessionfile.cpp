/*
 * Turns a stored story into a portable JSON file and back into a new story. Export loads the story
 * and its messages, builds the bytes in memory and replaces the target in one step. Import bounds
 * the read, parses the bytes completely and only then opens a store transaction, in which the
 * story is created first because the messages, state text and clock are stored under its id.
 * Parsing sets defaults and ranges, so the storing code takes its values as they stand. Both
 * directions report through SaveFileResult, where a stop by the player is told apart from a
 * failure.
 */
#include "story/setup/sessionfile.h"

#include "services/databasemanager.h"
#include "story/turn/statevalues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Recognises a save file: parseSessionFile compares it exactly, case included, so a changed value
// would turn away files already exported.
const QString kAppMarker = QStringLiteral("liwan");
constexpr int kFormatVersion = 1;
// Minutes since midnight: 19 * 60 + 30 = 1170, which is 19:30.
constexpr int kDefaultClock = 1170;
// Messages stored between two progress reports.
constexpr qsizetype kProgressStep = 200;

QString importedTitleFallback()
{
    return QStringLiteral("导入的故事");
}

// A number member kept within [low, high] (a fraction cut down); fallback
// when it is missing or no number (a number written as text included).
int numberMember(const QJsonObject &object, const QString &key, int low, int high, int fallback)
{
    const QJsonValue v = object.value(key);
    return v.isDouble() ? turn::storedNumber(v, low, high, fallback) : fallback;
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

QString importProgress()
{
    return QStringLiteral("正在导入存档……");
}

QString cancel()
{
    return QStringLiteral("取消");
}

}  // namespace SessionFileTexts

// createdAt and exportedAt are only written: parseSessionFile takes neither, so an imported story
// does not inherit them. Message roles are not filtered here; that happens on reading.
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
    // Stored as one string, not as nested JSON, so the text comes back exactly as it was.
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
    // A valid JSON array is refused here too, since the members below need an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue app = root.value(QStringLiteral("app"));
    if (!app.isString() || app.toString() != kAppMarker)
        return std::nullopt;

    SessionFile file;
    SessionInfo &s = file.session;

    // A value of another type than the one written reads as missing.
    const QJsonObject session = root.value(QStringLiteral("session")).toObject();
    auto text = [&session](const char *key) { return session.value(QLatin1String(key)).toString(); };
    // Trimmed before the test so that a title of blanks also gets the fallback.
    s.title = text("title").trimmed();
    if (s.title.isEmpty())
        s.title = importedTitleFallback();
    s.profile = text("profile");
    s.preset = text("preset");
    s.speaker = text("speaker");
    s.persona = text("persona");
    s.world = text("world");
    s.goal = text("goal");
    s.stateJson = text("stateJson");
    // For example 2000 becomes 1439, -5 becomes 0, and "600" written as text becomes 1170.
    s.clock = numberMember(session, QStringLiteral("clock"), 0, turn::kLastMinuteOfDay, kDefaultClock);
    s.day = numberMember(session, QStringLiteral("day"), turn::kMinDay, turn::kMaxDay, 1);

    const QJsonArray messages = root.value(QStringLiteral("messages")).toArray();
    for (const QJsonValue &element : messages) {
        // An element that is no object turns into an empty one, whose empty role drops it below.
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
    // Windows forbids these in file names, and a slash would also make filePath point into a
    // subfolder. "a/b:c" gives "a_b_c.liwan".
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
    // Checked before the file is opened, so a vanished story leaves path untouched.
    if (!db.loadSession(sessionId, info))
        return failure(QStringLiteral("这个存档已经不存在了。"));
    const QByteArray bytes = sessionFileBytes(info, db.loadMessages(sessionId));

    const QString notWritable = QStringLiteral("写不了这个文件：\n%1").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(notWritable);
    // write() gives -1 on an error and may take fewer bytes, so only the full count passes.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();  // the temporary file goes; an existing file at path stays
        return failure(notWritable);
    }
    // The temporary file takes the place of path only here; success may not be reported earlier.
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

SaveFileResult importSessionFromPath(DatabaseManager &db, const QString &path, const ImportProgress &progress)
{
    const QString unreadable = QStringLiteral("读不了这个文件。");
    const QString tooLarge = QStringLiteral("这个文件太大了，不像是栎湾的存档。");
    const QString foreign = QStringLiteral("这不是栎湾的存档文件。");

    const QFileInfo fi(path);
    // Spares reading a file known to be over 33554432 bytes (32 MiB). A missing file passes on to
    // open(), which reports it as unreadable.
    if (fi.exists() && fi.size() > kMaxSessionFileBytes)
        return failure(tooLarge);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return failure(unreadable);
    // Read at most one byte more than allowed: a file that grew meanwhile, or
    // a device without a size, cannot make us read without end.
    const QByteArray bytes = in.read(kMaxSessionFileBytes + 1);
    // Taken before close(), which can clear the error. read() itself returns a byte array and
    // cannot tell a failure from the end of the file.
    const bool readFailed = in.error() != QFileDevice::NoError;
    in.close();
    if (readFailed)
        return failure(unreadable);
    if (bytes.size() > kMaxSessionFileBytes)
        return failure(tooLarge);

    const std::optional<SessionFile> file = parseSessionFile(bytes);
    if (!file)
        return failure(foreign);

    // One transaction: the import costs one commit however long the story
    // is, and a failure or a stop leaves no half story behind.
    if (!db.beginTransaction())
        return failure(storeFailedText());
    const SessionInfo &s = file->session;
    const qsizetype total = file->messages.size();
    // Without a callback the import always goes on.
    const auto keepGoing = [&progress, total](qsizetype done) { return !progress || progress(done, total); };
    // Every early exit after beginTransaction and before the commit has to go through this, or the
    // transaction would stay open.
    const auto abandon = [&db](SaveFileResult result) {
        db.rollbackTransaction();
        return result;
    };
    SaveFileResult stopped;
    stopped.cancelled = true;

    // A file without messages reports (0, 0) here and again before the commit, so a callback must
    // not divide by total.
    if (!keepGoing(0))
        return abandon(stopped);
    const int id = db.createSession(s);
    if (id <= 0)
        return abandon(failure(storeFailedText()));
    for (qsizetype i = 0; i < total; ++i) {
        const Message &m = file->messages.at(i);
        if (!db.appendMessage(id, m.role, m.content))
            return abandon(failure(storeFailedText()));
        // With 450 messages the callback hears 0, 200, 400 and 450; with 400 it hears 400 twice,
        // here and before the commit.
        if ((i + 1) % kProgressStep == 0 && !keepGoing(i + 1))
            return abandon(stopped);
    }
    if (!s.stateJson.trimmed().isEmpty() && !db.saveState(id, s.stateJson))
        return abandon(failure(storeFailedText()));
    if (!db.saveClock(id, s.clock, s.day))
        return abandon(failure(storeFailedText()));
    // The last point at which a stop can still undo everything.
    if (!keepGoing(total))
        return abandon(stopped);
    if (!db.commitTransaction())
        return failure(storeFailedText());

    SaveFileResult r;
    r.ok = true;
    r.sessionId = id;
    r.title = s.title;
    r.message = QStringLiteral("已经导入「%1」，可以在「我」或左边列表里打开。").arg(s.title);
    return r;
}
