// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/newsstrip.h"

#include "ui/browser/browserpage.h"
#include "ui/browser/browserview.h"
#include "ui/skin/skinmanager.h"
#include "ui/skin/titlebar.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWidget>

namespace kadrix {

namespace {

// Only our own words and two colour names go into it, nothing from outside.
QString quietPage(const QColor& background, const QColor& text)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>"
                          "html,body{margin:0;height:100%;overflow:hidden;background:%1;color:%2;"
                          "font:11px sans-serif}p{margin:0;padding:8px}</style></head>"
                          "<body><p>%3</p></body></html>")
        .arg(background.name(), text.name(), NewsStripLook::quietPageText().toHtmlEscaped());
}

} // namespace

NewsStripLook::NewsStripLook(TWebBrowser_V1* strip) : QObject(strip), m_strip(strip)
{
    // The engine's error page is white and speaks of its own internals.
    m_strip->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_strip->page(), &QWebEnginePage::loadingChanged, this, &NewsStripLook::loadingChanged);
}

QString NewsStripLook::quietPageText()
{
    return QStringLiteral("Wiadomosci sa chwilowo niedostepne.");
}

void NewsStripLook::followWindow(const QWidget* window, const LoadedSkin* skin)
{
    const QPalette& palette = window->palette();
    m_background = palette.color(QPalette::Window);
    m_text = palette.color(QPalette::WindowText);
    if (skin) {
        const SkinOptions& o = skin->options;
        m_background = toQColor(o.form.background, m_background);
        m_text = toQColor(o.form.color, toQColor(o.label.color, m_text));
    }
    // What the engine paints until the page paints anything of its own.
    m_strip->page()->setBackgroundColor(m_background);
    if (m_quiet)
        showQuietPage();
}

void NewsStripLook::loadingChanged(const QWebEngineLoadingInfo& info)
{
    const bool ours = info.url().scheme() == QLatin1String("data");
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_quiet = ours;
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || ours)
        return;
    // A load stopped for another one is not the news failing.
    constexpr int kAborted = -3;
    if (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == kAborted)
        return;
    showQuietPage();
}

void NewsStripLook::showQuietPage()
{
    static_cast<BrowserPage*>(m_strip->page())->showOwnPage(quietPage(m_background, m_text));
    m_quiet = true;
}

} // namespace kadrix
