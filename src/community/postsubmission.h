#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

class MainWindow;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Sending a post or a shared story to the service, which moderates it, and
// reporting the outcome in the dialog that sent it.

struct ModeratedPost
{
    QString title;
    QString body;
    QString kind;  // "post", or "work" for a shared story
    QString tag;
    QByteArray picture;    // sent only when not empty
    QString acceptedText;  // shown when the service's answer has no message
};

// Sends the post. While it waits the submit button is disabled and reads
// "AI 审核中…", and the error label is hidden. The answer puts the button
// back; a failure or a refusal is shown in the error label and keeps the
// dialog open (a refusal also refreshes the message badge); any other answer
// is reported in a box titled by the moderation outcome and then accepts the
// dialog. Widgets gone by then are skipped; the box and the badge are not.
void submitModeratedPost(MainWindow &window, const ModeratedPost &post, QDialog *dialog, QPushButton *submit,
                         QLabel *error);

// The error label shows the text.
void showSubmissionError(QLabel *error, const QString &text);

// The frame of a submission dialog: a modal "communityDialog" child of
// parent with its window title and size, a vertical layout (margins 24, 20,
// 24, 20, spacing 10), the heading and the word-wrapped introduction.
struct SubmissionDialog
{
    QDialog *dialog = nullptr;
    QVBoxLayout *layout = nullptr;
};
SubmissionDialog makeSubmissionDialog(QWidget *parent, const QString &windowTitle, const QSize &size,
                                      const QString &heading, const QString &intro);

// The end of a submission dialog: the error label ("commError", hidden),
// then a row of a stretch, "取消" and "提交审核". It comes last, so it also
// turns auto-default off on every push button of the dialog: Enter in one of
// its line edits presses none (the first would otherwise be the picture or
// mode button).
struct SubmitRow
{
    QLabel *error = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *submit = nullptr;
};
SubmitRow addSubmitRow(QVBoxLayout *layout, QWidget *dialog);
