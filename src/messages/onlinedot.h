#pragma once

#include <QString>

class QLabel;
class QWidget;

// Puts the presence dot (green online, grey offline, ringed in ringColour)
// into the bottom-right corner of an avatar. It is placed once and does not
// follow later resizes. A null avatar gets nothing.
void attachOnlineDot(QWidget *avatar, bool online, const QString &ringColour);
