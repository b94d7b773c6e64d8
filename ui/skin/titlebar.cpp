// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin/titlebar.h"

#include "ui/caption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace kadrix {

namespace {

// A caption may be longer than the bar: it is cut with an ellipsis instead
// of pushing the buttons off the window.
class CaptionLabel : public QLabel {
public:
    using QLabel::QLabel;
    // With a minimum width of zero the layout may squeeze the caption below its text width; the
    // height still comes from QLabel, so the line is not clipped vertically.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Takes over QLabel's drawing, which would clip a long text without an ellipsis. The text is
    // elided at each paint, so it follows the current width and text() keeps the full caption.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The skin's icon, scaled when painted rather than once beforehand, so a
// large image in the skin stays sharp on a screen with more pixels per point.
class SkinIcon : public QWidget {
public:
    SkinIcon(const QImage& icon, QWidget* parent) : QWidget(parent), m_icon(icon)
    {
        setObjectName(QStringLiteral("skinIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is fitted whole and keeps its proportions: a 32x16 icon in a 16x16 widget is
        // drawn 16x8, with 4 rows free above and below.
        const QSize size = m_icon.size().scaled(this->size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(rect().center());
        painter.drawImage(target, m_icon);
    }

private:
    QImage m_icon;
};

// Starts from the font passed in and overrides only what the section sets, so a section with no
// font entries gives that font back unchanged.
QFont sectionFont(const SkinSection& s, QFont font)
{
    if (!s.fontFamily.isEmpty())
        font.setFamily(s.fontFamily);
    if (s.fontSize) {
        if (s.fontSize->unit == SkinFontSize::Unit::Pixels)
            font.setPixelSize(s.fontSize->value);
        else
            font.setPointSize(s.fontSize->value);
    }
    if (s.fontWeight)
        font.setWeight(static_cast<QFont::Weight>(*s.fontWeight));
    return font;
}

void setTextColour(QWidget* w, const QColor& c)
{
    // An invalid colour means none was chosen; the widget then keeps the palette it inherits.
    if (!c.isValid())
        return;
    // The palette is copied, changed and set back. WindowText is the role CaptionLabel::paintEvent
    // reads, so the two must stay in step.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

} // namespace

QColor toQColor(const std::optional<SkinColor>& c, const QColor& fallback)
{
    // With the default fallback a missing colour comes out invalid, which the painting code here
    // tests with isValid() to leave that part undrawn.
    return c ? QColor(c->r, c->g, c->b) : fallback;
}

// The parent must not be null: its palette supplies the background when the skin names none. That
// colour is taken once, so a later palette change does not reach the frame.
SkinFrame::SkinFrame(const SkinSection& form, QWidget* parent)
    : QWidget(parent), m_background(toQColor(form.background, parent->palette().color(QPalette::Window))),
      m_outline(toQColor(form.borderColor))
{
    setObjectName(QStringLiteral("skinFrame"));
}

void SkinFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (m_outline.isValid()) {
        painter.setPen(m_outline);
        // A one-pixel outline covers one column and row more than its rectangle's size. For a
        // 100x50 frame the rectangle is cut to 99x49, so the right and bottom edges land on column
        // 99 and row 49, inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Each missing colour falls back to a calmer state's colour, so the members must stay declared in
// this order: later ones read earlier ones. A skin that sets only the title colour gets that glyph
// colour in all states and no hover or pressed background.
SkinTitleButton::SkinTitleButton(Glyph glyph, const SkinSection& t, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_color(toQColor(t.buttonColor, toQColor(t.color, Qt::white))),
      m_hoverColor(toQColor(t.hoverColor, m_color)),
      m_hoverBackground(glyph == Glyph::Close ? toQColor(t.closeHoverBackground, toQColor(t.hoverBackground))
                                              : toQColor(t.hoverBackground)),
      m_pressedBackground(toQColor(t.pressedBackground, m_hoverBackground)),
      m_pressedColor(toQColor(t.pressedColor, m_hoverColor))
{
    // Clicking a title button must not take the keyboard focus from the control that has it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setObjectName(glyph == Glyph::Close ? QStringLiteral("skinCloseButton")
                                        : QStringLiteral("skinMinimizeButton"));
    const QString name = glyph == Glyph::Close ? QStringLiteral("Zamknij") : QStringLiteral("Minimalizuj");
    setToolTip(name);
    // The button draws a glyph and has no text: a screen reader needs a name.
    setAccessibleName(name);
}

void SkinTitleButton::enterEvent(QEnterEvent* event)
{
    // paintEvent reads this flag; update() is needed because the flag alone causes no repaint.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinTitleButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinTitleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor glyph = m_color;
    // Pressed is tested before hovered, as the mouse is normally over the button in both cases. An
    // invalid background is skipped and leaves the title bar showing through.
    if (isDown()) {
        if (m_pressedBackground.isValid())
            painter.fillRect(rect(), m_pressedBackground);
        glyph = m_pressedColor;
    } else if (m_hovered) {
        if (m_hoverBackground.isValid())
            painter.fillRect(rect(), m_hoverBackground);
        glyph = m_hoverColor;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(glyph, 1.2));
    // The glyph takes a third of the height, at least 6, with the lowest bit cleared to make it
    // even: height 34 gives 11, then 10.
    const int s = qMax(6, height() / 3) & ~1;
    const QRectF box(QPointF((width() - s) / 2.0, (height() - s) / 2.0), QSizeF(s, s));
    if (m_glyph == Glyph::Close) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    } else {
        // The half pixel puts the line in the middle of a pixel row, so antialiasing does not
        // spread it evenly over two. At height 30 the box centre is 15 and the line runs at 15.5.
        painter.drawLine(QPointF(box.left(), box.center().y() + 0.5),
                         QPointF(box.right(), box.center().y() + 0.5));
    }
}

TsTitleBar::TsTitleBar(QWidget* window, const SkinSection& t, const TitleBarTexts& texts, const QImage& icon,
                       const QImage& background)
    : QWidget(window), m_window(window), m_background(toQColor(t.background, QColor(0x30, 0x30, 0x30))),
      m_borderColor(toQColor(t.borderColor)), m_backgroundImage(background)
{
    setObjectName(QStringLiteral("skinTitleBar"));
    const int height = t.height.value_or(kDefaultTitleBarHeight);
    setFixedHeight(height);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(6);

    if (!icon.isNull()) {
        auto* iconWidget = new SkinIcon(icon, this);
        // Leaves at least 3 pixels above and below in a low bar: height 20 gives 14, height 30 the
        // full 16.
        const int side = qMin(16, height - 6);
        iconWidget->setFixedSize(side, side);
        row->addWidget(iconWidget);
    }

    const QColor text = toQColor(t.color, Qt::white);
    auto* caption = new CaptionLabel(shownWindowTitle(window->windowTitle()), this);
    caption->setObjectName(QStringLiteral("skinCaption"));
    // A film's name in the caption is shown as it stands, markup and all.
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(sectionFont(t, window->font()));
    setTextColour(caption, text);
    row->addWidget(caption, 0);

    auto* added = new QLabel(texts.addedText, this);
    added->setObjectName(QStringLiteral("skinAddedTitle"));
    added->setTextFormat(Qt::PlainText);
    added->setFont(texts.addedFont);
    // The caller's colour wins, then the skin's colour for the added text, then the caption's own.
    setTextColour(added, texts.addedColor.isValid() ? texts.addedColor : toQColor(t.addedTextColor, text));
    added->setVisible(!texts.addedText.isEmpty());
    row->addWidget(added, 0);
    // The stretch takes the spare width, which keeps the added text beside the caption and the
    // buttons at the right edge.
    row->addStretch(1);

    // Integer arithmetic: height 30 gives 45, height 25 gives 37.
    const int buttonWidth = height * 3 / 2;
    auto* minimize = new SkinTitleButton(SkinTitleButton::Glyph::Minimize, t, this);
    auto* close = new SkinTitleButton(SkinTitleButton::Glyph::Close, t, this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    for (auto* b : {minimize, close}) {
        b->setFixedSize(buttonWidth, height);
        buttons->addWidget(b);
    }
    row->addLayout(buttons);
    connect(minimize, &QAbstractButton::clicked, window, &QWidget::showMinimized);
    connect(close, &QAbstractButton::clicked, window, &QWidget::close);
    // The caption is the connection's context object, so the connection ends with it if the window
    // outlives this bar.
    connect(window, &QWidget::windowTitleChanged, caption,
            [caption](const QString& title) { caption->setText(shownWindowTitle(title)); });
}

void TsTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Painted from back to front: the colour shows through transparent parts of the image, and the
    // border line stays above the tiles.
    painter.fillRect(rect(), m_background);
    if (!m_backgroundImage.isNull())
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(m_backgroundImage));
    if (m_borderColor.isValid()) {
        painter.setPen(m_borderColor);
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
}

void TsTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The window manager moves the window best (it knows the screen edges);
    // without one, the bar follows the mouse itself.
    if (QWindow* handle = m_window->windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
    // The offset is measured from the frame's corner because move() places that corner. Pressed at
    // (520,310) with the window at (500,300), it is (20,10); a move to (600,400) then puts the
    // window at (580,390).
    m_dragOffset = event->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
}

void TsTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    // The held button is checked as well as the flag, so the window does not trail the mouse if a
    // release never arrived.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        m_window->move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TsTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace kadrix
