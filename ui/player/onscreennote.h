// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

class QTimer;

namespace kadrix {

class Coalescer;

// A short line drawn by Kadrix over the film ("Głośność: 40%"), never in the
// page: the host's page cannot hide it, restyle it or read it. One per
// window, reused: a new note replaces the one shown. It stays about two
// seconds, scales with the window (so it reads as well in full screen) and
// is announced to screen readers.
class OnScreenNote : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShownMs = 2000;

    // Drawn over parent (the player window), above the view.
    explicit OnScreenNote(QWidget* parent);

    // Notes that come faster than this wait, and the last of them shows.
    static constexpr int kGapMs = 200;

    // Shows text in place of any note shown, for kShownMs from then: now,
    // or at the end of the gap when a note came just before.
    void showNote(const QString& text);
    // The page may move its film on every frame: the note follows it a
    // few times a second at most, to where it stands last.
    static constexpr int kMoveGapMs = 250;

    // Where the film stands in the window, for the note to stand over it;
    // an empty one: the whole window.
    void setFilmArea(const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void display();
    void place();

    QTimer* m_timer;
    Coalescer* m_notes;
    QString m_next;
    QRect m_filmArea;
    Coalescer* m_moves;
};

} // namespace kadrix
