/*
 * Assembles the result window from plain Qt widgets and hands back raw pointers to its parts. The
 * text box is left empty, so the caller fills it through the returned struct and then shows the
 * dialog. The dialog owns the widgets, so the pointers are no longer valid once it has closed and
 * been deleted.
 */
#include "chat/textresultdialog.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TextResultDialog buildTextResultDialog(QWidget *parent, const QString &title, QSize size, const QString &topText,
                                       const QString &copyLabel)
{
    TextResultDialog d;
    d.dialog = new QDialog(parent);
    d.dialog->setAttribute(Qt::WA_DeleteOnClose);
    d.dialog->setWindowTitle(title);
    d.dialog->resize(size);

    auto *layout = new QVBoxLayout(d.dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    d.topLabel = new QLabel(d.dialog);
    // The format is fixed before the text is set, so markup in topText appears literally.
    d.topLabel->setTextFormat(Qt::PlainText);
    d.topLabel->setText(topText);
    layout->addWidget(d.topLabel);

    d.text = new QPlainTextEdit(d.dialog);
    d.text->setObjectName(QStringLiteral("commInput"));
    d.text->setReadOnly(true);
    d.text->setAccessibleName(title);
    // Stretch 1 gives the text box the extra height when the dialog grows.
    layout->addWidget(d.text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    d.copyButton = new QPushButton(copyLabel, d.dialog);
    d.copyButton->setObjectName(QStringLiteral("dialogGhost"));
    d.closeButton = new QPushButton(QStringLiteral("关闭"), d.dialog);
    d.closeButton->setObjectName(QStringLiteral("commPrimary"));
    buttons->addWidget(d.copyButton);
    buttons->addWidget(d.closeButton);
    layout->addLayout(buttons);

    // The text is read at click time, so it includes whatever the caller set after this function
    // returned.
    QPointer<QPlainTextEdit> text = d.text;
    QObject::connect(d.copyButton, &QPushButton::clicked, d.dialog, [text] {
        if (text)
            QGuiApplication::clipboard()->setText(text->toPlainText());
    });
    QObject::connect(d.closeButton, &QPushButton::clicked, d.dialog, &QDialog::close);
    return d;
}
