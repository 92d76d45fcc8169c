#pragma once

#include <QString>

// Escapes text for the transcript's and the side panels' HTML: "&", "<" and ">"
// only; quotes stay as they are (the texts never go into attribute values).
QString escapeHtml(const QString &text);

// escapeHtml, with every line feed turned into a line break.
QString htmlText(const QString &text);
