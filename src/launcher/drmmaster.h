#pragma once

#include <string>

// Whether another process is DRM master of the card at `device`: a desktop's
// compositor (labwc, weston, Xorg) that drives the screen. Only one process
// may set modes and flip pages on a card at a time; a second one draws into
// nothing and still reads the touches meant for the first.
//
// Opens the node read-write, which makes the opener master when nobody is
// (and closing it gives that up again). false when the node does not open:
// opening it is tried, and reported, elsewhere.
bool heldByAnother(const std::string &device);
