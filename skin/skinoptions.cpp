// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/skinoptions.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>

namespace kadrix {

namespace {

enum Section : unsigned {
    SecSkin = 1u << 0,
    SecForm = 1u << 1,
    SecTitleBar = 1u << 2,
    SecEdit = 1u << 3,
    SecPanel = 1u << 4,
    SecButton = 1u << 5,
    SecLabel = 1u << 6,
};

// The sections of the format, each with the member of SkinOptions it fills;
// [SKIN] holds free text instead of a SkinSection.
struct SectionSpec {
    QStringView name;
    Section section;
    SkinSection SkinOptions::*member;
};

constexpr std::array kSections = {
    SectionSpec{u"SKIN", SecSkin, nullptr},
    SectionSpec{u"FORM", SecForm, &SkinOptions::form},
    SectionSpec{u"TITLEBAR", SecTitleBar, &SkinOptions::titleBar},
    SectionSpec{u"EDIT", SecEdit, &SkinOptions::edit},
    SectionSpec{u"PANEL", SecPanel, &SkinOptions::panel},
    SectionSpec{u"BUTTON", SecButton, &SkinOptions::button},
    SectionSpec{u"LABEL", SecLabel, &SkinOptions::label},
};

constexpr unsigned kRequiredSections = SecForm | SecTitleBar | SecEdit | SecPanel | SecButton | SecLabel;

enum class Kind { Colour, Length, FontSize, FontWeight, FontFamily, FileName };

using ColourMember = std::optional<SkinColor> SkinSection::*;
using IntMember = std::optional<int> SkinSection::*;
using TextMember = QString SkinSection::*;

// One key of the format: its type, where it may appear and where it goes.
struct KeySpec {
    QStringView key;
    Kind kind;
    unsigned sections;
    ColourMember colour = nullptr;
    IntMember integer = nullptr;
    TextMember text = nullptr;
    int min = 0;
    int max = 0;
};

constexpr unsigned kBoxSections = SecForm | SecTitleBar | SecEdit | SecPanel | SecButton;
constexpr unsigned kFontSections = SecTitleBar | SecEdit | SecPanel | SecButton | SecLabel;

const std::array kKeys = {
    KeySpec{u"background", Kind::Colour, kBoxSections, &SkinSection::background},
    KeySpec{u"color", Kind::Colour, kBoxSections | SecLabel, &SkinSection::color},
    KeySpec{u"border-color", Kind::Colour, kBoxSections, &SkinSection::borderColor},
    KeySpec{u"border-width", Kind::Length, kBoxSections, nullptr, &SkinSection::borderWidth, nullptr, 0, 16},
    KeySpec{u"border-radius", Kind::Length, SecEdit | SecPanel | SecButton, nullptr,
            &SkinSection::borderRadius, nullptr, 0, 32},
    KeySpec{u"padding", Kind::Length, SecEdit | SecButton, nullptr, &SkinSection::padding, nullptr, 0, 32},
    KeySpec{u"font-family", Kind::FontFamily, kFontSections, nullptr, nullptr, &SkinSection::fontFamily},
    KeySpec{u"font-size", Kind::FontSize, kFontSections},
    KeySpec{u"font-weight", Kind::FontWeight, kFontSections, nullptr, &SkinSection::fontWeight},
    KeySpec{u"hover-background", Kind::Colour, SecTitleBar | SecEdit | SecButton,
            &SkinSection::hoverBackground},
    KeySpec{u"hover-color", Kind::Colour, SecTitleBar | SecEdit | SecButton, &SkinSection::hoverColor},
    KeySpec{u"pressed-background", Kind::Colour, SecTitleBar | SecButton, &SkinSection::pressedBackground},
    KeySpec{u"pressed-color", Kind::Colour, SecTitleBar | SecButton, &SkinSection::pressedColor},
    KeySpec{u"disabled-color", Kind::Colour, SecEdit | SecButton, &SkinSection::disabledColor},
    KeySpec{u"focus-border-color", Kind::Colour, SecEdit | SecButton, &SkinSection::focusBorderColor},
    KeySpec{u"selection-background", Kind::Colour, SecEdit, &SkinSection::selectionBackground},
    KeySpec{u"selection-color", Kind::Colour, SecEdit, &SkinSection::selectionColor},
    KeySpec{u"scrollbar-background", Kind::Colour, SecEdit, &SkinSection::scrollbarBackground},
    KeySpec{u"scrollbar-handle", Kind::Colour, SecEdit, &SkinSection::scrollbarHandle},
    KeySpec{u"height", Kind::Length, SecTitleBar, nullptr, &SkinSection::height, nullptr, 16, 64},
    KeySpec{u"added-text-color", Kind::Colour, SecTitleBar, &SkinSection::addedTextColor},
    KeySpec{u"button-color", Kind::Colour, SecTitleBar, &SkinSection::buttonColor},
    KeySpec{u"close-hover-background", Kind::Colour, SecTitleBar, &SkinSection::closeHoverBackground},
    KeySpec{u"icon", Kind::FileName, SecTitleBar, nullptr, nullptr, &SkinSection::icon},
    KeySpec{u"background-image", Kind::FileName, SecTitleBar, nullptr, nullptr,
            &SkinSection::backgroundImage},
    KeySpec{u"shadow-color", Kind::Colour, SecLabel, &SkinSection::shadowColor},
    KeySpec{u"shadow-blur", Kind::Length, SecLabel, nullptr, &SkinSection::shadowBlur, nullptr, 0, 32},
    KeySpec{u"shadow-distance", Kind::Length, SecLabel, nullptr, &SkinSection::shadowDistance, nullptr, 0,
            16},
};

// Free-text keys of [SKIN].
constexpr std::array<QStringView, 3> kSkinKeys = {u"name", u"author", u"description"};
constexpr qsizetype kMaxTextLength = 200;
constexpr qsizetype kMaxNameLength = 64;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<SkinColor> parseColour(QStringView value)
{
    if (value.size() != 7 || value.front() != u'#')
        return std::nullopt;
    std::array<int, 6> digits{};
    for (qsizetype i = 0; i < 6; ++i) {
        digits[static_cast<std::size_t>(i)] = hexDigit(value.at(i + 1));
        if (digits[static_cast<std::size_t>(i)] < 0)
            return std::nullopt;
    }
    return SkinColor{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                     static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
                     static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
}

// A small decimal number; nullopt for anything else, including numbers too
// large to mean anything here.
std::optional<int> parseNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 4)
        return std::nullopt;
    int n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

bool isFontFamilyChar(QChar c)
{
    return c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.';
}

bool isFileNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'_' || u == u'-';
}

class Parser {
public:
    Result<SkinOptions, SkinOptionsError> run(QByteArrayView bytes);

private:
    static tl::unexpected<SkinOptionsError> fail(int line, const QString& message)
    {
        return failure(SkinOptionsError{
            line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(message) : message, line});
    }

    // Fails with what is wrong with the value when it does not fit the key.
    Result<void> setValue(SkinSection& target, const KeySpec& spec, QStringView value);

    SkinOptions m_options;
};

Result<void> Parser::setValue(SkinSection& target, const KeySpec& spec, QStringView value)
{
    const QString shown = value.toString();
    switch (spec.kind) {
    case Kind::Colour: {
        const auto colour = parseColour(value);
        if (!colour)
            return failure(
                QStringLiteral("bad colour \"%1\" for %2 (expected #rrggbb)").arg(shown, spec.key));
        target.*spec.colour = *colour;
        return {};
    }
    case Kind::Length: {
        QStringView digits = value;
        if (digits.endsWith(u"px"))
            digits.chop(2);
        const auto n = parseNumber(digits);
        if (!n)
            return failure(
                QStringLiteral("bad number \"%1\" for %2 (expected pixels, e.g. 4)").arg(shown, spec.key));
        if (*n < spec.min || *n > spec.max)
            return failure(QStringLiteral("%1 = %2 is out of range (%3 to %4)")
                               .arg(spec.key)
                               .arg(*n)
                               .arg(spec.min)
                               .arg(spec.max));
        target.*spec.integer = *n;
        return {};
    }
    case Kind::FontSize: {
        SkinFontSize size;
        QStringView digits = value;
        if (digits.endsWith(u"pt")) {
            size.unit = SkinFontSize::Unit::Points;
        } else if (digits.endsWith(u"px")) {
            size.unit = SkinFontSize::Unit::Pixels;
        } else {
            return failure(
                QStringLiteral("bad font size \"%1\" (expected a size in pt or px, e.g. 9pt)").arg(shown));
        }
        digits.chop(2);
        const auto n = parseNumber(digits.trimmed());
        if (!n || *n < 1 || *n > 72)
            return failure(QStringLiteral("bad font size \"%1\" (expected 1 to 72, in pt or px)").arg(shown));
        size.value = *n;
        target.fontSize = size;
        return {};
    }
    case Kind::FontWeight: {
        if (value == u"normal") {
            target.fontWeight = 400;
            return {};
        }
        if (value == u"bold") {
            target.fontWeight = 700;
            return {};
        }
        const auto n = parseNumber(value);
        if (!n || *n < 100 || *n > 900 || *n % 100 != 0)
            return failure(
                QStringLiteral("bad font weight \"%1\" (expected normal, bold or 100 to 900)").arg(shown));
        target.fontWeight = *n;
        return {};
    }
    case Kind::FontFamily: {
        // The family ends up quoted inside a style sheet: keep to characters
        // that cannot close the quote or the rule.
        if (value.size() > kMaxNameLength || !std::all_of(value.begin(), value.end(), isFontFamilyChar))
            return failure(
                QStringLiteral("bad font family \"%1\" (letters, digits, blanks, - _ . only)").arg(shown));
        target.*spec.text = shown;
        return {};
    }
    case Kind::FileName: {
        // A file of the skin itself, never a path: a skin must not reach
        // outside its own folder or archive.
        if (value.size() > kMaxNameLength || value.startsWith(u'.') ||
            !std::all_of(value.begin(), value.end(), isFileNameChar))
            return failure(QStringLiteral("bad file name \"%1\" for %2 (a plain name of a file in the skin)")
                               .arg(shown, spec.key));
        target.*spec.text = shown;
        return {};
    }
    }
    return failure(QStringLiteral("unhandled key %1").arg(spec.key));
}

Result<SkinOptions, SkinOptionsError> Parser::run(QByteArrayView bytes)
{
    if (bytes.size() > kMaxSkinOptionsSize)
        return fail(0, QStringLiteral("the file is larger than %1 bytes").arg(kMaxSkinOptionsSize));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (bytes.contains('\0'))
        return fail(0, QStringLiteral("the file holds a NUL byte; it is not a text file"));

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(0, QStringLiteral("the file is not valid UTF-8 text"));

    unsigned seen = 0;
    std::array<int, kSections.size()> sectionLine{};
    const SectionSpec* current = nullptr;
    // Keys seen in the current section, to catch a key given twice.
    QStringList keysHere;

    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        QStringView line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u'#' || line.front() == u';')
            continue;

        if (line.front() == u'[') {
            if (!line.endsWith(u']'))
                return fail(lineNo, QStringLiteral("a section header must end with \"]\""));
            const QString name = line.sliced(1, line.size() - 2).trimmed().toString().toUpper();
            const auto it = std::find_if(kSections.begin(), kSections.end(),
                                         [&](const SectionSpec& s) { return s.name == name; });
            if (it == kSections.end())
                return fail(lineNo, QStringLiteral("unknown section [%1]").arg(name.left(kMaxNameLength)));
            const auto index = static_cast<std::size_t>(it - kSections.begin());
            if (seen & it->section)
                return fail(lineNo, QStringLiteral("section [%1] appears twice (first on line %2)")
                                        .arg(name)
                                        .arg(sectionLine[index]));
            seen |= it->section;
            sectionLine[index] = lineNo;
            current = &*it;
            keysHere.clear();
            continue;
        }

        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return fail(lineNo, QStringLiteral("expected [SECTION] or key = value"));
        const QString key = line.first(eq).trimmed().toString().toLower();
        const QStringView value = line.sliced(eq + 1).trimmed();
        if (key.isEmpty())
            return fail(lineNo, QStringLiteral("a key is missing before \"=\""));
        if (!current)
            return fail(lineNo,
                        QStringLiteral("key %1 comes before any [SECTION]").arg(key.left(kMaxNameLength)));
        const QString sectionName = current->name.toString();
        if (keysHere.contains(key))
            return fail(lineNo, QStringLiteral("key %1 is given twice in [%2]").arg(key, sectionName));
        keysHere.append(key);
        if (value.isEmpty())
            return fail(lineNo, QStringLiteral("key %1 has no value").arg(key.left(kMaxNameLength)));
        if (std::any_of(value.begin(), value.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; }))
            return fail(lineNo, QStringLiteral("the value of %1 holds a control character").arg(key));

        if (!current->member) {
            if (std::find(kSkinKeys.begin(), kSkinKeys.end(), key) == kSkinKeys.end())
                return fail(lineNo, QStringLiteral("unknown key %1 in [SKIN]").arg(key.left(kMaxNameLength)));
            if (value.size() > kMaxTextLength)
                return fail(lineNo,
                            QStringLiteral("%1 is longer than %2 characters").arg(key).arg(kMaxTextLength));
            QString& field = key == u"name"     ? m_options.name
                             : key == u"author" ? m_options.author
                                                : m_options.description;
            field = value.toString();
            continue;
        }

        const auto spec =
            std::find_if(kKeys.begin(), kKeys.end(), [&](const KeySpec& k) { return k.key == key; });
        if (spec == kKeys.end() || !(spec->sections & current->section))
            return fail(lineNo,
                        QStringLiteral("unknown key %1 in [%2]").arg(key.left(kMaxNameLength), sectionName));
        if (const Result<void> set = setValue(m_options.*current->member, *spec, value); !set)
            return fail(lineNo, set.error());
    }

    QStringList missing;
    for (const SectionSpec& s : kSections) {
        if ((kRequiredSections & s.section) && !(seen & s.section))
            missing.append(QStringLiteral("[%1]").arg(s.name));
    }
    if (!missing.isEmpty())
        return fail(0, QStringLiteral("missing section%1 %2")
                           .arg(missing.size() > 1 ? QStringLiteral("s") : QString(), missing.join(u", ")));

    return std::move(m_options);
}

} // namespace

QString SkinColor::name() const
{
    return QStringLiteral("#%1%2%3")
        .arg(uint{r}, 2, 16, QLatin1Char('0'))
        .arg(uint{g}, 2, 16, QLatin1Char('0'))
        .arg(uint{b}, 2, 16, QLatin1Char('0'));
}

const SkinSection* SkinOptions::section(const QString& sectionName) const
{
    const auto it = std::find_if(kSections.begin(), kSections.end(),
                                 [&](const SectionSpec& s) { return s.name == sectionName; });
    return it != kSections.end() && it->member ? &(this->*it->member) : nullptr;
}

QList<QString> SkinOptions::imageFiles() const
{
    QList<QString> files;
    for (const QString& f : {titleBar.icon, titleBar.backgroundImage}) {
        if (!f.isEmpty() && !files.contains(f))
            files.append(f);
    }
    return files;
}

Result<SkinOptions, SkinOptionsError> parseSkinOptions(QByteArrayView bytes)
{
    return Parser().run(bytes);
}

} // namespace kadrix
