/*
 * Builds the navigation bar's widgets and returns pointers to them in a plain struct; Qt
 * parenting, not the struct, owns them.
 */
#include "app/navbar.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

QPushButton *makeTab(const QString &text, QWidget *parent)
{
    auto *tab = new QPushButton(text, parent);
    // All tabs share this object name, so one style sheet rule can match them together.
    tab->setObjectName(QStringLiteral("navTab"));
    tab->setCheckable(true);
    tab->setCursor(Qt::PointingHandCursor);
    return tab;
}

}  // namespace

NavBar buildNavBar(QWidget *parent)
{
    NavBar nav;
    auto *frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("navBar"));
    // A plain QWidget needs this attribute to paint a style sheet background.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    nav.bar = frame;
    nav.layout = new QHBoxLayout(frame);
    nav.layout->setContentsMargins(16, 6, 16, 10);
    nav.layout->setSpacing(8);
    // Made in the order they show, which Tab follows.
    nav.story = makeTab(QStringLiteral("开始小说"), frame);
    nav.community = makeTab(QStringLiteral("社区"), frame);
    nav.messages = makeTab(QStringLiteral("消息"), frame);
    nav.me = makeTab(QStringLiteral("我"), frame);
    // Equal stretches at both ends keep the tabs centred.
    nav.layout->addStretch(1);
    nav.layout->addWidget(nav.story);
    nav.layout->addWidget(nav.community);
    nav.layout->addWidget(nav.messages);
    nav.layout->addWidget(nav.me);
    nav.layout->addStretch(1);
    return nav;
}
