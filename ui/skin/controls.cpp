// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin/controls.h"

#include "ui/caption.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionButton>

namespace kadrix {

namespace {

// The list shows the catalogue; nobody edits its rows.
class ReadOnlyRows : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QStringListModel::flags(index) & ~Qt::ItemIsEditable & ~Qt::ItemIsDragEnabled &
               ~Qt::ItemIsDropEnabled;
    }
};

} // namespace

TsListBox::TsListBox(QWidget* parent) : QListView(parent), m_rows(new ReadOnlyRows(this))
{
    setModel(m_rows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TsListBox::addItems(const QStringList& texts)
{
    if (texts.isEmpty())
        return;
    if (m_rows->rowCount() == 0) {
        m_rows->setStringList(texts);
        return;
    }
    const int at = m_rows->rowCount();
    m_rows->insertRows(at, int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        m_rows->setData(m_rows->index(at + i), texts.at(i));
}

int TsListBox::count() const
{
    return model()->rowCount();
}

QString TsListBox::itemText(int row) const
{
    return model()->index(row, modelColumn()).data().toString();
}

int TsListBox::currentRow() const
{
    return currentIndex().row();
}

void TsListBox::setCurrentRow(int row)
{
    setCurrentIndex(model()->index(row, modelColumn()));
}

bool TsListBox::isRowSelected(int row) const
{
    return row >= 0 && selectionModel()->isRowSelected(row, QModelIndex());
}

QRect TsListBox::rowRect(int row) const
{
    return visualRect(model()->index(row, modelColumn()));
}

void TsListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
        event->accept();
        return;
    }
    // With nothing selected the first arrow selects the first row; the view
    // would move on from its current row, which is the first one already.
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    if (arrow && !(event->modifiers() & ~Qt::KeypadModifier) && count() > 0 &&
        !selectionModel()->hasSelection()) {
        setCurrentRow(0);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TsListBox::mousePressEvent(QMouseEvent* event)
{
    // The first press may have scrolled a partly hidden row into view, so
    // that the second press of a double-click lands on the row below it.
    if (event->flags().testFlag(Qt::MouseEventCreatedDoubleClick) && m_pressedRow >= 0) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedRow = index.isValid() ? index.row() : -1;
    if (!index.isValid()) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void TsListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's view would take a double-click on another row than the press's
    // for a press on that row.
    if (m_pressedRow >= 0 && indexAt(event->position().toPoint()).row() != m_pressedRow) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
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

void TsButton::setCaption(const QString& caption)
{
    m_caption = caption;
    m_hasCaption = true;
    setToolTip(plainToolTip(caption));
    setAccessibleName(caption);
    showCaption();
}

void TsButton::showCaption()
{
    if (!m_hasCaption)
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const int width = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    QStringList lines = m_caption.split(u'\n');
    for (QString& line : lines) {
        line = fontMetrics().elidedText(line, Qt::ElideRight, width);
        // A Qt button reads "&" as the mark of a shortcut letter.
        line.replace(u'&', QStringLiteral("&&"));
    }
    const QString shown = lines.join(u'\n');
    if (shown != text())
        setText(shown);
}

void TsButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    showCaption();
}

void TsButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // The skin's style sheet brings its own font and padding.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showCaption();
}

void TsButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TsLabelFX::TsLabelFX(QWidget* parent) : QLabel(parent)
{
    // Its texts may come from outside; markup in them is shown, not obeyed.
    setTextFormat(Qt::PlainText);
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
