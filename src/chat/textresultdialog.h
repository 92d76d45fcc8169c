#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The small result dialog that the voice transcription and the translation
// share: a top label, a read-only text box, and a row with a copy button and
// "关闭". Not modal; it deletes itself when closed.
struct TextResultDialog
{
    QDialog *dialog = nullptr;
    QLabel *topLabel = nullptr;
    QPlainTextEdit *text = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *closeButton = nullptr;
};

// Builds the dialog over the parent without showing it. The copy button puts
// the text box's whole text on the clipboard. The top label shows plain text.
TextResultDialog buildTextResultDialog(QWidget *parent, const QString &title, QSize size, const QString &topText,
                                       const QString &copyLabel);
