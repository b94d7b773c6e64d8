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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void display();
    void place();

    QTimer* m_timer;
    Coalescer* m_notes;
    QString m_next;
};

} // namespace kadrix
