#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

// The navigation bar every main page builds for itself: a "navBar" widget with
// the four checkable "navTab" tabs centred between two stretches, in the order
// "开始小说", "社区", "消息", "我". The page builder connects the tabs.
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
