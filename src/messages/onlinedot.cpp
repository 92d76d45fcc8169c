#include "messages/onlinedot.h"

#include <QLabel>

void attachOnlineDot(QWidget *avatar, bool online, const QString &ringColour)
{
    if (!avatar)
        return;
    auto *dot = new QLabel(avatar);
    dot->setObjectName(QStringLiteral("onlineDot"));
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(QStringLiteral("QLabel#onlineDot { background:%1; border:2px solid %2; border-radius:6px; }")
                           .arg(online ? QStringLiteral("#3ECF8E") : QStringLiteral("#B3AEA4"), ringColour));
    dot->move(avatar->width() - 12, avatar->height() - 12);
    dot->show();
}
