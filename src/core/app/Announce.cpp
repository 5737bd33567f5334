/*
 * Lets callers speak a text without including the platform announcer's header.
 */
#include "core/app/Announce.h"

#include "platform/Announcer.h"

void announce(const QString& text) { Announcer::shared().announce(text, Announcer::Priority::High); }
