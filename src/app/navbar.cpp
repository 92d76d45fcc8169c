#include "app/navbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

QPushButton *makeTab(const QString &text, QWidget *parent)
{
    auto *tab = new QPushButton(text, parent);
    tab->setObjectName(QStringLiteral("navTab"));
    tab->setCheckable(true);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setFocusPolicy(Qt::NoFocus);
    return tab;
}

}  // namespace

NavBar buildNavBar(QWidget *parent)
{
    NavBar nav;
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("navBar"));
    nav.bar = frame;
    nav.layout = new QHBoxLayout(frame);
    nav.layout->setContentsMargins(16, 8, 16, 8);
    nav.layout->setSpacing(6);
    nav.story = makeTab(QStringLiteral("开始小说"), frame);
    nav.me = makeTab(QStringLiteral("我"), frame);
    nav.community = makeTab(QStringLiteral("社区"), frame);
    nav.messages = makeTab(QStringLiteral("消息"), frame);
    nav.layout->addWidget(nav.story);
    nav.layout->addWidget(nav.me);
    nav.layout->addWidget(nav.community);
    nav.layout->addWidget(nav.messages);
    nav.layout->addStretch(1);
    return nav;
}
