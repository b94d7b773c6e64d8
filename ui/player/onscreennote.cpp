// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/onscreennote.h"

#include "ui/player/state/coalescer.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace kadrix {

namespace {

// The text's height as a share of the window's, within bounds a small
// window and a large screen can both read.
constexpr double kTextShare = 0.045;
constexpr int kSmallestText = 13;
constexpr int kLargestText = 64;

} // namespace

OnScreenNote::OnScreenNote(QWidget* parent)
    : QLabel(parent), m_timer(new QTimer(this)),
      m_notes(new Coalescer(
          std::chrono::milliseconds(kGapMs), [this] { display(); }, this))
{
    setObjectName(QStringLiteral("onScreenNote"));
    setAccessibleDescription(QStringLiteral("Komunikat odtwarzacza"));
    // Clicks and the keyboard belong to the film beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignCenter);
    // Notes carry names from outside (a page's track label, a file's name):
    // shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kShownMs);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    parent->installEventFilter(this);
    hide();
}

void OnScreenNote::showNote(const QString& text)
{
    m_next = text;
    m_notes->changed();
}

void OnScreenNote::display()
{
    setText(m_next);
    // A screen reader says an alert's name as it appears: hidden first, the
    // note appears anew even when it replaces one, or repeats its words.
    hide();
    setAccessibleName(m_next);
    place();
    raise();
    show();
    m_timer->start();
}

bool OnScreenNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void OnScreenNote::place()
{
    const QSize area = parentWidget()->size();
    const int textPx = std::clamp(int(area.height() * kTextShare), kSmallestText, kLargestText);
    const int pad = textPx / 2;
    setStyleSheet(QStringLiteral("QLabel { font: bold %1px; color: white; background: rgba(0, 0, 0, 170); "
                                 "border-radius: %2px; padding: %2px %3px; }")
                      .arg(textPx)
                      .arg(pad / 2)
                      .arg(pad));
    adjustSize();
    const QSize s = size().boundedTo(area);
    // High in the middle, where the eye is and no host's controls usually are.
    setGeometry(QRect(QPoint((area.width() - s.width()) / 2, area.height() / 12), s));
}

} // namespace kadrix
