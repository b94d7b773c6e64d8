#include "controls.h"

#include <QKeyEvent>
#include <QPainter>

namespace kadrix {

TsListBox::TsListBox(QWidget* parent) : QListWidget(parent) {}

void TsListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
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

TsButton::TsButton(QWidget* parent) : QPushButton(parent) {}

TsLabelFX::TsLabelFX(QWidget* parent) : QLabel(parent) {}

} // namespace kadrix
