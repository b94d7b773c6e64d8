// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QShortcut;
class QWebEngineFullScreenRequest;

namespace kadrix {

class FilmSession;
class MiniPlayer;
class OnScreenNote;
class TWebBrowser_V1;

// The player window: one browser filling the window. Hiding it unloads the
// page, so nothing plays while it is hidden. Its page may go full screen;
// the window then fills its screen until the page, Esc or a hide ends it.
// What it adds to the film the page plays (media controls, the screen kept
// awake, resume, the volume, subtitles) is in FilmSession; a subtitle file
// dropped onto the window shows at once.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    TWebBrowser_V1* www() const { return m_www; }
    FilmSession* filmSession() const { return m_session; }
    // The one note Kadrix shows over the film (the keys' effects, the speed).
    OnScreenNote* note() const { return m_note; }
    MiniPlayer* miniPlayer() const { return m_mini; }

    // The film the next page plays: its id in the catalogue and its name as
    // the main window shows it.
    void setFilm(const QString& id, const QString& title);
    // The names of the films beside it in the main window's list, for the
    // media controls and the notes; empty where there is none.
    void setNeighbours(const QString& next, const QString& previous);

    void FormHide();

signals:
    // The viewer asks for the next film of the list, or the one before; the
    // main window, which holds the list, plays it.
    void nextFilmRequested();
    void previousFilmRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Drops on the view, which would hand a file to the page.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fullScreenRequested(QWebEngineFullScreenRequest request);
    // The desktop's media controls ask for full screen, or to leave it.
    void fullScreenAsked(bool on);
    void enterFullScreen();
    // The T key: in full screen, that ends first.
    void toggleMiniPlayer();
    // Tells the page that full screen is over, if it still thinks otherwise.
    void endPageFullScreen();
    // Gives the window back its state, place and size from before full
    // screen, without showing it if it is hidden.
    void leaveFullScreen();
    // The local files a drag carries, for the film's subtitles.
    static QStringList droppedFiles(const QDropEvent* event);
    // Takes a drag's event (enter, move, leave or drop) when it carries
    // files, or carried them while over the window.
    bool takeDrop(QEvent* event);

    TWebBrowser_V1* m_www = nullptr;
    FilmSession* m_session = nullptr;
    OnScreenNote* m_note = nullptr;
    MiniPlayer* m_mini = nullptr;
    QShortcut* m_escape = nullptr;
    QRect m_normalGeometry;
    bool m_maximisedBefore = false;
    bool m_pageFullScreen = false;
    // Kadrix asked for full screen; what the window manager reports on the
    // way there may lag behind.
    bool m_fullScreen = false;
    // The window manager has shown the window full screen since it was asked.
    bool m_managerShowedFullScreen = false;
    // The files of the drag over the window now, for its drop.
    QStringList m_draggedFiles;
};

} // namespace kadrix
