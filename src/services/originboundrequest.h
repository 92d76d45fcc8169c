#pragma once

#include <QNetworkRequest>
#include <QUrl>

// A request for an address that is given a secret (the community session
// token, the relay's application token). Qt follows redirects by default and
// keeps every header it was given, "Authorization" included, when the new
// address is another host; so a service, or anyone on a plain-http path,
// answering "302 Location: http://elsewhere/..." would have the secret sent
// elsewhere. This request follows a redirect only within its own origin
// (scheme, host and port); one to anywhere else is not followed and the reply
// ends with QNetworkReply::InsecureRedirectError, nothing sent on.
QNetworkRequest originBoundRequest(const QUrl &url);
