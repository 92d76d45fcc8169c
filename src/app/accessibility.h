#pragma once

// Puts the program's own accessible interfaces (push buttons, scroll areas)
// in front of Qt's. Call once the application object exists; calling it again
// changes nothing.
void installAccessibleInterfaces();
