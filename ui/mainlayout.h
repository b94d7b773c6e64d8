// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the main window opens and where its controls sit in its client area.
// The end-to-end tests click by these same values (tests/e2e/layout.cpp).
namespace kadrix::mainlayout {

inline constexpr QPoint kWindowPos{232, 124};
inline constexpr QSize kClientSize{750, 446};

inline constexpr QRect kLabelRect{0, 0, 80, 21};
inline constexpr QRect kListRect{1, 25, 256, 305};
inline constexpr QRect kPanelRect{265, 25, 481, 305};
// These three lie inside the panel.
inline constexpr QRect kPlayButtonRect{16, 216, 457, 81};
inline constexpr QRect kOpisRect{16, 16, 449, 161};
inline constexpr QRect kFullDescriptionButtonRect{392, 184, 75, 25};
inline constexpr QRect kGridRect{185, 329, 306, 0};
inline constexpr QRect kNewsRect{0, 336, 750, 110};
inline constexpr int kListItemHeight = 16;
inline constexpr int kGridColumnWidths[] = {150, 154};

} // namespace kadrix::mainlayout
