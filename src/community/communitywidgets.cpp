/*
 * Assembles the small label pieces that the cards place in their own layouts.
 */
#include "community/communitywidgets.h"

#include "community/communitytexts.h"
#include "ui/badges.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>

namespace communitywidget {

QLabel *tagLabel(const QString &tag, QWidget *parent)
{
    QLabel *label = ui::plainLabel(tag, "commTag", parent);
    // Maximum makes the size hint the upper limit, so a layout cannot stretch the tag across the
    // card.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

// The returned row has no parent yet: the caller must add it to a layout, which then owns it.
QHBoxLayout *authorNameRow(QLabel *name, int level, const QString &levelTitle, const QString &levelColor, bool admin,
                           QWidget *badgeParent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addWidget(makeBadge(communitytext::levelBadgeText(level, levelTitle), levelColor, badgeParent), 0,
                   Qt::AlignVCenter);
    if (admin)
        row->addWidget(makeBadge(communitytext::adminBadgeText(), communitytext::adminBadgeColor(), badgeParent), 0,
                       Qt::AlignVCenter);
    // Takes the spare width, keeping name and badges together on the left.
    row->addStretch(1);
    return row;
}

}  // namespace communitywidget
