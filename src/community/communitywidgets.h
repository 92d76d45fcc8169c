#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

// The widget pieces of the community's own cards and views.
namespace communitywidget {

// A post's "commTag" label, as wide as its text.
QLabel *tagLabel(const QString &tag, QWidget *parent);

// The row of an author's name: the name label, the level badge, the
// administrator badge when admin, a stretch; every item vertically centred.
QHBoxLayout *authorNameRow(QLabel *name, int level, const QString &levelTitle, const QString &levelColor, bool admin,
                           QWidget *badgeParent);

}  // namespace communitywidget
