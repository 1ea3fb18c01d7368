#pragma once

namespace desktop {

// The accessibility tree of our windows, as screen readers read it: the
// window, and under it our items (the video area, the floating controls and
// their tooltips, the labels, the route picker, the notices), each described
// by an interface of ours. Items that only group or place others stay out of
// the tree. Installed once, before any window exists.
void installAccessibleItems();

}  // namespace desktop
