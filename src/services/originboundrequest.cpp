/*
 * Replaces Qt's default redirect policy on the request before callers can add headers.
 */
#include "services/originboundrequest.h"

QNetworkRequest originBoundRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}
