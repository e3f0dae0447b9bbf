// Private: the program's side of the accessibility tree. On the main thread, with the toolkit
// lock (under which every view and widget changes), it describes what the windows draw as plain
// nodes, publishes the tree when it differs from the last one, and carries out the module's
// requests as the same toolkit callbacks and messages that a click causes.
#ifndef QUORELL_PLATFORM_FLTK_ACCESSPRODUCER_H
#define QUORELL_PLATFORM_FLTK_ACCESSPRODUCER_H

#include <memory>

#include "../internal/AccessTree.h"
#include "PixelBox.h"

class BListView;

namespace platform {

// Main thread, once per turn of the loop: when the module runs and something may have changed,
// builds the tree and publishes it if it differs from the last one. Cheap when nothing did.
void AccessPublishIfChanged();
// Any thread: what is shown may have changed (a window handled a message, the main thread ran
// tasks, an X event other than a pointer move came, a menu moved its highlight).
void AccessMayHaveChanged();
// Main thread: carries out a request of the module against what is shown now; false when its
// target has gone or takes no such request.
bool AccessCarryOut(const access::Request& request);
// The tree of what is shown now, for the tests; main thread.
std::shared_ptr<access::Tree> AccessDescribe();

// From the list's own source: where item `index` is drawn, in window pixels, and whether any of
// it shows; where its lines are drawn (its frame: the widget also draws a scroll view's border
// and bar around them); the token that its click messages carry.
bool ListItemBox(const BListView* list, int32_t index, PixelBox* box);
PixelBox ListLinesBox(const BListView* list);
int32_t ListToken(const BListView* list);

}  // namespace platform

#endif
