// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QProxyStyle>

namespace kadrix {

// The application's style, but a control's one-pixel frame is whole on a
// screen with more than one device pixel per pixel: the base style draws it
// one device pixel wide, and at 1.5x or 2x the window shows through between
// the frame and the control's contents.
class WholeFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    // The colour the base style gives the frame, read off a small sample.
    QColor frameColour(const QStyleOption* option, const QWidget* widget) const;
};

} // namespace kadrix
