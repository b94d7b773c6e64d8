// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The parts a skin draws around a window's client area: the frame behind it
// and the title bar above it, which take over from the system's decoration.

#include "skin/skinoptions.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace kadrix {

QColor toQColor(const std::optional<SkinColor>& c, const QColor& fallback = QColor());

// Fills the whole window behind the client area; its edge is the frame.
class SkinFrame : public QWidget {
    Q_OBJECT
public:
    SkinFrame(const SkinSection& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QColor m_outline;
};

// A minimise or close button of the skinned title bar.
class SkinTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Minimize, Close };
    SkinTitleButton(Glyph glyph, const SkinSection& titleBar, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph m_glyph;
    QColor m_color;
    QColor m_hoverColor;
    QColor m_hoverBackground;
    QColor m_pressedBackground;
    QColor m_pressedColor;
    bool m_hovered = false;
};

struct TitleBarTexts {
    QString addedText;
    QFont addedFont;
    QColor addedColor; // invalid: the skin's colour
};

// The skinned title bar of `window`: icon, caption (kept equal to the
// window's title), the added title text, minimise and close. Dragging it
// moves the window.
class TsTitleBar : public QWidget {
    Q_OBJECT
public:
    TsTitleBar(QWidget* window, const SkinSection& titleBar, const TitleBarTexts& texts, const QImage& icon,
               const QImage& background);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_window;
    QColor m_background;
    QColor m_borderColor;
    QImage m_backgroundImage;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace kadrix
