// The comment thread's logic without a window: two levels from the service's
// flat list, the target a reply button sets, and the line a reply is shown as.

#include "community/commentthread.h"
#include "support/testenv.h"

namespace {

CommunityComment comment(int id, int parentId, const QString &author = {})
{
    CommunityComment c;
    c.id = id;
    c.parentId = parentId;
    c.author = author;
    return c;
}

// "1[3,5] 2 4": the top-level ids in order, each with its replies.
QString describe(const QList<CommentGroup> &groups)
{
    QStringList out;
    for (const CommentGroup &g : groups) {
        QString s = QString::number(g.comment.id);
        if (!g.replies.isEmpty()) {
            QStringList replies;
            for (const CommunityComment &r : g.replies)
                replies << QString::number(r.id);
            s += QLatin1Char('[') + replies.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        out << s;
    }
    return out.join(QLatin1Char(' '));
}

}  // namespace

using IdPairs = QList<QPair<int, int>>;  // (id, parentId) in the service's order

class TestCommentThread : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data();
    void grouping();
    void replyTargets();
    void replyLine_data();
    void replyLine();
};

void TestCommentThread::grouping_data()
{
    QTest::addColumn<IdPairs>("comments");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << IdPairs{} << "";
    QTest::newRow("three top-level, two replies under the first")
        << IdPairs{{1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 1}} << "1[3,5] 2 4";
    QTest::newRow("a parent not in the list makes an orphan top-level") << IdPairs{{1, 0}, {2, 99}} << "1 2";
    QTest::newRow("a reply to a reply is shown nowhere") << IdPairs{{1, 0}, {2, 1}, {3, 2}} << "1[2]";
    QTest::newRow("a negative parent is top-level") << IdPairs{{1, -3}, {2, 1}} << "1[2]";
    QTest::newRow("a reply sent before its parent still goes under it") << IdPairs{{2, 1}, {1, 0}} << "1[2]";
    QTest::newRow("an orphan keeps its own replies") << IdPairs{{2, 99}, {3, 2}, {4, 0}} << "2[3] 4";
    QTest::newRow("replies keep the service's order") << IdPairs{{1, 0}, {9, 1}, {4, 1}, {7, 1}} << "1[9,4,7]";
    QTest::newRow("a repeated parent and reply count once, where they first come")
        << IdPairs{{1, 0}, {2, 1}, {3, 0}, {1, 0}, {2, 1}} << "1[2] 3";
}

void TestCommentThread::grouping()
{
    QFETCH(IdPairs, comments);
    QFETCH(QString, shown);
    QList<CommunityComment> list;
    for (const auto &pair : comments)
        list << comment(pair.first, pair.second);
    QCOMPARE(describe(groupComments(list)), shown);
}

void TestCommentThread::replyTargets()
{
    CommunityComment top = comment(7, 0, QStringLiteral("阿丽"));
    top.authorId = 11;
    CommunityComment reply = comment(9, 7, QStringLiteral("阿博"));
    reply.authorId = 12;
    // The thread stays two levels deep: a reply to a reply names the top-level comment.
    QCOMPARE(replyTargetForComment(top), (ReplyTargetState{7, 11, QStringLiteral("阿丽")}));
    QCOMPARE(replyTargetForReply(top, reply), (ReplyTargetState{7, 12, QStringLiteral("阿博")}));
}

void TestCommentThread::replyLine_data()
{
    QTest::addColumn<QString>("replyToAuthor");
    QTest::addColumn<QString>("line");
    QTest::newRow("answers nobody named") << "" << "阿博：好 %1";
    QTest::newRow("answers the top-level author") << "阿丽" << "阿博：好 %1";
    QTest::newRow("answers someone else") << "小七" << "阿博 回复 小七：好 %1";
}

void TestCommentThread::replyLine()
{
    QFETCH(QString, replyToAuthor);
    QFETCH(QString, line);
    CommunityComment reply = comment(9, 7, QStringLiteral("阿博"));
    // A body with a place marker of its own stays as written.
    reply.body = QStringLiteral("好 %1");
    reply.replyToAuthor = replyToAuthor;
    QCOMPARE(replyLineText(reply, QStringLiteral("阿丽")), line);
}

LOOMERY_TEST_MAIN(TestCommentThread)
#include "tst_commentthread.moc"
