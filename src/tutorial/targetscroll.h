#pragma once

class QWidget;

// Scrolls the nearest scroll area around the target so that the target keeps
// 28 pixels of room to the viewport's top and bottom edges. Does nothing for
// a null target or one that sits in no scroll area.
void scrollTargetIntoView(QWidget *target);
