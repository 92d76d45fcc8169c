#pragma once

#include "services/storyrecords.h"

#include <QString>

class QButtonGroup;
class QDialog;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Sharing a saved story as a work of the community: the rows of the story
// list, the limits of what is sent, the dialog's texts and widgets. Lengths
// are UTF-16 code units of the text, what the dialog calls "字".

// An excerpt holds at least this much; a shared body at most that much.
inline constexpr int kShareExcerptMin = 20;
inline constexpr int kShareBodyMax = 60000;

// One row of the story list.
struct StoryShareRow
{
    int sessionId = 0;
    QString playerName;  // the story's player name as stored
    QString title;       // the title trimmed, or "未命名的故事"
    QString text;        // the title, then "  ·  " and the player name when there is one
};
StoryShareRow storyShareRow(const SessionInfo &session);

// What is posted: the row's title, with "（节选）" after it for an excerpt.
QString shareTitle(const QString &title, bool excerpt);

// Why the body cannot be shared, or an empty text when it can.
QString shareBodyProblem(const QString &body, bool excerpt);

// The status line under the editor. No row: "先选一个故事。"; excerpt mode
// counts the editor's text trimmed, whole-text mode the full text.
QString shareStatusText(bool rowSelected, bool excerpt, int length);

// The dialog's widgets, children of one dialog. Nothing is connected.
struct ShareStoryDialog
{
    QDialog *dialog = nullptr;  // "communityDialog", "分享我的故事"
    QListWidget *stories = nullptr;  // "sessionList"
    QPushButton *wholeText = nullptr;  // "分享全文", checked
    QPushButton *excerpt = nullptr;    // "自己节选"
    QButtonGroup *modes = nullptr;     // the two, exclusive
    QLabel *excerptHint = nullptr;     // hidden
    QPlainTextEdit *editor = nullptr;  // "commInput", hidden
    QPushButton *keepSelection = nullptr;  // "只保留选中", hidden
    QLabel *status = nullptr;
    QLabel *error = nullptr;  // "commError", hidden
    QPushButton *cancel = nullptr;  // "取消"
    QPushButton *submit = nullptr;  // "提交审核"
};

ShareStoryDialog buildShareStoryDialog(QWidget *parent);

// Adds the row to the list: its text, a tool tip of the same text, and the
// row's values under the item's user roles.
void addStoryShareRow(QListWidget *list, const StoryShareRow &row);
// The row of the list's selected item; session id 0 when none is selected.
StoryShareRow selectedStoryShareRow(const QListWidget *list);
