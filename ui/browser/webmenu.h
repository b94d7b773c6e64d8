// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWebEngineView;

namespace kadrix {

// Gives a web view a right-click menu of what works in Kadrix, in Polish:
// back, forward, reload and copy. The engine's own menu also offers saving
// and the page's source, which Kadrix does not do.
void useKadrixWebMenu(QWebEngineView* view);

} // namespace kadrix
