#include "ui/pl.h"

#include "ui/browser.h"
#include "ui/errorreport.h"

#include <QFont>
#include <QHideEvent>
#include <QVBoxLayout>
#include <QWebEngineSettings>

namespace kadrix {

namespace {

constexpr QPoint kWindowPos{192, 107};
// The browser's size at design; with a usual frame the window's outer size
// comes to 870 x 640.
constexpr QSize kClientSize{862, 613};
constexpr int kFontPixels = 11;

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Player"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(kFontPixels);
    setFont(font);

    m_www = new TWebBrowser_V1(this);
    m_www->setObjectName(QStringLiteral("www"));
    // The film starts as soon as its page opens: the click was on Play in
    // the main window, and the engine would otherwise hold the sound back.
    m_www->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_www);

    resize(kClientSize);
    move(kWindowPos);
}

void TForm2::FormHide()
{
    runGuarded(this, [this] { m_www->Navigate(QStringLiteral("about:blank")); });
}

void TForm2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window hides it too (a spontaneous hide); only a real
    // hide stops the film.
    if (!event->spontaneous())
        FormHide();
}

} // namespace kadrix
