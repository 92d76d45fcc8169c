/*
 * Wraps Qt's global generator, answering 0 when n is not positive.
 */
#include "story/setup/setuprandom.h"

#include <QRandomGenerator>

RandomBelow globalRandomBelow()
{
    return [](int n) { return n > 0 ? int(QRandomGenerator::global()->bounded(quint32(n))) : 0; };
}
