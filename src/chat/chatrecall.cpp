/*
 * Builds the recall notice and swaps it into an existing message row. The row widget itself
 * survives, so pointers to it stay valid, while its former children are hidden now and deleted
 * later.
 */
#include "chat/chatrecall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

QLabel *makeRecallTip(QWidget *parent, const QString &text)
{
    auto *tip = new QLabel(parent);
    // Plain text, so markup in a name within the notice shows literally.
    tip->setTextFormat(Qt::PlainText);
    tip->setText(text);
    tip->setObjectName(QStringLiteral("chatRecallTip"));
    tip->setAlignment(Qt::AlignCenter);
    tip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    tip->setStyleSheet(QStringLiteral("QLabel#chatRecallTip { color:#8A8F99; font-size:12px; "
                                      "background:rgba(0,0,0,0.045); border-radius:10px; padding:3px 10px; }"));
    return tip;
}

void markRowRecalled(QWidget *row, const QString &text)
{
    if (!row)
        return;
    auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;  // a nested layout goes with its item; widgets stay until below
    const QList<QWidget *> children = row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // deleteLater() waits for the event loop; without hiding, the old bubble would stay
        // visible beside the notice until then.
        child->hide();
        child->deleteLater();
    }
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(makeRecallTip(row, text), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // Lifts height limits set for the old content, so the row can shrink to the notice.
    row->setMinimumHeight(0);
    row->setMaximumHeight(16777215);
    row->updateGeometry();
    if (QWidget *parent = row->parentWidget()) {
        if (QLayout *outer = parent->layout()) {
            outer->invalidate();
            outer->activate();
        }
    }
}
