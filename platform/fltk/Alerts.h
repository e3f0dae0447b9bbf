// Private: what the layer itself does to the alerts that are up; the alerts themselves are
// BAlert's (Alert.cpp). Nothing here builds or shows one.
#ifndef QUORELL_PLATFORM_FLTK_ALERTS_H
#define QUORELL_PLATFORM_FLTK_ALERTS_H

namespace platform {

// Main thread: answers every alert that is up with its default button, as its close box would,
// and every later one as soon as it would be shown. For an end that waits for nobody.
void AnswerAlertsAtOnce();

}  // namespace platform

#endif
