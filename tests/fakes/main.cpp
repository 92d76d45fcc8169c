// loomery-fakes: the fake community service and the fake chat-completions
// relay on loopback, seeded with a small demo world, for trying the program
// by hand. Runs until killed.

#include "fakes/fakecommunityservice.h"
#include "fakes/fakerelay.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Brings up two local servers and gives one of them a small world to show. Control starts in main,
// which checks the ports, listens on both servers, fills the community service through seed,
// prints the addresses and accounts, and then enters the event loop. Seeding comes after listening
// because it may need the service's base URL. seed and seedFeed share one clock, moved forward by
// the later callable, and pass user and post ids along to tie follows, likes and comments
// together.
QByteArray demoPicture(const QColor &color, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    // The disc is the same colour at 140 percent brightness, so it stands out from the background
    // whatever colour is passed.
    painter.setBrush(color.lighter(140));
    // A centred disc half as wide as the picture: size 128 gives a 64 by 64 rectangle starting at
    // (32, 32).
    painter.drawEllipse(QRect(size / 4, size / 4, size / 2, size / 2));
    // Drawing has to be finished before the image is saved; otherwise the painter would stay
    // active on it until the function returns.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

// More posts, a fourth user, favourites and follows, so that every feed mode
// (推荐, 最新, 收藏, a search for posts and users) shows something for each
// demo account.
template<typename Later>
void seedFeed(FakeCommunityService &community, Later later, int lin, int zhou, int su, int picturePost)
{
    // This id exists only here, so whatever involves the fourth user belongs in this function. The
    // other three ids and the picture post come from seed.
    const int chen = community.addUser(QStringLiteral("chenmo"), QStringLiteral("chenmo123"), QStringLiteral("陈默"));
    community.setUserAvatar(chen, demoPicture(QColor(0x8E, 0x6C, 0xC4), 128));
    community.setUserLevel(chen, 4, QStringLiteral("笔耕不辍"), QStringLiteral("#3E8E7E"));
    community.setFollow(chen, su, true);
    community.setFollow(lin, chen, true);
    community.setFollow(zhou, chen, true);

    // Each step counts from the one before, not from the start of this function. The four steps
    // here add 395 minutes to the clock of seed.
    later(120);
    const int p4 = community.addPost(
        chen, QStringLiteral("灯塔看守人的第七个夜晚"),
        QStringLiteral("海雾从窗缝里钻进来的时候，我正在数楼梯。一百一十二级，和昨天一样。\n\n"
                       "可是灯室里多了一把椅子，椅背上搭着一件湿透的外套，口袋里有一张船票，日期是三十年前。"
                       "我把外套挂回去，点亮了灯。远处有船鸣笛，回答它的却是楼下的敲门声。"
                       "这一夜我没有下楼，只是把门闩又推紧了一点，然后在日志上写：一切正常。"),
        QStringLiteral("work"), QStringLiteral("悬疑 · 海边"), demoPicture(QColor(0x3B, 0x6E, 0x8F), 360));
    later(45);
    const int p5 = community.addPost(su, QStringLiteral("求推荐：适合雨夜读的短篇"),
                                     QStringLiteral("最近总下雨，想找几个短一点、氛围感强的故事。"), QStringLiteral("post"),
                                     QStringLiteral("求推荐"));
    later(200);
    // The null title makes this the one demo post without a title, a case that lists have to show
    // too.
    const int p6 = community.addPost(zhou, QString(), QStringLiteral("今天试了「玻璃」预设，结局居然和上次完全不一样。"),
                                     QStringLiteral("post"), QStringLiteral("随笔"));
    later(30);
    community.addPost(lin, QStringLiteral("写作小组本周主题：雨夜"),
                      QStringLiteral("本周大家都写一段和雨夜有关的开场，周日一起看。"), QStringLiteral("post"),
                      QStringLiteral("活动"));
    community.addComment(p4, su, QStringLiteral("最后那句「一切正常」好吓人。"));
    community.addComment(p5, chen, QStringLiteral("可以看看《雨夜的旧书店》。"));
    community.setLike(lin, p4, true);
    community.setLike(su, p4, true);
    community.setLike(zhou, p5, true);
    community.setLike(chen, p6, true);
    // These lines give three of the accounts a favourite; the one of zhou is set in seed. Removing
    // either place would leave an account with an empty favourites list.
    community.setFavorite(lin, p4, true);
    community.setFavorite(lin, picturePost, true);
    community.setFavorite(su, p4, true);
    community.setFavorite(chen, p5, true);
}

void seed(FakeCommunityService &community, bool newerVersion)
{
    // Spread the demo over the last days so lists and time dividers look lived in.
    QDateTime clock = QDateTime::currentDateTimeUtc().addDays(-3);
    // Moves the clock and hands the new time to the service in one step. It captures clock by
    // reference, so a copy of the lambda still moves the same clock. All steps together, those of
    // seedFeed included, come to 3798 minutes; three days are 4320. More than 522 extra minutes
    // would put demo entries in the future.
    auto later = [&](int minutes) {
        clock = clock.addSecs(minutes * 60);
        community.setNow(clock);
    };
    // Sets the service to the start time, three days back, before the first account is added.
    later(0);
    const int lin = community.addUser(QStringLiteral("linwan"), QStringLiteral("linwan123"), QStringLiteral("林晚"), true);
    const int zhou = community.addUser(QStringLiteral("zhouye"), QStringLiteral("zhouye123"), QStringLiteral("周野"));
    const int su = community.addUser(QStringLiteral("suqing"), QStringLiteral("suqing123"), QStringLiteral("苏晴"));
    community.setUserAvatar(zhou, demoPicture(QColor(0x5B, 0x9B, 0xD5), 128));
    community.setFollow(zhou, lin, true);
    community.setFollow(lin, zhou, true);
    community.setFollow(su, lin, true);

    later(60);
    const int p1 = community.addPost(lin, QStringLiteral("雨夜的旧书店"),
                                     QStringLiteral("门口的积水映着路灯，店里却还亮着一盏台灯。我推门进去，风铃响了一声。"),
                                     QStringLiteral("work"), QStringLiteral("悬疑"));
    later(300);
    const int p2 = community.addPost(zhou, QStringLiteral("第一次写完整个故事"),
                                     QStringLiteral("写到第三幕的时候差点放弃，还好坚持下来了。大家都是怎么收尾的？"),
                                     QStringLiteral("post"), QStringLiteral("闲聊"),
                                     demoPicture(QColor(0xC9, 0x96, 0x3F), 320));
    later(900);
    community.addPost(su, QStringLiteral("山城来信"), QStringLiteral("雾里有人在敲邮局的门。"), QStringLiteral("work"),
                      QStringLiteral("奇幻"));
    later(40);
    const int c1 = community.addComment(p1, zhou, QStringLiteral("风铃那一下好有画面感。"));
    // Passing c1 and zhou makes this an answer to the comment above, which is why only that
    // comment's id is kept.
    community.addComment(p1, lin, QStringLiteral("谢谢！后面还有更怪的事。"), c1, zhou);
    community.addComment(p2, lin, QStringLiteral("先想好结局那一幕，再往回铺。"));
    community.setLike(zhou, p1, true);
    community.setLike(su, p1, true);
    community.setFavorite(zhou, p1, true);
    // Runs at minute 1300 and leaves the clock at 1695, although later is passed by value, so the
    // messages below come after all posts.
    seedFeed(community, later, lin, zhou, su, p2);

    later(1500);
    community.sendMessage(zhou, lin, QStringLiteral("你好呀，书店那篇什么时候更新？"));
    later(3);
    community.sendMessage(lin, zhou, QStringLiteral("这周末吧。"));
    community.sendMedia(zhou, lin, QStringLiteral("image"), demoPicture(QColor(0x4C, 0xAF, 0x82), 240));
    community.sendMessage(zhou, lin, QStringLiteral("等你！"));

    later(600);
    const int group = community.createGroup(lin, QStringLiteral("写作小组"), {zhou, su});
    community.sendGroupMessage(group, lin, QStringLiteral("欢迎大家，这里聊写作。"));
    community.sendGroupMessage(group, su, QStringLiteral("大家好～"));
    community.addNotification(zhou, QStringLiteral("帖子已通过审核"),
                              QStringLiteral("你的帖子《第一次写完整个故事》已通过审核，大家都能看到了。"));

    // Without this the last time given to the service would remain the final demo step, hours in
    // the past.
    community.setNow(QDateTime());

    if (newerVersion) {
        const QString latest = QStringLiteral("99.0.0");
        const QString path = QStringLiteral("/downloads/loomery-%1").arg(latest);
        // The file is stored under the same path that the announced URL ends in, and before the
        // version is announced, so the link has something to deliver.
        community.putMedia(path, QByteArray("not a real program; its signature check fails"));
        community.setLatestVersion(latest, QStringLiteral("演示用的新版本。"), community.baseUrl() + path);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("loomery-fakes"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake community service and chat-completions relay on 127.0.0.1."));
    parser.addHelpOption();
    // Defaults are given as text and go through the same check as typed values.
    const QCommandLineOption communityPort(QStringLiteral("community-port"),
                                           QStringLiteral("Port of the community service (0 = any free port)."),
                                           QStringLiteral("N"), QStringLiteral("8789"));
    const QCommandLineOption relayPort(QStringLiteral("relay-port"),
                                       QStringLiteral("Port of the relay (0 = any free port)."), QStringLiteral("N"),
                                       QStringLiteral("8788"));
    const QCommandLineOption newer(QStringLiteral("newer-version"),
                                   QStringLiteral("Announce a newer program version on /api/app/version."));
    const QCommandLineOption relayToken(QStringLiteral("relay-token"),
                                        QStringLiteral("Application token the relay demands (default: any)."),
                                        QStringLiteral("TOKEN"));
    parser.addOptions({communityPort, relayPort, newer, relayToken});
    // For --help or an unknown option this call prints its text and ends the process, so nothing
    // below runs.
    parser.process(app);

    // Gives -1 for text that is not a number and for numbers out of range, such as 70000. Zero
    // stays valid and means any free port.
    auto portOf = [&](const QCommandLineOption &option) -> int {
        bool ok = false;
        const int port = parser.value(option).toInt(&ok);
        return ok && port >= 0 && port <= 65535 ? port : -1;
    };
    const int cPort = portOf(communityPort);
    const int rPort = portOf(relayPort);
    // Must come before the casts to quint16 below: 65536 would wrap to 0 there and silently pick a
    // free port. Bad arguments exit with 2, a failed listen with 1.
    if (cPort < 0 || rPort < 0) {
        std::fprintf(stderr, "loomery-fakes: a port must be a number from 0 to 65535\n");
        return 2;
    }

    FakeCommunityService community;
    FakeRelay relay;
    // Files up to 100 MB travel as raw uploads.
    community.setMaxBodyBytes(128LL * 1024 * 1024);
    if (!community.listen(quint16(cPort))) {
        std::fprintf(stderr, "loomery-fakes: cannot listen on 127.0.0.1:%d for the community service\n", cPort);
        return 1;
    }
    if (!relay.listen(quint16(rPort))) {
        std::fprintf(stderr, "loomery-fakes: cannot listen on 127.0.0.1:%d for the relay\n", rPort);
        return 1;
    }
    if (parser.isSet(relayToken))
        relay.setRequiredToken(parser.value(relayToken).toUtf8());
    // The base URL goes into the announced download link, so the service must already be listening
    // on its final port.
    seed(community, parser.isSet(newer));

    // The addresses come from the servers, not the options, since with port 0 the option does not
    // tell the real port. The three-argument arg() fills all places in one pass, so a token
    // containing %1 is printed unchanged. The account list is plain text and has to be kept in
    // step with seed and seedFeed by hand.
    const QByteArray out =
        QStringLiteral("community service: %1\n"
                       "relay:             %2\n"
                       "\n"
                       "environment for the program:\n"
                       "  QUILLHOLLOW_COMMUNITY_URL=%1\n"
                       "  QUILLHOLLOW_RELAY_URL=%2\n"
                       "  QUILLHOLLOW_RELAY_TOKEN=%3\n"
                       "  QUILLHOLLOW_RELAY_MODEL=deepseek-chat\n"
                       "\n"
                       "demo accounts (account / password):\n"
                       "  linwan / linwan123   林晚 (administrator)\n"
                       "  zhouye / zhouye123   周野\n"
                       "  suqing / suqing123   苏晴\n"
                       "  chenmo / chenmo123   陈默\n"
                       "\n"
                       "running until killed\n")
            .arg(community.baseUrl(), relay.completionsUrl(),
                 parser.isSet(relayToken) ? parser.value(relayToken) : QStringLiteral("demo"))
            .toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // When stdout is a pipe or a file it is buffered, and a killed process never flushes it, so
    // the text could be lost without this.
    std::fflush(stdout);
    return app.exec();
}
