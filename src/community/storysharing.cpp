/*
 * Prepares saved stories for sharing: it turns a session into a list row, titles and checks the
 * text to be sent, and builds the dialog. A row travels through the list widget: storyShareRow
 * makes it, addStoryShareRow stores its fields on an item, and selectedStoryShareRow reads them
 * back, so no separate table has to be kept in step with the list. The dialog's widgets come back
 * unconnected, and the caller feeds the current text and mode to the checking functions.
 */
#include "community/storysharing.h"

#include "community/postsubmission.h"
#include "ui/textescape.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using ui::plainLabel;
using ui::pointerButton;

namespace {

// Keys for a row's fields on its list item. They start at Qt::UserRole to stay clear of the roles
// Qt uses itself, such as the tool tip's.
enum Role { SessionIdRole = Qt::UserRole, PlayerNameRole, TitleRole };

QLabel *bodyLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, "dialogBody", parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

StoryShareRow storyShareRow(const SessionInfo &session)
{
    StoryShareRow row;
    row.sessionId = session.id;
    row.playerName = session.profile;
    row.title = session.title.trimmed();
    if (row.title.isEmpty())
        row.title = QStringLiteral("未命名的故事");
    // The player name is trimmed only for the visible text; row.playerName keeps the stored form.
    // Title " A " with player " B " shows as "A  ·  B".
    const QString player = session.profile.trimmed();
    row.text = player.isEmpty() ? row.title : row.title + QStringLiteral("  ·  ") + player;
    return row;
}

QString shareTitle(const QString &title, bool excerpt)
{
    QString t = title.trimmed();
    if (t.isEmpty())
        t = QStringLiteral("未命名的故事");
    return excerpt ? t + QStringLiteral("（节选）") : t;
}

// The first problem found is the one reported. An excerpt of 19 units is refused and one of 20
// passes; 60000 units pass and 60001 do not. The minimum does not apply to a whole story. The body
// is not trimmed here, so spaces count towards its length.
QString shareBodyProblem(const QString &body, bool excerpt)
{
    if (body.isEmpty())
        return QStringLiteral("这个故事还没有正文，换一个吧。");
    if (excerpt && body.size() < kShareExcerptMin)
        return QStringLiteral("节选太短了，至少挑 20 个字。");
    if (body.size() > kShareBodyMax)
        return QStringLiteral("这篇故事有 %1 字，超过一次能分享的 6 万字，请分成几篇再发。").arg(body.size());
    return QString();
}

// Only reports the length; shareBodyProblem enforces the limits.
QString shareStatusText(bool rowSelected, bool excerpt, int length)
{
    if (!rowSelected)
        return QStringLiteral("先选一个故事。");
    if (excerpt)
        return QStringLiteral("正在分享节选：%1 字（上限 6 万字）。选中一段后点「只保留选中」可以截得更干净。").arg(length);
    return QStringLiteral("这篇会分享全文：约 %1 字，台词会自动加引号。").arg(length);
}

void addStoryShareRow(QListWidget *list, const StoryShareRow &row)
{
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(row.text, list);
    // Titles and names may come from an imported save file.
    item->setToolTip(plainToolTip(row.text));
    item->setData(SessionIdRole, row.sessionId);
    item->setData(PlayerNameRole, row.playerName);
    item->setData(TitleRole, row.title);
}

StoryShareRow selectedStoryShareRow(const QListWidget *list)
{
    StoryShareRow row;
    // A null list is treated like one without a selection, and both give the default row.
    const QList<QListWidgetItem *> selected = list ? list->selectedItems() : QList<QListWidgetItem *>();
    if (selected.isEmpty())
        return row;
    const QListWidgetItem *item = selected.first();
    row.sessionId = item->data(SessionIdRole).toInt();
    row.playerName = item->data(PlayerNameRole).toString();
    row.title = item->data(TitleRole).toString();
    row.text = item->text();
    return row;
}

ShareStoryDialog buildShareStoryDialog(QWidget *parent)
{
    ShareStoryDialog s;
    const SubmissionDialog frame = makeSubmissionDialog(
        parent, QStringLiteral("分享我的故事"), QSize(700, 680), QStringLiteral("分享我的故事"),
        QStringLiteral("可以分享整篇故事，也可以自己节选一小段。\n"
                       "全文会按小说排版：旁白直接成段，人物和你的台词都加上引号。\n"
                       "提交后会先进入审核，通过后才会出现在社区。"));
    s.dialog = frame.dialog;
    QVBoxLayout *layout = frame.layout;

    s.stories = new QListWidget(s.dialog);
    s.stories->setObjectName(QStringLiteral("sessionList"));
    s.stories->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(s.stories, 1);

    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(8);
    modeRow->addWidget(plainLabel(QStringLiteral("分享方式"), "dialogBody", s.dialog));
    s.wholeText = ui::toggleButton(QStringLiteral("分享全文"), "commFilter", true, s.dialog);
    s.excerpt = ui::toggleButton(QStringLiteral("自己节选"), "commFilter", false, s.dialog);
    // The group only keeps exactly one mode checked; the buttons themselves belong to the dialog.
    s.modes = new QButtonGroup(s.dialog);
    s.modes->setExclusive(true);
    s.modes->addButton(s.wholeText);
    s.modes->addButton(s.excerpt);
    modeRow->addWidget(s.wholeText);
    modeRow->addWidget(s.excerpt);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);

    s.excerptHint = bodyLabel(QStringLiteral("下面是这篇故事的全文，可以直接删掉不要的部分；"
                                             "也可以先用鼠标选中要分享的那一段，再点「只保留选中」。"),
                              s.dialog);
    // The hint, the editor and the keep-selection button start hidden to match the whole-text mode
    // checked above. Whoever handles the mode change has to switch all three together.
    s.excerptHint->hide();
    layout->addWidget(s.excerptHint);
    s.editor = new QPlainTextEdit(s.dialog);
    s.editor->setObjectName(QStringLiteral("commInput"));
    s.editor->setAccessibleName(QStringLiteral("要分享的内容"));
    s.editor->setMinimumHeight(160);
    s.editor->hide();
    // Has the same stretch as the story list. While hidden it takes no room, and once shown the
    // two share the spare height.
    layout->addWidget(s.editor, 1);
    s.keepSelection = pointerButton(QStringLiteral("只保留选中"), "dialogGhost", s.dialog);
    s.keepSelection->hide();
    layout->addWidget(s.keepSelection, 0, Qt::AlignLeft);

    s.status = bodyLabel(QString(), s.dialog);
    layout->addWidget(s.status);
    const SubmitRow end = addSubmitRow(layout, s.dialog);
    s.error = end.error;
    s.cancel = end.cancel;
    s.submit = end.submit;
    return s;
}
