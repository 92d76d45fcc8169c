#pragma once

#include <QString>

class QLabel;

// Shows a text from the service (a name, or a line that holds one) on a
// label that must not grow past `width` pixels: elided with "…" at the
// label's own font when it is wider, and then whole in the tool tip and in
// what a screen reader reads, so a long name never widens its window or
// pushes the controls beside it out of view.
void setElidedText(QLabel *label, const QString &text, int width);
