// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/skin/skinmanager.h"

#include "skin/skinsource.h"
#include "skin/skinstyle.h"
#include "ui/skin/controls.h"
#include "ui/skin/titlebar.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>

namespace kadrix {

namespace {

// Qt prints the category before the message: "kadrix: skin ... not loaded".
Q_LOGGING_CATEGORY(lcSkin, "kadrix")

void reportDamagedSkin(const QString& skinName, const QString& why)
{
    // One line, whatever the archive library or the parser said.
    QString line = QStringLiteral("skin %1 not loaded: %2").arg(skinName, why);
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    qCWarning(lcSkin, "%s", qUtf8Printable(line));
}

// Reads an image of the format its name's suffix says, and only when that
// fails, of whatever format its bytes turn out to be. Qt finds that out by
// loading every image plugin it has, which costs start-up a few plugins for
// an icon that is a PNG, as its name says.
QImage decodeImage(const QByteArray& bytes, const QString& name)
{
    const QByteArray suffix = QFileInfo(name).suffix().toLatin1();
    if (!suffix.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader byName(&buffer, suffix);
        byName.setAutoDetectImageFormat(false);
        if (QImage image = byName.read(); !image.isNull())
            return image;
    }
    return QImage::fromData(bytes);
}

// A skin names its images by choice: no name gives a null image.
Result<QImage> readImage(const SkinSource& source, const QString& name)
{
    if (name.isEmpty())
        return QImage();
    return source.readFile(name).and_then([&](const QByteArray& bytes) -> Result<QImage> {
        QImage image = decodeImage(bytes, name);
        if (image.isNull())
            return failure(QStringLiteral("%1 in %2 is not an image").arg(name, source.location()));
        return image;
    });
}

// The class selector of a control's own class, so its sheet does not reach
// the plain controls inside it.
QString selectorFor(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className())
        .replace(QStringLiteral("::"), QStringLiteral("--"));
}

} // namespace

Result<std::shared_ptr<const LoadedSkin>> loadSkin(const SkinSource& source)
{
    const Result<QByteArray> bytes = source.readFile(QStringLiteral("Options.dat"));
    if (!bytes)
        return failure(bytes.error());
    Result<SkinOptions, SkinOptionsError> parsed = parseSkinOptions(*bytes);
    if (!parsed)
        return failure(QStringLiteral("%1/Options.dat: %2").arg(source.location(), parsed.error().text));
    auto skin = std::make_shared<LoadedSkin>();
    skin->location = source.location();
    skin->options = std::move(*parsed);
    const SkinSection& t = skin->options.titleBar;
    const Result<QImage> icon = readImage(source, t.icon);
    if (!icon)
        return failure(icon.error());
    const Result<QImage> backgroundImage = readImage(source, t.backgroundImage);
    if (!backgroundImage)
        return failure(backgroundImage.error());
    skin->icon = *icon;
    skin->backgroundImage = *backgroundImage;
    return std::shared_ptr<const LoadedSkin>(std::move(skin));
}

TsSkinManager::TsSkinManager(QObject* parent) : QObject(parent)
{
}
TsSkinManager::~TsSkinManager() = default;

void TsSkinManager::setActive(bool on)
{
    if (!on) {
        for (const auto& p : m_providers) {
            if (p)
                p->removeSkin();
        }
        m_skin.reset();
        m_active = false;
        return;
    }
    if (m_active)
        return;

    const Result<std::unique_ptr<SkinSource>> source = findSkin(SkinDirectory, SkinName);
    if (!source) {
        reportDamagedSkin(SkinName, source.error());
        return;
    }
    // Not there at all is an ordinary case: the program runs plain.
    if (!*source)
        return;
    Result<std::shared_ptr<const LoadedSkin>> skin = loadSkin(**source);
    if (!skin) {
        reportDamagedSkin(SkinName, skin.error());
        return;
    }
    m_skin = std::move(*skin);
    m_active = true;
    for (const auto& p : m_providers) {
        if (p)
            p->applySkin(*m_skin);
    }
}

void TsSkinManager::addProvider(TsSkinProvider* provider)
{
    m_providers.append(provider);
    if (m_active && m_skin)
        provider->applySkin(*m_skin);
}

TsSkinProvider::TsSkinProvider(QWidget* form, QWidget* clientArea, TsSkinManager* manager)
    : QObject(form), m_form(form), m_clientArea(clientArea)
{
    if (manager)
        manager->addProvider(this);
}

TsSkinProvider::~TsSkinProvider() = default;

TsTitleBar* TsSkinProvider::titleBar() const
{
    return static_cast<TsTitleBar*>(m_titleBar.data());
}

void TsSkinProvider::applySkin(const LoadedSkin& skin)
{
    if (!m_form || !m_clientArea)
        return;
    if (m_skinned)
        removeSkin();

    const SkinOptions& o = skin.options;
    const kadrix::SkinSection* formSection = o.section(SkinSection);
    if (!formSection)
        formSection = &o.form;
    const int frame = formSection->borderWidth.value_or(kDefaultFrameWidth);
    const int title = o.titleBar.height.value_or(kDefaultTitleBarHeight);
    const QSize client = m_clientArea->size();
    const QSize outer(frame + client.width() + frame, title + client.height() + frame);

    m_saved = {m_form->windowFlags(), m_form->minimumSize(), m_form->maximumSize(), m_form->size(),
               m_clientArea->pos()};
    const bool wasVisible = m_form->isVisible();

    auto* frameWidget = new SkinFrame(*formSection, m_form);
    frameWidget->setGeometry(QRect(QPoint(0, 0), outer));
    frameWidget->lower();
    frameWidget->show();
    m_frame = frameWidget;

    auto* bar = new TsTitleBar(m_form, o.titleBar, {AddedTitleText, AddedTitleFont, AddedTitleColor},
                               skin.icon, skin.backgroundImage);
    bar->setGeometry(0, 0, outer.width(), title);
    bar->show();
    m_titleBar = bar;

    m_clientArea->move(frame, title);
    m_form->setWindowFlag(Qt::FramelessWindowHint, true);
    m_form->setFixedSize(outer);
    // Changing the flags of a shown window hides it.
    if (wasVisible)
        m_form->show();

    styleControls(skin);
    m_skinned = true;
}

void TsSkinProvider::styleControls(const LoadedSkin& skin)
{
    const SkinOptions& o = skin.options;
    const auto style = [&](QWidget* w, const QString& section, SkinnedKind kind) {
        const kadrix::SkinSection* s = o.section(section);
        if (!s)
            return;
        m_styled.append({w, w->styleSheet()});
        w->setStyleSheet(skinStyleSheet(kind, *s, selectorFor(w)));
    };
    for (TsListBox* w : m_clientArea->findChildren<TsListBox*>())
        style(w, w->SkinSection, SkinnedKind::ListBox);
    for (TsPanel* w : m_clientArea->findChildren<TsPanel*>())
        style(w, w->SkinSection, SkinnedKind::Panel);
    for (TsButton* w : m_clientArea->findChildren<TsButton*>())
        style(w, w->SkinSection, SkinnedKind::Button);
    for (TsLabelFX* w : m_clientArea->findChildren<TsLabelFX*>()) {
        style(w, QStringLiteral("LABEL"), SkinnedKind::Label);
        const kadrix::SkinSection& l = o.label;
        if (l.shadowColor)
            w->setSkinShadow(toQColor(l.shadowColor), l.shadowBlur.value_or(0), l.shadowDistance.value_or(1));
    }
}

void TsSkinProvider::removeSkin()
{
    if (!m_skinned)
        return;
    m_skinned = false;
    for (const StyledWidget& s : std::as_const(m_styled)) {
        if (!s.widget)
            continue;
        s.widget->setStyleSheet(s.styleSheet);
        if (auto* label = qobject_cast<TsLabelFX*>(s.widget.data()))
            label->clearSkinShadow();
    }
    m_styled.clear();
    if (m_clientArea) {
        // Qt drops the font a control inherits when a style sheet above it
        // goes; asking again for "inherit" gives the window's font back.
        QList<QWidget*> tree = m_clientArea->findChildren<QWidget*>();
        tree.prepend(m_clientArea);
        for (QWidget* w : std::as_const(tree)) {
            if (!w->testAttribute(Qt::WA_SetFont))
                w->setFont(QFont());
        }
    }
    delete m_titleBar;
    delete m_frame;
    if (!m_form || !m_clientArea)
        return;
    const bool wasVisible = m_form->isVisible();
    m_clientArea->move(m_saved.clientPos);
    m_form->setWindowFlags(m_saved.flags);
    m_form->setMinimumSize(m_saved.minimumSize);
    m_form->setMaximumSize(m_saved.maximumSize);
    m_form->resize(m_saved.size);
    if (wasVisible)
        m_form->show();
}

} // namespace kadrix
