/*
 * Processes pending events, timing the next pause from when they finish.
 */
#include "TEventsAtHumanRate.h"

#include <QCoreApplication>

void TEventsAtHumanRate::operator()() {
    if (processed_.isValid() && !processed_.hasExpired(EveryMs)) return;
    QCoreApplication::processEvents();
    processed_.start();
}
