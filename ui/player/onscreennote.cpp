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
          std::chrono::milliseconds(kGapMs), [this] { display(); }, this)),
      m_moves(new Coalescer(
          std::chrono::milliseconds(kMoveGapMs),
          [this] {
              if (isVisible())
                  place();
          },
          this))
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

void OnScreenNote::setFilmArea(const QRect& area)
{
    if (area == m_filmArea)
        return;
    m_filmArea = area;
    m_moves->changed();
}

void OnScreenNote::place()
{
    const QRect window = parentWidget()->rect();
    // Over the film where the page shows it small, or to one side.
    const QRect film = m_filmArea.intersected(window);
    const QRect over = film.isEmpty() ? window : film;
    const int textPx = std::clamp(int(window.height() * kTextShare), kSmallestText, kLargestText);
    const int pad = textPx / 2;
    setStyleSheet(QStringLiteral("QLabel { font: bold %1px; color: white; background: rgba(0, 0, 0, 170); "
                                 "border-radius: %2px; padding: %2px %3px; }")
                      .arg(textPx)
                      .arg(pad / 2)
                      .arg(pad));
    adjustSize();
    const QSize s = size().boundedTo(window.size());
    // High in the middle of the film, where the eye is and no host's
    // controls usually are, and whole within the window.
    const QPoint at(std::clamp(over.center().x() - s.width() / 2, 0, window.width() - s.width()),
                    std::clamp(over.top() + over.height() / 12, 0, window.height() - s.height()));
    setGeometry(QRect(at, s));
}

} // namespace kadrix
