#include "services/communityclient.h"

#include "platform/credentialstore.h"
#include "services/originboundrequest.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRunnable>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <memory>

#ifndef LOOMERY_DEFAULT_COMMUNITY_URL
#define LOOMERY_DEFAULT_COMMUNITY_URL "http://127.0.0.1:8789"
#endif

namespace {

const QString TokenEntry = QStringLiteral("community/token");
const QString NotReadyText = QStringLiteral("网络还没准备好");
const QString ExpiredText = QStringLiteral("登录已失效，请重新登录");

constexpr int JsonTimeoutMs = 8000;
constexpr int UploadTimeoutMs = 300000;

double g_timeoutScale = 1.0;

int scaledTimeout(int ms)
{
    return qMax(1, qRound(ms * g_timeoutScale));
}

// A transfer that broke off (refused, closed early, timed out, aborted, not
// valid HTTP) counts as no answer, even when a status line had already
// arrived: a cut-off body must never pass for a complete one. A redirect to
// another origin, which is not followed, is the service's answer with its 3xx
// status, and so no success either.
bool transferBroke(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (error == QNetworkReply::InsecureRedirectError)
        return false;
    return (code >= 1 && code <= 99)                       // connection and transport
           || (code >= 101 && code <= 104) || code == 199  // proxy connection
           || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// 0 when there is no answer to take: a broken transfer, or one longer than
// maxBytes.
int answerStatus(QNetworkReply *reply, qint64 maxBytes)
{
    if (transferBroke(reply->error()) || reply->bytesAvailable() > maxBytes)
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Stops a reply whose answer grows past maxBytes (announced or received); the
// aborted reply then counts as no answer.
void limitAnswerSize(QNetworkReply *reply, qint64 maxBytes)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if ((received > maxBytes || total > maxBytes) && reply->isRunning())
            reply->abort();
    });
}

// Ends a JSON call that has not finished deadlineMs after its request went
// out, however steadily its answer trickles in (the transfer time limit counts
// only silence); the aborted reply then counts as no answer. The clock starts
// again while new bytes of the request body leave, since pictures and videos
// travel inside JSON bodies and a slow line may need longer than the deadline
// to send one; sending is bounded by the transfer time limit.
void limitAnswerTime(QNetworkReply *reply, int deadlineMs)
{
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setInterval(deadlineMs);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    // Only bytes past the furthest point reached count: a body sent again
    // after a redirect does not buy more time.
    auto furthest = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::uploadProgress, deadline, [deadline, furthest](qint64 sent, qint64) {
        if (sent > *furthest) {
            *furthest = sent;
            deadline->start();
        }
    });
    deadline->start();
}

// An aborted reply (time limit, deadline, too long) is closed and has nothing
// left to read; an answer past maxBytes that arrived at one go counts as none
// too.
QByteArray replyBody(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply->isOpen() || reply->bytesAvailable() > maxBytes)
        return QByteArray();
    return reply->readAll();
}

QJsonObject replyObject(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject();
    return document.object();
}

// Parses a long answer on a worker thread. It holds nothing but the bytes
// and its result, so it may run on after the client is gone.
class ObjectParse : public QRunnable
{
public:
    explicit ObjectParse(const QByteArray &body) : m_body(body) { m_result.start(); }
    QFuture<QJsonObject> future() { return m_result.future(); }

    void run() override
    {
        m_result.addResult(replyObject(m_body));
        m_body.clear();
        m_result.finish();
    }

private:
    QByteArray m_body;
    QPromise<QJsonObject> m_result;
};

// Lets the last reference to a large answer go on a worker thread: freeing
// the parsed object of a long list takes a while too.
void releaseAside(QJsonObject &&object)
{
    QThreadPool::globalInstance()->start([object = std::move(object)] {});
}

bool okFlag(const QJsonObject &object)
{
    const QJsonValue ok = object.value(QLatin1String("ok"));
    return ok.isBool() && ok.toBool();
}

QString jsonFailureText(int status, const QString &baseUrl)
{
    switch (status) {
    case 401:
        return ExpiredText;
    case 0:
        return QStringLiteral("连接不上社区服务（%1）。服务器可能还没部署，或端口没有放行。").arg(baseUrl);
    case 429:
        return QStringLiteral("操作太频繁，请稍后再试");
    default:
        return QStringLiteral("社区服务返回了 %1").arg(status);
    }
}

QString uploadFailureText(int status)
{
    switch (status) {
    case 401:
        return ExpiredText;
    case 413:
        return QStringLiteral("文件太大，服务器拒收了");
    case 0:
        return QStringLiteral("连接不上社区服务，文件没发出去");
    default:
        return QStringLiteral("发送文件失败（%1）").arg(status);
    }
}

// The name the service gets for an uploaded file: its last component only, so
// a caller's full path never leaves the machine and no name can climb out of
// the folder the service keeps it in.
QString plainFileName(const QString &name)
{
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = cut >= 0 ? name.mid(cut + 1) : name;
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        base.clear();
    return base;
}

QUrl serviceUrl(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

QString configuredBaseUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("QUILLHOLLOW_COMMUNITY_URL").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = QSettings().value(QStringLiteral("community/baseUrl")).toString().trimmed();
    if (!fromSettings.isEmpty())
        return fromSettings;
    return QString::fromUtf8(LOOMERY_DEFAULT_COMMUNITY_URL).trimmed();
}

}  // namespace

CommunityClient::CommunityClient(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_baseUrl(configuredBaseUrl())
    , m_token(platform::CredentialStore::instance().read(TokenEntry).trimmed())
{
}

struct CommunityClient::Answer
{
    QPointer<QNetworkReply> reply;
    bool ready = false;
    bool large = false;
    QJsonObject object;
    std::function<void(const QJsonObject &)> deliver;
};

CommunityClient::~CommunityClient()
{
    // Answers still waiting are dropped like requests still on their way.
    for (const std::shared_ptr<Answer> &answer : std::as_const(m_answers)) {
        if (answer->reply)
            answer->reply->deleteLater();
    }
}

void CommunityClient::takeAnswer(QNetworkReply *reply, const QByteArray &body, bool parse,
                                 std::function<void(const QJsonObject &)> deliver)
{
    auto answer = std::make_shared<Answer>();
    answer->reply = reply;
    answer->deliver = std::move(deliver);
    m_answers.append(answer);
    if (!parse || body.size() < JsonParseAsideBytes) {
        if (parse)
            answer->object = replyObject(body);
        answer->ready = true;
        deliverFirst();
        return;
    }
    answer->large = true;
    auto *job = new ObjectParse(body);
    // The watcher is not the client's child: the client may go (in a
    // callback, or while the parse runs) and the watcher still sees its parse
    // end and lets itself go then; it calls the client only while the client
    // lives.
    auto *watcher = new QFutureWatcher<QJsonObject>;
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, answer] {
        QFuture<QJsonObject> result = watcher->future();
        // Taken out of the future, so the parsed object's last reference is
        // the answer's, let go aside once delivered.
        if (result.isValid() && result.resultCount() > 0)
            answer->object = result.takeResult();
        answer->ready = true;
        deliverFirst();
    });
    watcher->setFuture(job->future());
    QThreadPool::globalInstance()->start(job);
}

void CommunityClient::deliverFirst()
{
    if (m_answers.isEmpty() || !m_answers.first()->ready)
        return;
    const std::shared_ptr<Answer> answer = m_answers.takeFirst();
    if (answer->reply)
        answer->reply->deleteLater();
    const QPointer<CommunityClient> self(this);
    answer->deliver(answer->object);
    if (answer->large)
        releaseAside(std::move(answer->object));
    if (!self)
        return;  // the callback let the client go
    if (!m_answers.isEmpty() && m_answers.first()->ready && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_deliveryQueued = false;
                deliverFirst();
            },
            Qt::QueuedConnection);
    }
}

void CommunityClient::setToken(const QString &token)
{
    m_token = token.trimmed();
    if (m_token.isEmpty())
        platform::CredentialStore::instance().remove(TokenEntry);
    else
        platform::CredentialStore::instance().write(TokenEntry, m_token);
}

void CommunityClient::clearToken()
{
    setToken(QString());
}

bool CommunityClient::hasToken() const
{
    return !m_token.isEmpty();
}

void CommunityClient::setTimeoutScaleForTesting(double scale)
{
    g_timeoutScale = scale > 0 ? scale : 1.0;
}

void CommunityClient::setJsonDeadline(int ms)
{
    m_jsonDeadlineMs = ms > 0 ? ms : JsonDeadlineMs;
}

void CommunityClient::authorize(QNetworkRequest &request) const
{
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
}

void CommunityClient::send(const QByteArray &verb, const QString &path, const QJsonObject &body,
                           JsonCallback callback, bool withToken)
{
    if (!m_manager) {
        if (callback)
            callback(false, QJsonObject(), NotReadyText);
        return;
    }

    QNetworkRequest request = originBoundRequest(serviceUrl(m_baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(scaledTimeout(JsonTimeoutMs));
    if (withToken)
        authorize(request);

    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = nullptr;
    if (verb == "GET")
        reply = m_manager->get(request);
    else if (verb == "DELETE")
        reply = m_manager->deleteResource(request);
    else if (verb == "POST")
        reply = m_manager->post(request, payload);
    else
        reply = m_manager->sendCustomRequest(request, verb, payload);
    limitAnswerSize(reply, JsonAnswerMaxBytes);
    limitAnswerTime(reply, m_jsonDeadlineMs);

    connect(reply, &QNetworkReply::finished, this,
            [this, reply, callback = std::move(callback), path, baseUrl = m_baseUrl]() mutable {
                const int status = answerStatus(reply, JsonAnswerMaxBytes);
                takeAnswer(reply, replyBody(reply, JsonAnswerMaxBytes), true,
                           [status, callback = std::move(callback), path, baseUrl](const QJsonObject &object) {
                               const bool ok = status >= 200 && status <= 299 && (object.isEmpty() || okFlag(object));
                               QString error = object.value(QLatin1String("error")).toString();
                               if (!ok && error.isEmpty())
                                   error = jsonFailureText(status, baseUrl);
                               // Every failure under /api/me (and /api/messages) that speaks of
                               // an expired session reads the same, so callers can tell it.
                               if (!ok && path.startsWith(QLatin1String("/api/me"))
                                   && error.contains(QStringLiteral("登录已失效")))
                                   error = ExpiredText;
                               if (callback)
                                   callback(ok, object, error);
                           });
            });
}

void CommunityClient::postFile(const QString &url, const QString &fileName, const QString &mime,
                               const QByteArray &data, JsonCallback callback)
{
    if (!m_manager) {
        if (callback)
            callback(false, QJsonObject(), NotReadyText);
        return;
    }

    QNetworkRequest request = originBoundRequest(serviceUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-File-Name", QUrl::toPercentEncoding(plainFileName(fileName)));
    request.setRawHeader("X-File-Mime", mime.toUtf8());
    request.setTransferTimeout(scaledTimeout(UploadTimeoutMs));
    authorize(request);

    QNetworkReply *reply = m_manager->post(request, data);
    limitAnswerSize(reply, JsonAnswerMaxBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback = std::move(callback)]() mutable {
        const int status = answerStatus(reply, JsonAnswerMaxBytes);
        takeAnswer(reply, replyBody(reply, JsonAnswerMaxBytes), true,
                   [status, callback = std::move(callback)](const QJsonObject &object) {
                       const bool ok = status >= 200 && status <= 299 && okFlag(object);
                       QString error = object.value(QLatin1String("error")).toString();
                       if (!ok && error.isEmpty())
                           error = uploadFailureText(status);
                       if (callback)
                           callback(ok, object, error);
                   });
    });
}

void CommunityClient::download(const QString &path, int timeoutMs, qint64 maxBytes, bool withToken,
                               const QString &failureText, MediaCallback callback)
{
    if (!m_manager) {
        if (callback)
            callback(false, QByteArray(), NotReadyText);
        return;
    }

    QNetworkRequest request = originBoundRequest(serviceUrl(m_baseUrl + path));
    request.setTransferTimeout(scaledTimeout(timeoutMs));
    if (withToken)
        authorize(request);

    QNetworkReply *reply = m_manager->get(request);
    limitAnswerSize(reply, maxBytes);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, callback = std::move(callback), failureText, maxBytes]() mutable {
                const int status = answerStatus(reply, maxBytes);
                const QByteArray bytes = replyBody(reply, maxBytes);
                const bool ok = status == 200 && !bytes.isEmpty();
                takeAnswer(reply, QByteArray(), false,
                           [ok, bytes, callback = std::move(callback), failureText](const QJsonObject &) {
                               if (callback)
                                   callback(ok, bytes, ok ? QString() : failureText);
                           });
            });
}
