#include "account/signinvalidation.h"

#include <QList>

QString authFormError(const AuthFormInput &input)
{
    if (input.account.trimmed().isEmpty())
        return QStringLiteral("账号还没填。");
    // A password counts as typed, blanks included.
    if (input.password.isEmpty())
        return QStringLiteral("密码还没填。");
    if (input.login)
        return QString();
    if (input.nickname.trimmed().isEmpty())
        return QStringLiteral("给自己起个昵称吧。");
    // Characters, not UTF-16 units: an emoji counts once.
    if (input.password.toUcs4().size() < kMinPasswordLength)
        return QStringLiteral("密码至少 6 位。");
    if (input.confirm != input.password)
        return QStringLiteral("两次输入的密码不一样。");
    return QString();
}
