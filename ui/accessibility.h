// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader is told about Kadrix beyond what Qt says by itself.
namespace kadrix {

// Presents Kadrix's two windows as windows: Qt knows them only as plain
// widgets and would report each as a filler; and the player's on-screen
// note as an alert. Call once, after the application object exists.
void installAccessibility();

} // namespace kadrix
