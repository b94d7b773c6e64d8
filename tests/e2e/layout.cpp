// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, as shell assignments, where the end-to-end tests click in the main
// window's client area: the centres of its controls, from the values the
// window itself is laid out by. tests/e2e/lib.sh reads them.
#include "ui/mainlayout.h"

#include <cstdio>

int main()
{
    using namespace kadrix::mainlayout;
    const QPoint panel = kPanelRect.topLeft();
    const QPoint play = panel + kPlayButtonRect.center();
    const QPoint fullDescription = panel + kFullDescriptionButtonRect.center();
    const QPoint memo = panel + kOpisRect.center();
    std::printf("LAYOUT_CLIENT_HEIGHT=%d\n", kClientSize.height());
    std::printf("LAYOUT_LIST_X=%d\n", kListRect.center().x());
    std::printf("LAYOUT_FIRST_ROW_Y=%d\n", kListRect.top() + kListItemHeight / 2);
    std::printf("LAYOUT_ROW_HEIGHT=%d\n", kListItemHeight);
    std::printf("LAYOUT_PLAY_X=%d\nLAYOUT_PLAY_Y=%d\n", play.x(), play.y());
    std::printf("LAYOUT_FULL_DESCRIPTION_X=%d\nLAYOUT_FULL_DESCRIPTION_Y=%d\n", fullDescription.x(),
                fullDescription.y());
    std::printf("LAYOUT_MEMO_X=%d\nLAYOUT_MEMO_Y=%d\n", memo.x(), memo.y());
    return 0;
}
