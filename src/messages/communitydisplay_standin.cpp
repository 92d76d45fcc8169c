// Stand-in until the community display helpers land; delete at that merge.
#include "messages/communitydisplay_standin.h"

#include <QDateTime>
#include <QLayoutItem>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>

QString communityTimeText(const QString &stamp)
{
    const QString text = stamp.trimmed();
    if (text.isEmpty())
        return QString();
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        return text;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void clearWidgets(QVBoxLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}
