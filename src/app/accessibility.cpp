/*
 * Runs the separate installers for scroll areas and push buttons together.
 */
#include "app/accessibility.h"

#include "app/pushbuttonaccessible.h"
#include "app/scrollareaaccessible.h"

void installAccessibleInterfaces()
{
    installScrollAreaAccessible();
    installPushButtonAccessible();
}
