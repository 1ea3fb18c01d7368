#pragma once

// Accessibility interfaces of our own for the items whose meaning Qt Quick's
// Accessible properties cannot express: the video area (busy while loading,
// its press action plays or pauses) and the route picker (a menu button with
// a popup, labelled by the hint). Installed once, before any window exists.
void installAccessibleItems();
