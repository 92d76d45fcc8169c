#pragma once

#include <QString>

// Outside text made safe where markup or shortcut marks would be read.

// Escapes text for the transcript's and the side panels' HTML: "&", "<", ">"
// and both quotes, so the text is safe in element content and in attribute
// values alike.
QString escapeHtml(const QString &text);

// escapeHtml, with every line feed turned into a line break.
QString htmlText(const QString &text);

// Text for a button, menu action or check box that holds outside text (a
// story title, a term from the model): every "&" doubled, so none is taken
// for a shortcut mark and swallowed.
QString escapeMnemonic(const QString &text);

// A tool tip that shows the text as it is, never as markup.
QString plainToolTip(const QString &text);
