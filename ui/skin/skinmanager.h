// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kadrix/result.h"
#include "skin/skinoptions.h"
#include "ui/designfont.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace kadrix {

class TsSkinProvider;
class SkinSource;
class TsTitleBar;

// A skin read in full: its options and the images they name.
struct LoadedSkin {
    QString location;
    SkinOptions options;
    QImage icon;
    QImage backgroundImage;
};

// Reads Options.dat and the images it names through `source`; fails with
// why when any of it is missing or damaged.
[[nodiscard]] Result<std::shared_ptr<const LoadedSkin>> loadSkin(const SkinSource& source);

// Loads a skin from the skin directory and applies it to the windows that
// carry a skin provider. Off until switched on.
class TsSkinManager : public QObject {
    Q_OBJECT
public:
    explicit TsSkinManager(QObject* parent = nullptr);
    ~TsSkinManager() override;

    QString SkinName = QStringLiteral("DarkMetro");
    QString SkinDirectory = QStringLiteral("./");
    bool Active() const { return m_active; }
    // Switching on loads SkinName from SkinDirectory and applies it. With no
    // skin there the manager stays off without a word; with a damaged one it
    // stays off and says why in one line on standard error. Switching off
    // gives every window back its plain look.
    void setActive(bool on);

    // The skin in use; nullptr while off.
    const LoadedSkin* skin() const { return m_skin.get(); }

    void addProvider(TsSkinProvider* provider);

private:
    bool m_active = false;
    std::shared_ptr<const LoadedSkin> m_skin;
    QList<QPointer<TsSkinProvider>> m_providers;
};

// Ties a window to the skin manager.
class TsSkinProvider : public QObject {
    Q_OBJECT
public:
    // clientArea is the widget that holds the window's controls; a skinned
    // window puts its own title bar and frame around it.
    TsSkinProvider(QWidget* form, QWidget* clientArea, TsSkinManager* manager);
    ~TsSkinProvider() override;

    QString SkinSection = QStringLiteral("FORM");
    QString AddedTitleText = QStringLiteral("Filmy bez limitów");
    QFont AddedTitleFont = designFont();
    // Invalid ("none"): the skin chooses the colour.
    QColor AddedTitleColor;

    // Present only while the window is skinned.
    TsTitleBar* titleBar() const;

    void applySkin(const LoadedSkin& skin);
    void removeSkin();

private:
    void styleControls(const LoadedSkin& skin);

    QPointer<QWidget> m_form;
    QPointer<QWidget> m_clientArea;
    bool m_skinned = false;

    // What skinning changed, to give it back when the skin goes off.
    struct Saved {
        Qt::WindowFlags flags;
        QSize minimumSize;
        QSize maximumSize;
        QSize size;
        QPoint clientPos;
    } m_saved;
    struct StyledWidget {
        QPointer<QWidget> widget;
        QString styleSheet;
    };
    QList<StyledWidget> m_styled;
    // Held as plain widgets so this header needs no more than their names.
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_titleBar;
};

} // namespace kadrix
