#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QMenu;
class QObject;
class QPoint;
class QAction;
class QWidget;

// Every modal interaction of the program (message boxes, file dialogs, dialogs
// run with exec(), popup menus) goes through these functions. In the program
// they show the real thing; a test installs a responder that answers instead,
// so no test ever blocks on a modal loop.
namespace modal {

enum class Kind { Information, Warning, Critical, Question, Choice, OpenFile, SaveFile, Dialog, Menu };

// What is being asked, as the responder sees it.
struct Request
{
    Kind kind = Kind::Information;
    QWidget *parent = nullptr;
    QString title;
    QString text;       // message text, or the file dialog's filter
    QString directory;  // file dialogs: the suggested folder or file
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QDialog *dialog = nullptr;  // Kind::Dialog
    QMenu *menu = nullptr;      // Kind::Menu
    QString informativeText;    // Kind::Choice
    QStringList choices;        // Kind::Choice: the buttons' texts, in order
};

// The responder's answer. Only the field that fits the request's kind is read.
struct Answer
{
    QMessageBox::StandardButton button = QMessageBox::NoButton;  // message boxes
    QString fileName;            // file dialogs; empty means cancelled
    int dialogResult = 0;        // Kind::Dialog: QDialog::Accepted or Rejected
    QAction *action = nullptr;   // Kind::Menu: the chosen action or nullptr
    int choice = -1;             // Kind::Choice: index of the chosen button, -1 for none
};

using Responder = std::function<Answer(const Request &)>;

// Nothing here touches what was destroyed while it ran: a box whose parent
// goes in its loop goes with it (the box answers NoButton, a choice -1), a
// dialog destroyed in its loop answers Rejected, a menu destroyed in its loop
// chooses nothing.

// Installs a responder (tests); an empty one restores the real dialogs.
void setResponder(Responder responder);
bool hasResponder();

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
// Yes / No with No as the default unless told otherwise.
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::No);

// A message box with buttons of its own, in order; the first is the accepting
// one, the last the rejecting one. Returns the chosen button's index, or -1
// when the box was closed another way.
int choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
           const QString &informativeText, const QStringList &buttons);

QString openFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter);
QString saveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter);

// Runs the dialog modally (QDialog::exec) or lets the responder decide its result.
// With a responder the dialog is shown (not modally) so a test can read and
// fill its widgets inside the responder before answering.
int exec(QDialog *dialog);

// Pops up the menu at a global position and returns the chosen action. An
// entry pressed through the accessibility interface while the menu is open
// counts as chosen, and the menu closes. A responder's answer is triggered
// only when it is an action the menu still offers.
QAction *execMenu(QMenu *menu, const QPoint &globalPos);

// True while one of the interactions above runs (or any other modal widget
// of the application is up).
bool isOpen();

// Nothing modal is open and nothing waits for one to close.
bool isSettled();

// Runs the action once no modal interaction is open: at once when none is,
// otherwise after the last one has closed, in the order they were asked for.
// Nothing runs when the context is gone by then. This keeps one modal at a
// time: something that pops up on a timer waits for the box in front.
void whenClosed(QObject *context, std::function<void()> action);

// Like whenClosed, but every box still waiting goes first: for what is no
// box itself and should not end up under one (a tour).
void whenSettled(QObject *context, std::function<void()> action);

}  // namespace modal
