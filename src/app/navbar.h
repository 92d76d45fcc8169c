#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

// The navigation bar every main page builds for itself: a "navBar" frame with
// the four checkable "navTab" tabs. The page builder connects the tabs and
// may add its own widgets to the bar's layout after the tabs.
struct NavBar
{
    QWidget *bar = nullptr;
    QHBoxLayout *layout = nullptr;
    QPushButton *story = nullptr;     // "开始小说"
    QPushButton *me = nullptr;        // "我"
    QPushButton *community = nullptr; // "社区"
    QPushButton *messages = nullptr;  // "消息"
};

NavBar buildNavBar(QWidget *parent);
