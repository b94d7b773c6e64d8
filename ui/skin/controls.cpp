#include "ui/skin/controls.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kadrix {

TsListBox::TsListBox(QWidget* parent) : QListWidget(parent)
{
}

void TsListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TsListBox::mousePressEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

TsPanel::TsPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
}

void TsPanel::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void TsPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_caption.trimmed().isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}

TsButton::TsButton(QWidget* parent) : QPushButton(parent)
{
}

TsLabelFX::TsLabelFX(QWidget* parent) : QLabel(parent)
{
}

void TsLabelFX::setSkinShadow(const QColor& colour, int blurRadius, int distance)
{
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(colour);
    effect->setBlurRadius(blurRadius);
    // The shadow falls down and to the right of the text, whatever way the
    // text itself runs.
    effect->setOffset(distance, distance);
    setGraphicsEffect(effect);
}

void TsLabelFX::clearSkinShadow()
{
    setGraphicsEffect(nullptr);
}

} // namespace kadrix
