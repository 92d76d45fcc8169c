#pragma once

#include <QString>

class MainWindow;

// The start page's toggle buttons kept in step with the form's values.

// Checks the button of preset ("glass" or "blank") and clears the other; any
// other preset clears both.
void checkPresetButtons(MainWindow &window, const QString &preset);

// Checks the gender button of the window's gender: "女" the female one,
// anything else the male one. No change handler saves the draft meanwhile.
void checkGenderButton(MainWindow &window);
