// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/skinoptions.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>

namespace kadrix {

namespace {

// Turns the text of a skin's options file into a SkinOptions, or into an error with the line of
// the first fault. The bytes are checked and decoded, then Parser takes one line at a time: a
// header selects the current section, and a key is looked up in a table that says where it may
// stand, what type it has and which member it fills. The same two tables also serve the queries at
// the end, so a new key or section is mostly a new row. Each section is one bit, so a set of
// sections fits in an unsigned mask.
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

// Names are in upper case because enterSection() folds the header to upper case before it
// compares. The order matters as well: m_sectionLine uses the same indexes, missing sections are
// listed in this order, and skinRangedKeys() reports the first match.
constexpr std::array kSections = {
    SectionSpec{u"SKIN", SecSkin, nullptr},
    SectionSpec{u"FORM", SecForm, &SkinOptions::form},
    SectionSpec{u"TITLEBAR", SecTitleBar, &SkinOptions::titleBar},
    SectionSpec{u"EDIT", SecEdit, &SkinOptions::edit},
    SectionSpec{u"PANEL", SecPanel, &SkinOptions::panel},
    SectionSpec{u"BUTTON", SecButton, &SkinOptions::button},
    SectionSpec{u"LABEL", SecLabel, &SkinOptions::label},
};

// [SKIN] is not among them, so a file without it is accepted.
constexpr unsigned kRequiredSections = SecForm | SecTitleBar | SecEdit | SecPanel | SecButton | SecLabel;

// Picks the setter in setValue() and with it the member pointer of KeySpec that is used.
enum class Kind { Colour, Length, FontSize, FontWeight, FontFamily, FileName };

using ColourMember = std::optional<SkinColor> SkinSection::*;
using IntMember = std::optional<int> SkinSection::*;
using TextMember = QString SkinSection::*;

// One key of the format: its type, where it may appear and where it goes.
struct KeySpec {
    QStringView key;
    Kind kind;
    unsigned sections;
    // At most one of the three pointers is set, and it must fit kind, as the setters follow it
    // without a check. Colour uses colour, Length and FontWeight use integer, FontFamily and
    // FileName use text. FontSize uses none, since setFontSize() writes fontSize directly.
    ColourMember colour = nullptr;
    IntMember integer = nullptr;
    TextMember text = nullptr;
    // An inclusive range for the numeric kinds. Equal bounds mean that the key has no range, and
    // skinRangedKeys() passes over it.
    int min = 0;
    int max = 0;
};

// Labels have no box: of the keys given to these sections, they share only color, which adds
// SecLabel itself.
constexpr unsigned kBoxSections = SecForm | SecTitleBar | SecEdit | SecPanel | SecButton;
constexpr unsigned kFontSections = SecTitleBar | SecEdit | SecPanel | SecButton | SecLabel;

// Keys are in lower case because readKey() folds what it read before the search. Each key stands
// here once, with its sections joined in one mask, since the search stops at the first match.
const std::array kKeys = {
    KeySpec{u"background", Kind::Colour, kBoxSections, &SkinSection::background},
    KeySpec{u"color", Kind::Colour, kBoxSections | SecLabel, &SkinSection::color},
    KeySpec{u"border-color", Kind::Colour, kBoxSections, &SkinSection::borderColor},
    KeySpec{u"border-width", Kind::Length, kBoxSections, nullptr, &SkinSection::borderWidth, nullptr, 0, 16},
    KeySpec{u"border-radius", Kind::Length, SecEdit | SecPanel | SecButton, nullptr,
            &SkinSection::borderRadius, nullptr, 0, 32},
    KeySpec{u"padding", Kind::Length, SecEdit | SecButton, nullptr, &SkinSection::padding, nullptr, 0, 32},
    KeySpec{u"font-family", Kind::FontFamily, kFontSections, nullptr, nullptr, &SkinSection::fontFamily},
    KeySpec{u"font-size", Kind::FontSize, kFontSections, nullptr, nullptr, nullptr, 1, 72},
    KeySpec{u"font-weight", Kind::FontWeight, kFontSections, nullptr, &SkinSection::fontWeight, nullptr, 100,
            900},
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
// Limits font family and file names, and also cuts unknown names short where an error quotes them,
// so that a long line does not fill the message.
constexpr qsizetype kMaxNameLength = 64;

// Gives -1 for anything but a hex digit; parseColour() relies on that to refuse the value.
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

// Takes exactly "#" and six hex digits, in either case; the short form "#abc" is refused.
// "#1a2B3c" gives 1 * 16 + 10 = 26, 2 * 16 + 11 = 43 and 3 * 16 + 12 = 60.
std::optional<SkinColor> parseColour(QStringView value)
{
    // The size is tested first, which makes front() and the at(i + 1) below valid.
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
    // Four digits reach 9999 at most, so n cannot overflow. Leading zeros count towards the four:
    // "0009" is 9, "00009" is refused.
    if (digits.isEmpty() || digits.size() > 4)
        return std::nullopt;
    int n = 0;
    for (QChar c : digits) {
        // A sign is no digit, so negative numbers end here and not at a range check.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// Letters and digits of any script pass, unlike in isFileNameChar(), which keeps to ASCII.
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

// Like the other setters, writes to the target only once the whole value has proved good.
Result<void> setColour(SkinSection& target, const KeySpec& spec, QStringView value)
{
    const auto colour = parseColour(value);
    if (!colour)
        return failure(QStringLiteral("bad colour \"%1\" for %2 (expected #rrggbb)").arg(value, spec.key));
    target.*spec.colour = *colour;
    return {};
}

Result<void> setLength(SkinSection& target, const KeySpec& spec, QStringView value)
{
    QStringView digits = value;
    // The unit may be left out: "4" and "4px" both give 4. "4 px" fails, because the blank is left
    // among the digits, and so does "4PX".
    if (digits.endsWith(u"px"))
        digits.chop(2);
    const auto n = parseNumber(digits);
    if (!n)
        return failure(
            QStringLiteral("bad number \"%1\" for %2 (expected pixels, e.g. 4)").arg(value, spec.key));
    if (*n < spec.min || *n > spec.max)
        return failure(QStringLiteral("%1 = %2 is out of range (%3 to %4)")
                           .arg(spec.key)
                           .arg(*n)
                           .arg(spec.min)
                           .arg(spec.max));
    target.*spec.integer = *n;
    return {};
}

// Here the unit is required, since a bare number would not tell points from pixels.
Result<void> setFontSize(SkinSection& target, const KeySpec& spec, QStringView value)
{
    SkinFontSize size;
    QStringView digits = value;
    if (digits.endsWith(u"pt"))
        size.unit = SkinFontSize::Unit::Points;
    else if (digits.endsWith(u"px"))
        size.unit = SkinFontSize::Unit::Pixels;
    else
        return failure(
            QStringLiteral("bad font size \"%1\" (expected a size in pt or px, e.g. 9pt)").arg(value));
    // Both suffixes are two characters long. The trim after it accepts "9 pt" as well as "9pt".
    digits.chop(2);
    const auto n = parseNumber(digits.trimmed());
    // One range holds for both units: 72pt and 72px pass, 73px does not.
    if (!n || *n < spec.min || *n > spec.max)
        return failure(QStringLiteral("bad font size \"%1\" (expected %2 to %3, in pt or px)")
                           .arg(value)
                           .arg(spec.min)
                           .arg(spec.max));
    size.value = *n;
    target.fontSize = size;
    return {};
}

Result<void> setFontWeight(SkinSection& target, const KeySpec& spec, QStringView value)
{
    // The two words become numbers first and then pass the same test as a number. 600 is taken;
    // 650 lies in the range but is no multiple of 100 and is refused.
    const std::optional<int> n = value == u"normal" ? 400 : value == u"bold" ? 700 : parseNumber(value);
    if (!n || *n < spec.min || *n > spec.max || *n % 100 != 0)
        return failure(QStringLiteral("bad font weight \"%1\" (expected normal, bold or %2 to %3)")
                           .arg(value)
                           .arg(spec.min)
                           .arg(spec.max));
    target.*spec.integer = *n;
    return {};
}

Result<void> setFontFamily(SkinSection& target, const KeySpec& spec, QStringView value)
{
    // The family ends up quoted inside a style sheet: keep to characters
    // that cannot close the quote or the rule.
    if (value.size() > kMaxNameLength || !std::all_of(value.begin(), value.end(), isFontFamilyChar))
        return failure(
            QStringLiteral("bad font family \"%1\" (letters, digits, blanks, - _ . only)").arg(value));
    target.*spec.text = value.toString();
    return {};
}

// The ban on a leading dot is needed beside the character test, because ".." consists of allowed
// characters. Whether the file exists is not looked at here.
Result<void> setFileName(SkinSection& target, const KeySpec& spec, QStringView value)
{
    // A file of the skin itself, never a path: a skin must not reach
    // outside its own folder or archive.
    if (value.size() > kMaxNameLength || value.startsWith(u'.') ||
        !std::all_of(value.begin(), value.end(), isFileNameChar))
        return failure(QStringLiteral("bad file name \"%1\" for %2 (a plain name of a file in the skin)")
                           .arg(value, spec.key));
    target.*spec.text = value.toString();
    return {};
}

// Fails with what is wrong with the value when it does not fit the key.
Result<void> setValue(SkinSection& target, const KeySpec& spec, QStringView value)
{
    switch (spec.kind) {
    case Kind::Colour:
        return setColour(target, spec, value);
    case Kind::Length:
        return setLength(target, spec, value);
    case Kind::FontSize:
        return setFontSize(target, spec, value);
    case Kind::FontWeight:
        return setFontWeight(target, spec, value);
    case Kind::FontFamily:
        return setFontFamily(target, spec, value);
    case Kind::FileName:
        return setFileName(target, spec, value);
    }
    // Reached only if kind holds none of the values above; a new Kind needs its own case.
    return failure(QStringLiteral("unhandled key %1").arg(spec.key));
}

// The file's text, when it is a text file the parser may read at all.
Result<QString> decodeOptions(QByteArrayView bytes)
{
    // Tested before decoding, so an oversized file costs no conversion.
    if (bytes.size() > kMaxSkinOptionsSize)
        return failure(QStringLiteral("the file is larger than %1 bytes").arg(kMaxSkinOptionsSize));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // NUL is valid in UTF-8, so the decoder below would not object to it.
    if (bytes.contains('\0'))
        return failure(QStringLiteral("the file holds a NUL byte; it is not a text file"));
    // Stateless makes a character cut off at the end of the input an error; otherwise the decoder
    // would wait for the rest of it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return failure(QStringLiteral("the file is not valid UTF-8 text"));
    return text;
}

// Reads the file line by line into SkinOptions. Each step fails with the
// text of the fault; run() adds the line it is on.
class Parser {
public:
    Result<SkinOptions, SkinOptionsError> run(QByteArrayView bytes);

private:
    Result<void> readLine(int lineNo, QStringView line);
    Result<void> enterSection(int lineNo, QStringView header);
    Result<void> readKey(QStringView line);
    Result<void> setSkinText(const QString& key, QStringView value);
    Result<void> checkAllSectionsGiven() const;

    SkinOptions m_options;
    // The bits of the sections whose header has been read, also of those without any key.
    unsigned m_seen = 0;
    // The line of each section's header, indexed like kSections, for the message about a repeated
    // section.
    std::array<int, kSections.size()> m_sectionLine{};
    // Points into kSections; null until the first header, which is how readKey() notices a key
    // that comes too early.
    const SectionSpec* m_current = nullptr;
    // Keys seen in the current section, to catch a key given twice.
    QStringList m_keysHere;
};

Result<SkinOptions, SkinOptionsError> Parser::run(QByteArrayView bytes)
{
    const auto fail = [](int line, const QString& message) {
        return failure(SkinOptionsError{
            line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(message) : message, line});
    };
    const Result<QString> text = decodeOptions(bytes);
    if (!text)
        return fail(0, text.error());
    // The lines are views into text, which must therefore live until the loop is done.
    const QList<QStringView> lines = QStringView(*text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        // The first fault ends the run, so a caller gets either complete options or an error, not
        // a half-filled result.
        if (const Result<void> read = readLine(lineNo, lines.at(i)); !read)
            return fail(lineNo, read.error());
    }
    if (const Result<void> complete = checkAllSectionsGiven(); !complete)
        return fail(0, complete.error());
    // Moves the options out of the parser, so a Parser is good for one run.
    return std::move(m_options);
}

Result<void> Parser::readLine(int lineNo, QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    line = line.trimmed();
    // Only a whole line can be a comment. A "#" or ";" further on belongs to the value, as it must
    // for colours such as "color = #ff0000".
    if (line.isEmpty() || line.front() == u'#' || line.front() == u';')
        return {};
    if (line.front() == u'[')
        return enterSection(lineNo, line);
    return readKey(line);
}

Result<void> Parser::enterSection(int lineNo, QStringView header)
{
    // A lone "[" fails here, so header has at least two characters and the length size() - 2 below
    // is not negative.
    if (!header.endsWith(u']'))
        return failure(QStringLiteral("a section header must end with \"]\""));
    // "[ TitleBar ]" becomes "TITLEBAR".
    const QString name = header.sliced(1, header.size() - 2).trimmed().toString().toUpper();
    const auto it = std::find_if(kSections.begin(), kSections.end(),
                                 [&](const SectionSpec& s) { return s.name == name; });
    if (it == kSections.end())
        return failure(QStringLiteral("unknown section [%1]").arg(name.left(kMaxNameLength)));
    const auto index = static_cast<std::size_t>(it - kSections.begin());
    // A section has to be written in one piece: going back to it further down is refused, even
    // with different keys.
    if (m_seen & it->section)
        return failure(QStringLiteral("section [%1] appears twice (first on line %2)")
                           .arg(name)
                           .arg(m_sectionLine[index]));
    m_seen |= it->section;
    m_sectionLine[index] = lineNo;
    m_current = &*it;
    // Keys are unique per section only; "color" may stand in [EDIT] and again in [PANEL].
    m_keysHere.clear();
    return {};
}

Result<void> Parser::readKey(QStringView line)
{
    // Splits at the first "=", so a value may hold more of them: "description = a=b" gives "a=b".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return failure(QStringLiteral("expected [SECTION] or key = value"));
    const QString key = line.first(eq).trimmed().toString().toLower();
    const QStringView value = line.sliced(eq + 1).trimmed();
    if (key.isEmpty())
        return failure(QStringLiteral("a key is missing before \"=\""));
    if (!m_current)
        return failure(QStringLiteral("key %1 comes before any [SECTION]").arg(key.left(kMaxNameLength)));
    const QString sectionName = m_current->name.toString();
    // Compares the folded key, so "Color" and "color" in one section clash.
    if (m_keysHere.contains(key))
        return failure(QStringLiteral("key %1 is given twice in [%2]").arg(key, sectionName));
    m_keysHere.append(key);
    if (value.isEmpty())
        return failure(QStringLiteral("key %1 has no value").arg(key.left(kMaxNameLength)));
    // The ends are already trimmed, so this catches characters inside the value, a tab among them.
    if (std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return failure(QStringLiteral("the value of %1 holds a control character").arg(key));

    // A null member marks [SKIN]. It must be turned away before the last line of this function,
    // which follows the pointer.
    if (!m_current->member)
        return setSkinText(key, value);
    const auto spec =
        std::find_if(kKeys.begin(), kKeys.end(), [&](const KeySpec& k) { return k.key == key; });
    // A key that exists but belongs elsewhere gets the same error as an unknown one, for example
    // "height" in [EDIT].
    if (spec == kKeys.end() || !(spec->sections & m_current->section))
        return failure(QStringLiteral("unknown key %1 in [%2]").arg(key.left(kMaxNameLength), sectionName));
    return setValue(m_options.*m_current->member, *spec, value);
}

// [SKIN] holds free text about the skin rather than style.
Result<void> Parser::setSkinText(const QString& key, QStringView value)
{
    if (std::find(kSkinKeys.begin(), kSkinKeys.end(), key) == kSkinKeys.end())
        return failure(QStringLiteral("unknown key %1 in [SKIN]").arg(key.left(kMaxNameLength)));
    if (value.size() > kMaxTextLength)
        return failure(QStringLiteral("%1 is longer than %2 characters").arg(key).arg(kMaxTextLength));
    // The last branch may take description for granted, because the search above let only the
    // three known keys through.
    QString& field = key == u"name"     ? m_options.name
                     : key == u"author" ? m_options.author
                                        : m_options.description;
    field = value.toString();
    return {};
}

// Makes sense only after the last line has been read. It asks for the headers alone: an empty
// section counts as given, and keys that were left out keep the defaults of SkinOptions. All gaps
// are named at once, as in "missing sections [EDIT], [LABEL]".
Result<void> Parser::checkAllSectionsGiven() const
{
    QStringList missing;
    for (const SectionSpec& s : kSections) {
        if ((kRequiredSections & s.section) && !(m_seen & s.section))
            missing.append(QStringLiteral("[%1]").arg(s.name));
    }
    if (missing.isEmpty())
        return {};
    return failure(QStringLiteral("missing section%1 %2")
                       .arg(missing.size() > 1 ? QStringLiteral("s") : QString(), missing.join(u", ")));
}

} // namespace

// The inverse of parseColour(), always in lower case. The width of 2 with a zero as fill keeps
// small values at two digits: 26, 43 and 5 give "#1a2b05".
QString SkinColor::name() const
{
    return QStringLiteral("#%1%2%3")
        .arg(uint{r}, 2, 16, QLatin1Char('0'))
        .arg(uint{g}, 2, 16, QLatin1Char('0'))
        .arg(uint{b}, 2, 16, QLatin1Char('0'));
}

// Expects the name in upper case, as in kSections. Gives nullptr for an unknown name and also for
// "SKIN", which has no SkinSection. The pointer leads into this object and must not be used after
// it is gone.
const SkinSection* SkinOptions::section(const QString& sectionName) const
{
    const auto it = std::find_if(kSections.begin(), kSections.end(),
                                 [&](const SectionSpec& s) { return s.name == sectionName; });
    return it != kSections.end() && it->member ? &(this->*it->member) : nullptr;
}

// Lists the files the title bar names, the icon first. Unset names are left out, and a file used
// for both appears once.
QList<QString> SkinOptions::imageFiles() const
{
    QList<QString> files;
    for (const QString& f : {titleBar.icon, titleBar.backgroundImage}) {
        if (!f.isEmpty() && !files.contains(f))
            files.append(f);
    }
    return files;
}

QList<SkinRangedKey> skinRangedKeys()
{
    QList<SkinRangedKey> keys;
    for (const KeySpec& spec : kKeys) {
        // Colours, font families and file names have no bounds, so both are 0 and the key is
        // skipped.
        if (spec.min == spec.max)
            continue;
        // The first section the key may stand in.
        const auto section = std::find_if(kSections.begin(), kSections.end(), [&](const SectionSpec& s) {
            return (spec.sections & s.section) != 0;
        });
        // Every row of kKeys names at least one section, so the search above finds one.
        // "font-size" gives TITLEBAR, "pt", 1, 72 and 1. "font-weight" ends in 100 because
        // setFontWeight() takes only multiples of 100. The "pt" is there because a font size
        // without a unit would be refused.
        keys.append({section->name.toString(), spec.key.toString(),
                     spec.kind == Kind::FontSize ? QStringLiteral("pt") : QString(), spec.min, spec.max,
                     spec.kind == Kind::FontWeight ? 100 : 1});
    }
    return keys;
}

Result<SkinOptions, SkinOptionsError> parseSkinOptions(QByteArrayView bytes)
{
    // A new Parser for each call, so no section or key seen in one file counts against the next.
    return Parser().run(bytes);
}

} // namespace kadrix
