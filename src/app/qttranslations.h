#pragma once

class QCoreApplication;

// Loads Qt's own Simplified Chinese texts (standard buttons, the file dialog,
// context menus of text fields) from Qt's translations folder and installs
// them on the application. Returns false when they are not installed there;
// Qt then keeps its English texts.
bool installQtTranslations(QCoreApplication &app);
