#pragma once

#include "community/commentthread.h"
#include "services/communityrecords.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class MainWindow;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
struct PostView;

// The comment thread of one open post view: it loads the comments into the
// view's list, keeps the target of the next comment, sends and deletes
// comments. It is a child of the view's dialog, so it goes with it; every
// answer that arrives after that is dropped.
class CommentSection : public QObject
{
    Q_OBJECT

public:
    CommentSection(MainWindow &window, const PostView &view);

    // (Re)loads the whole thread; only the answer of the latest load is shown.
    void loadComments();
    // Replaces the rows with these comments, two levels deep.
    void renderComments(const QList<CommunityComment> &comments);
    // The next comment answers the top-level comment parentId and the author userId.
    void setReplyTarget(int parentId, int userId, const QString &name);
    void clearReplyTarget();
    // The "删除" button of one comment, child of holder.
    QPushButton *makeCommentDeleteButton(const CommunityComment &comment, QWidget *holder);
    // Sends the input as a comment to the current target.
    void sendComment();

    const ReplyTargetState &replyTarget() const { return m_target; }

private:
    QWidget *buildRow(const CommentGroup &group);
    QWidget *buildReplyLine(const CommunityComment &topLevel, const CommunityComment &reply, QWidget *box);
    QPushButton *replyButton(QWidget *parent, const ReplyTargetState &target);
    bool mayDelete(int authorId) const;

    MainWindow &m_window;
    const int m_postId;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_caption;
    QPointer<QWidget> m_list;
    QVBoxLayout *m_listLayout = nullptr;
    QPointer<QWidget> m_replyBar;
    QPointer<QLabel> m_replyHint;
    QPointer<QLineEdit> m_input;
    QPointer<QPushButton> m_send;
    ReplyTargetState m_target;
    int m_loadGeneration = 0;
};
