// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/page/mediabridge.h"

#include "ui/player/state/coalescer.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cmath>
#include <utility>

namespace kadrix {

namespace {

// Often enough for a desktop's volume slider to follow the hand.
constexpr std::chrono::milliseconds kSettingsGap{100};

// The scripts are compiled in, into Qt's web channel library and into
// ours: only a broken build lacks them, and nobody using Kadrix could
// do anything about it, so it stops here, in every build, naming the file.
QString resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Kadrix is built without its resource %s: %s", qUtf8Printable(path),
               qUtf8Printable(file.errorString()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The one object the bridge's script sees: nothing of Kadrix beyond it.
class BridgeEndpoint : public QObject {
    Q_OBJECT
public:
    explicit BridgeEndpoint(MediaBridge* bridge) : QObject(bridge), m_bridge(bridge)
    {
        connect(bridge, &MediaBridge::command, this, &BridgeEndpoint::command);
    }

    Q_INVOKABLE QVariantMap filmStart()
    {
        const FilmStart start = m_bridge->start();
        QVariantMap map{{QStringLiteral("place"), start.place},
                        {QStringLiteral("volume"), start.volume},
                        {QStringLiteral("muted"), start.muted},
                        {QStringLiteral("rate"), start.rate}};
        // The limits too, so that the page's scripts keep to Kadrix's own.
        map.insert(QStringLiteral("rateMin"), kRateMin);
        map.insert(QStringLiteral("rateMax"), kRateMax);
        map.insert(QStringLiteral("volumeStep"), kVolumeStep);
        return map;
    }
    Q_INVOKABLE void report(const QVariantMap& state)
    {
        emit m_bridge->stateChanged(FilmState::fromScript(state));
    }
    Q_INVOKABLE void seeked(double position, int seeksActedOn)
    {
        emit m_bridge->seeked(FilmState::checkedSeconds(position), seeksActedOn >= m_bridge->m_seeksAsked);
    }
    Q_INVOKABLE void keyActed(const QString& action, double value)
    {
        if (action == QLatin1String("miniPlayer"))
            emit m_bridge->miniPlayerRequested();
        else if (action == QLatin1String("fullScreen"))
            emit m_bridge->fullScreenToggled();
        else if (std::isfinite(value))
            emit m_bridge->keyActed(action, value);
    }

signals:
    void command(const QString& action, double value);

private:
    MediaBridge* m_bridge;
};

MediaBridge::MediaBridge(QWebEnginePage* page)
    : QObject(page), m_page(page), m_settings(new Coalescer(
                                       kSettingsGap, [this] { sendWaiting(); }, this))
{
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("bridge"), new BridgeEndpoint(this));
    // The channel's transport exists in the isolated world alone, never in
    // the page's own.
    page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    m_scripts = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    addPageScript(QStringLiteral("film.js"));
    addPageScript(QStringLiteral("frames.js"));
    addPageScript(QStringLiteral("bridge.js"));
}

// One script of them all, not one each: the engine does not promise the
// order of scripts that start at the same point, and each needs the ones
// before it.
void MediaBridge::addPageScript(const QString& name)
{
    m_scripts += QLatin1Char('\n') + resourceText(QStringLiteral(":/kadrix/page/") + name);
    const QString scriptName = QStringLiteral("kadrix-media-bridge");
    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(scriptName))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(scriptName);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // In every frame: in one of another origin, beyond the top frame's
    // reach, the scripts there relay to the top frame's (frames.js).
    script.setRunsOnSubFrames(true);
    script.setSourceCode(m_scripts);
    scripts.insert(script);
}

void MediaBridge::setVolume(double volume)
{
    m_volume = volume;
    m_settings->changed();
}

void MediaBridge::setRate(double rate)
{
    m_rate = rate;
    m_settings->changed();
}

void MediaBridge::send(const QString& action, double value)
{
    m_settings->flush();
    emit command(action, value);
}

void MediaBridge::sendWaiting()
{
    // Each sets a value of its own: their order among themselves is no matter.
    if (const auto volume = std::exchange(m_volume, std::nullopt))
        emit command(QStringLiteral("volume"), *volume);
    if (const auto rate = std::exchange(m_rate, std::nullopt))
        emit command(QStringLiteral("rate"), *rate);
}

void MediaBridge::addChannelObject(const QString& name, QObject* object)
{
    m_channel->registerObject(name, object);
}

FilmStart MediaBridge::start()
{
    // A new document, which has acted on none yet.
    m_seeksAsked = 0;
    return m_startProvider ? m_startProvider() : FilmStart{};
}

} // namespace kadrix

#include "mediabridge.moc"
