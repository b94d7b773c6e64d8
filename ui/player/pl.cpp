// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/pl.h"

#include "subtitles/subtitlefiles.h"
#include "ui/browser/browserview.h"
#include "ui/browser/freedmemory.h"
#include "ui/designfont.h"
#include "ui/errorreport.h"
#include "ui/player/desktop/mprisservice.h"
#include "ui/player/filmsession.h"
#include "ui/player/miniplayer.h"
#include "ui/player/onscreennote.h"
#include "ui/player/page/mediabridge.h"
#include "ui/player/subtitlesession.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineSettings>

#include <algorithm>

namespace kadrix {

namespace {

constexpr QPoint kWindowPos{192, 107};
// The browser's size at design; with a usual frame the window's outer size
// comes to 870 x 640.
constexpr QSize kClientSize{862, 613};

// The keyboard's media keys the window answers while it has the focus.
constexpr Qt::Key kMediaKeys[] = {Qt::Key_MediaPlay,  Qt::Key_MediaPause, Qt::Key_MediaTogglePlayPause,
                                  Qt::Key_MediaStop,  Qt::Key_VolumeMute, Qt::Key_VolumeUp,
                                  Qt::Key_VolumeDown, Qt::Key_MediaNext,  Qt::Key_MediaPrevious};

// Where a window at geometry goes when the monitor it was on has gone: the
// same size (as far as it fits), moved the least into fallback's free area.
// A window whose middle is on some monitor stays where it is.
QRect ontoAMonitor(const QRect& geometry, const QScreen* fallback)
{
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().contains(geometry.center()))
            return geometry;
    }
    if (!fallback)
        return geometry;
    const QRect area = fallback->availableGeometry();
    QRect moved(geometry.topLeft(), geometry.size().boundedTo(area.size()));
    moved.moveLeft(std::clamp(moved.left(), area.left(), area.right() + 1 - moved.width()));
    moved.moveTop(std::clamp(moved.top(), area.top(), area.bottom() + 1 - moved.height()));
    return moved;
}

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Player"));
    setFont(designFont());

    m_www = new TWebBrowser_V1(this);
    m_www->setObjectName(QStringLiteral("www"));
    // The film starts as soon as its page opens: the click was on Play in
    // the main window, and the engine would otherwise hold the sound back.
    m_www->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_www->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(m_www->page(), &QWebEnginePage::fullScreenRequested, this, &TForm2::fullScreenRequested);
    // A film needs no menu: going back or reloading would only stop it.
    m_www->setContextMenuPolicy(Qt::NoContextMenu);
    // Once a closed film's page has made way for the empty one, what its
    // playback used goes back to the system.
    connect(m_www, &QWebEngineView::loadFinished, this, [this] {
        if (!isVisible() && m_www->url() == QUrl(QStringLiteral("about:blank")))
            giveFreedMemoryBack();
    });
    m_session = new FilmSession(this, m_www);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_www);
    m_note = new OnScreenNote(this);
    connect(m_session->subtitles(), &SubtitleSession::note, m_note, &OnScreenNote::showNote);
    // The note stands over the film, wherever the page puts it, as far as
    // the view shows it: a film off the view, or none, leaves the note
    // where it stands without one.
    connect(m_session->bridge(), &MediaBridge::stateChanged, this, [this](const FilmState& state) {
        const double zoom = m_www->zoomFactor();
        const QRectF box(state.box.topLeft() * zoom, state.box.size() * zoom);
        const QRect view = m_www->geometry();
        const QRect shown = state.video ? box.translated(view.topLeft()).toAlignedRect() & view : QRect();
        m_note->setFilmArea(shown);
    });
    // A file dropped on the page would go to the page (or, but for the
    // guard, replace it): the window takes it first, for the subtitles.
    setAcceptDrops(true);
    m_www->installEventFilter(this);
    for (QWidget* child : m_www->findChildren<QWidget*>())
        child->installEventFilter(this);
    connect(m_session->mpris(), &MprisService::fullScreenRequested, this, &TForm2::fullScreenAsked);
    // The window manager's own menu is the window's only system menu on
    // X11, and a program adds nothing to it: the mini player is the T key's.
    m_mini = new MiniPlayer(this, m_www->focusProxy());
    connect(m_mini, &MiniPlayer::note, m_note, &OnScreenNote::showNote);
    connect(m_session->bridge(), &MediaBridge::miniPlayerRequested, this, &TForm2::toggleMiniPlayer);
    connect(m_session->bridge(), &MediaBridge::fullScreenToggled, this,
            [this] { fullScreenAsked(!m_fullScreen); });
    connect(m_session, &FilmSession::noteRequested, m_note, &OnScreenNote::showNote);
    connect(m_session, &FilmSession::nextFilmRequested, this, &TForm2::nextFilmRequested);
    connect(m_session, &FilmSession::previousFilmRequested, this, &TForm2::previousFilmRequested);

    // A desktop that takes the media keys for itself drives the film through
    // the media controls instead; either way a key acts once.
    for (const Qt::Key key : kMediaKeys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, m_session, [this, key] { m_session->mediaKey(key); });
    }

    // The engine leaves Esc to its host; it only ends full screen, so it is
    // live only then and the page has the key otherwise.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] {
        endPageFullScreen();
        leaveFullScreen();
    });

    resize(kClientSize);
    move(kWindowPos);
}

void TForm2::setFilm(const QString& id, const QString& title)
{
    m_session->setFilm(id, title);
}

void TForm2::setNeighbours(const QString& next, const QString& previous)
{
    m_session->setNeighbours(next, previous);
}

QStringList TForm2::droppedFiles(const QDropEvent* event)
{
    QStringList files;
    if (!event->mimeData()->hasUrls())
        return files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && files.size() < kMaxSubtitleFiles)
            files.append(url.toLocalFile());
    }
    return files;
}

bool TForm2::takeDrop(QEvent* event)
{
    if (event->type() == QEvent::DragLeave) {
        m_draggedFiles.clear();
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList files = droppedFiles(drop);
    // A real drag may carry no list by the time it is dropped, though it
    // did while it moved over the window: the files are the ones seen then.
    if (event->type() == QEvent::Drop) {
        if (files.isEmpty())
            files = m_draggedFiles;
        m_draggedFiles.clear();
    } else {
        m_draggedFiles = files;
    }
    if (files.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        for (const QString& file : files)
            m_session->subtitles()->addFile(file);
    }
    return true;
}

void TForm2::dragLeaveEvent(QDragLeaveEvent* event)
{
    takeDrop(event);
    QWidget::dragLeaveEvent(event);
}

void TForm2::dragEnterEvent(QDragEnterEvent* event)
{
    if (!takeDrop(event))
        QWidget::dragEnterEvent(event);
}

void TForm2::dragMoveEvent(QDragMoveEvent* event)
{
    if (!takeDrop(event))
        QWidget::dragMoveEvent(event);
}

void TForm2::dropEvent(QDropEvent* event)
{
    if (!takeDrop(event))
        QWidget::dropEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The view's render widget comes anew with a new render process.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (takeDrop(event))
            return true;
        break;
    case QEvent::DragLeave:
        takeDrop(event);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::FormHide()
{
    runGuarded(this, [this] { m_www->Navigate(QStringLiteral("about:blank")); });
}

void TForm2::fullScreenRequested(QWebEngineFullScreenRequest request)
{
    // A hidden window is about to unload its page; it does not come back
    // full screen.
    if (request.toggleOn() && !isVisible()) {
        request.reject();
        return;
    }
    m_pageFullScreen = request.toggleOn();
    request.accept();
    if (m_pageFullScreen)
        enterFullScreen();
    else
        leaveFullScreen();
}

void TForm2::fullScreenAsked(bool on)
{
    if (!isVisible())
        return;
    if (!on) {
        endPageFullScreen();
        leaveFullScreen();
        return;
    }
    // The engine refuses the page full screen without the viewer's click or
    // key: the window goes full screen alone, and F still takes the film.
    enterFullScreen();
}

void TForm2::toggleMiniPlayer()
{
    m_mini->setBody(m_www->focusProxy());
    const double aspect = m_session->state().aspect;
    if (m_mini->isOn() || !m_fullScreen) {
        m_mini->toggle(aspect);
        return;
    }
    // From full screen the page leaves it too, and the mini player gives
    // back the window from before full screen: the window manager may
    // still report the full screen's for a while.
    endPageFullScreen();
    m_escape->setEnabled(false);
    m_fullScreen = false;
    m_mini->enter(aspect, {m_normalGeometry, m_maximisedBefore});
}

void TForm2::enterFullScreen()
{
    if (m_fullScreen)
        return;
    m_fullScreen = true;
    m_managerShowedFullScreen = false;
    if (m_mini->isOn()) {
        // Full screen comes back to the window from before the mini
        // player, not to the mini one.
        const MiniPlayer::WindowPlace back = m_mini->end();
        m_maximisedBefore = back.maximised;
        m_normalGeometry = back.geometry;
    } else {
        m_maximisedBefore = isMaximized();
        m_normalGeometry = m_maximisedBefore ? normalGeometry() : geometry();
    }
    m_escape->setEnabled(true);
    showFullScreen();
}

void TForm2::endPageFullScreen()
{
    if (!m_pageFullScreen)
        return;
    m_pageFullScreen = false;
    m_www->triggerPageAction(QWebEnginePage::ExitFullScreen);
}

void TForm2::leaveFullScreen()
{
    m_escape->setEnabled(false);
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    // setWindowState, not showNormal: the latter would show a hidden window.
    const Qt::WindowStates rest = windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized);
    setWindowState(m_maximisedBefore ? rest | Qt::WindowMaximized : rest);
    if (!m_maximisedBefore && m_normalGeometry.isValid())
        setGeometry(ontoAMonitor(m_normalGeometry, screen()));
}

void TForm2::showEvent(QShowEvent* event)
{
    // The window's last place may be on a monitor unplugged since; the
    // frame counts, since the window manager places that.
    if (!event->spontaneous() && !isFullScreen() && !isMaximized()) {
        const QRect frame = frameGeometry();
        const QRect there = ontoAMonitor(frame, screen() ? screen() : QGuiApplication::primaryScreen());
        if (there != frame) {
            const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                                   frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
            setGeometry(there - margins);
        }
    }
    QWidget::showEvent(event);
    // Keys go to the page at once (its player answers them), not to a
    // window that holds no control of its own.
    m_www->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window hides it too (a spontaneous hide); only a real
    // hide stops the film.
    if (event->spontaneous())
        return;
    endPageFullScreen();
    leaveFullScreen();
    m_mini->leave();
    m_session->windowHidden();
    FormHide();
}

void TForm2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt tells no state change when the manager only confirms the one asked
    // for: the window taking its screen's whole size is the sign that it has
    // (the move to the screen's corner may come after).
    if (m_fullScreen && isFullScreen() && screen() && size() == screen()->size())
        m_managerShowedFullScreen = true;
}

void TForm2::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_fullScreen || !event->spontaneous())
        return;
    // On the way into full screen a window manager may report passing states
    // (from maximised: neither maximised nor full screen yet); only once it
    // has shown the window full screen does leaving it mean the manager ended
    // it on its own, and the page then follows.
    if (isFullScreen()) {
        m_managerShowedFullScreen = true;
    } else if (m_managerShowedFullScreen) {
        endPageFullScreen();
        leaveFullScreen();
    }
}

} // namespace kadrix
