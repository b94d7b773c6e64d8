// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin/framestyle.h"

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QStyleOption>

namespace kadrix {

QColor WholeFrameStyle::frameColour(const QStyleOption* option, const QWidget* widget) const
{
    constexpr int side = 8;
    QImage sample(side, side, QImage::Format_ARGB32_Premultiplied);
    sample.fill(Qt::transparent);
    {
        QStyleOption copy = *option;
        copy.rect = QRect(0, 0, side, side);
        QPainter p(&sample);
        QProxyStyle::drawPrimitive(PE_Frame, &copy, &p, widget);
    }
    return sample.pixelColor(0, side / 2);
}

void WholeFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    // Device pixels per pixel as this painter draws, which is the target's
    // ratio also when a widget is rendered into an image.
    const QTransform toDevice = painter->deviceTransform();
    const qreal ratio = toDevice.type() <= QTransform::TxScale ? toDevice.m11() : 1.0;
    const auto* frame = qobject_cast<const QFrame*>(widget);
    if (element != PE_Frame || qFuzzyCompare(ratio, 1.0) || !frame || frame->frameWidth() != 1) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor colour = frameColour(option, widget);
    if (colour.alpha() == 0) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The band reaches a device pixel under the contents, which paint over
    // it, so no device pixel between the edge and the contents is left out.
    const QRectF outer(option->rect);
    const qreal band = 1.0 + 1.0 / ratio;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRect(QRectF(outer.left(), outer.top(), outer.width(), band));
    painter->drawRect(QRectF(outer.left(), outer.bottom() - band, outer.width(), band));
    painter->drawRect(QRectF(outer.left(), outer.top(), band, outer.height()));
    painter->drawRect(QRectF(outer.right() - band, outer.top(), band, outer.height()));
    painter->restore();
}

} // namespace kadrix
