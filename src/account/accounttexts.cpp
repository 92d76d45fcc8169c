/*
 * Returns fixed user-facing strings from plain functions that hold no state, so they can be called
 * in any order and give the same text each time. Most wrap a single QStringLiteral, whose data is
 * laid out at compile time. The notice body is the exception, since it is joined from separate
 * lines on each call.
 */
#include "account/accounttexts.h"

#include <QStringList>

namespace accounttext {

QString eyebrow() { return QStringLiteral("栎 湾 扮 演 者"); }
QString title() { return QStringLiteral("先登录，再落笔"); }
QString subtitle() { return QStringLiteral("故事存档留在这一台电脑；作品、评论和关注会同步到社区。"); }
QString note() { return QStringLiteral("社区需要登录；离线写作时，存档只在这台电脑上。"); }
QString loginTab() { return QStringLiteral("登录"); }
QString registerTab() { return QStringLiteral("注册"); }
QString loginButton() { return QStringLiteral("登 录"); }
QString registerButton() { return QStringLiteral("注 册"); }
QString loggingIn() { return QStringLiteral("登录中…"); }
QString registering() { return QStringLiteral("注册中…"); }
QString toRegisterLink() { return QStringLiteral("还没有账号？去注册"); }
QString toLoginLink() { return QStringLiteral("已有账号？去登录"); }
QString offlineButton() { return QStringLiteral("网络不通？先离线写作"); }

QString loginAccountPlaceholder() { return QStringLiteral("账号（字母 / 数字 / 下划线）"); }
QString loginPasswordPlaceholder() { return QStringLiteral("密码"); }
// The limits named here and in the password placeholder are only display text; nothing in these
// functions enforces them, so they have to be kept in step by hand with whatever checks the input.
QString registerAccountPlaceholder() { return QStringLiteral("账号（3–20 位字母 / 数字 / 下划线）"); }
QString registerNicknamePlaceholder() { return QStringLiteral("昵称（社区里显示的名字）"); }
QString registerPasswordPlaceholder() { return QStringLiteral("密码（至少 6 位）"); }
QString registerConfirmPlaceholder() { return QStringLiteral("再输一遍密码"); }

QString registered() { return QStringLiteral("注册成功，请用刚注册的账号登录。"); }
QString restoring() { return QStringLiteral("正在恢复登录…"); }
QString sessionExpired() { return QStringLiteral("登录已失效，请重新登录。"); }
// sessionExpired() begins with exactly these characters, so a substring search for the marker
// matches that message too. Rewording one without the other would end that match.
QString expiredMarker() { return QStringLiteral("登录已失效"); }
QString noUserInAnswer() { return QStringLiteral("社区服务的回答里没有账号信息，请稍后再试。"); }

QString loginGateTitle() { return QStringLiteral("需要登录"); }
QString loginGateText() { return QStringLiteral("登录后才能使用社区。"); }

QString logoutTitle() { return QStringLiteral("退出登录"); }
QString logoutQuestion() { return QStringLiteral("退出后社区会下线，故事存档不会丢。确定退出吗？"); }

QString noticeTitle() { return QStringLiteral("本次优化"); }

QString noticeText()
{
    // join() puts a newline between entries and none after the last, so the eight entries give
    // seven newlines. Each empty QString() becomes a blank line that sets the heading and the
    // closing remark apart.
    return QStringList{
        QStringLiteral("1.0.20 小优化："),
        QString(),
        QStringLiteral("· 本地故事存档按账号隔离：换账号后只看到自己的故事，新注册的账号从空白开始"),
        QStringLiteral("· 安装包不再携带示例存档"),
        QStringLiteral("· 好友头像和最近私聊显示在线 / 离线"),
        QStringLiteral("· 有新的审核结果时，右下角会浮出提醒"),
        QString(),
        QStringLiteral("此提示只出现一次。"),
    }.join(QLatin1Char('\n'));
}

QString fallbackPlayerName() { return QStringLiteral("旅人"); }

}  // namespace accounttext
