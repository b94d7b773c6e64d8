// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skin description file, Options.dat: a plain text file of [SECTION]
// blocks with "key = value" lines. This file uses QtCore only, so that the
// fuzzer and tools can read skins without a window system.

#include "kadrix/result.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kadrix {

// An opaque colour written as #rrggbb.
struct SkinColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    // "#rrggbb", lower case: the form style sheets take.
    QString name() const;
    friend bool operator==(const SkinColor&, const SkinColor&) = default;
};

struct SkinFontSize {
    enum class Unit { Points, Pixels };
    int value = 0;
    Unit unit = Unit::Points;
    friend bool operator==(const SkinFontSize&, const SkinFontSize&) = default;
};

// Every key a section may hold. Which keys a section accepts is fixed by the
// parser; a key that a section does not accept is an error, so that a typo
// in a skin is reported instead of silently ignored.
struct SkinSection {
    std::optional<SkinColor> background;
    std::optional<SkinColor> color;
    std::optional<SkinColor> borderColor;
    std::optional<int> borderWidth;
    std::optional<int> borderRadius;
    std::optional<int> padding;
    QString fontFamily;
    std::optional<SkinFontSize> fontSize;
    std::optional<int> fontWeight; // 100..900, CSS weights
    std::optional<SkinColor> hoverBackground;
    std::optional<SkinColor> hoverColor;
    std::optional<SkinColor> pressedBackground;
    std::optional<SkinColor> pressedColor;
    std::optional<SkinColor> disabledColor;
    std::optional<SkinColor> focusBorderColor;
    std::optional<SkinColor> selectionBackground;
    std::optional<SkinColor> selectionColor;
    std::optional<SkinColor> scrollbarBackground;
    std::optional<SkinColor> scrollbarHandle;
    // Title bar
    std::optional<int> height;
    std::optional<SkinColor> addedTextColor;
    std::optional<SkinColor> buttonColor;
    std::optional<SkinColor> closeHoverBackground;
    QString icon;            // file name inside the skin
    QString backgroundImage; // file name inside the skin
    // Label
    std::optional<SkinColor> shadowColor;
    std::optional<int> shadowBlur;
    std::optional<int> shadowDistance;

    friend bool operator==(const SkinSection&, const SkinSection&) = default;
};

struct SkinOptions {
    // [SKIN], optional: free text about the skin.
    QString name;
    QString author;
    QString description;

    SkinSection form;
    SkinSection titleBar;
    SkinSection edit;
    SkinSection panel;
    SkinSection button;
    SkinSection label;

    // The section a control names (FORM, TITLEBAR, EDIT, PANEL, BUTTON,
    // LABEL), or nullptr for a name the format does not have.
    const SkinSection* section(const QString& sectionName) const;

    // The images the skin refers to, each once, in the order they appear.
    QList<QString> imageFiles() const;

    friend bool operator==(const SkinOptions&, const SkinOptions&) = default;
};

// What the window frame is when a section leaves it open.
inline constexpr int kDefaultFrameWidth = 4;
inline constexpr int kDefaultTitleBarHeight = 23;

// Why a skin's Options.dat was refused.
struct SkinOptionsError {
    // One line, starting with "line N: " when the fault is on a line of the file.
    QString text;
    int line = 0; // 1-based line of the fault; 0 for a fault of the whole file
};

// Options.dat is at most this large; a longer file is refused rather than read.
inline constexpr qsizetype kMaxSkinOptionsSize = 256 * 1024;

[[nodiscard]] Result<SkinOptions, SkinOptionsError> parseSkinOptions(QByteArrayView bytes);

// A key whose value is a whole number within limits, both taken: a section
// it may stand in, and the unit its value is written with ("" for pixels).
struct SkinRangedKey {
    QString section;
    QString key;
    QString unit;
    int min = 0;
    int max = 0;
    int step = 1; // only multiples of it are values at all
};

// Every ranged key of the format, with the limits the parser holds it to.
QList<SkinRangedKey> skinRangedKeys();

} // namespace kadrix
