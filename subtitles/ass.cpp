// SPDX-License-Identifier: GPL-3.0-or-later
// Advanced SubStation (.ass) and its elder SubStation Alpha v4 (.ssa):
// sections of "Key: value" lines. Each event's and style's fields come in
// the order its section's Format line names; the text, last, keeps its
// commas. What a typesetter adds for a sign (fonts, colours, positions,
// karaoke) is dropped: the words are shown as the other formats' are, at
// the bottom or, when the file says so, at the top.
#include "subtitles/cuewriter.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"
#include "subtitles/timing.h"

#include <QHash>

#include <array>

namespace kadrix {

using namespace subtitles;

namespace {

// Real Format lines name ten (events) or two dozen (styles) fields; the
// rest of a longer one is not looked at.
constexpr qsizetype kMaxFields = 32;

enum class Section { Other, Styles, Events };

struct Style {
    bool italic = false;
    bool top = false;
};

QStringView withoutBom(QStringView line)
{
    return line.startsWith(u'\xFEFF') ? line.sliced(1) : line;
}

// "[Events]" and the like: the name inside the brackets.
bool readSection(QStringView line, QStringView& name)
{
    line = withoutBom(line).trimmed();
    if (line.size() < 2 || line.front() != u'[' || line.back() != u']')
        return false;
    name = line.sliced(1, line.size() - 2).trimmed();
    return true;
}

// "Key: value", the key in any case.
bool readEntry(QStringView line, QStringView key, QStringView& value)
{
    line = withoutBom(line);
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.first(colon).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    value = line.sliced(colon + 1);
    return true;
}

// The value's fields, at most count of them: the last takes the rest of
// the line, commas and all.
qsizetype splitFields(QStringView value, qsizetype count, std::array<QStringView, kMaxFields>& out)
{
    qsizetype n = 0;
    while (n + 1 < count) {
        const qsizetype comma = value.indexOf(u',');
        if (comma < 0)
            break;
        out[n++] = value.first(comma);
        value = value.sliced(comma + 1);
    }
    out[n++] = value;
    return n;
}

bool readInt(QStringView field, int& value)
{
    bool ok = false;
    value = field.trimmed().toInt(&ok);
    return ok;
}

// The fields a section's lines carry, by where they stand.
struct Fields {
    qsizetype count = 0;
    qsizetype name = -1;
    qsizetype italic = -1;
    qsizetype alignment = -1;
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype style = -1;
    qsizetype text = -1;

    void read(QStringView format)
    {
        *this = Fields{};
        std::array<QStringView, kMaxFields> names;
        count = splitFields(format, kMaxFields, names);
        for (qsizetype i = 0; i < count; ++i) {
            const QStringView n = names[i].trimmed();
            const auto is = [n](QStringView known) { return n.compare(known, Qt::CaseInsensitive) == 0; };
            if (is(u"Name"))
                name = i;
            else if (is(u"Italic"))
                italic = i;
            else if (is(u"Alignment"))
                alignment = i;
            else if (is(u"Start"))
                start = i;
            else if (is(u"End"))
                end = i;
            else if (is(u"Style"))
                style = i;
            else if (is(u"Text"))
                text = i;
        }
    }
};

// The Format lines of files that leave them out, as each version writes them.
Fields defaultStyleFields(bool legacy)
{
    Fields f;
    f.read(legacy ? u"Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
                    u"Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
                    u"AlphaLevel, Encoding"
                  : u"Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                    u"Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
                    u"Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding");
    return f;
}

Fields defaultEventFields()
{
    Fields f;
    f.read(u"Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    return f;
}

// Alignment as SubStation v4 numbers it (1-3 bottom, 5-7 top, 9-11
// middle) or as Advanced SubStation does, like a keypad (7-9 top).
bool isTop(int alignment, bool legacy)
{
    return legacy ? alignment >= 5 && alignment <= 7 : alignment >= 7 && alignment <= 9;
}

// A style's name as an event names it: a leading "*" is no part of it.
QStringView styleName(QStringView name)
{
    name = name.trimmed();
    while (name.startsWith(u'*'))
        name = name.sliced(1);
    return name;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What an event's text says, as it is read from left to right.
struct TextState {
    const Style* style;
    const QHash<QString, Style>* styles;
    bool italic;
    bool drawing = false;
    // The first alignment tag decides the line's place; later ones are
    // ignored, as in every renderer.
    bool placed = false;
    bool top;

    // One override block, the braces taken off: "\i1\an8", "\fnArial\b1".
    void overrides(QStringView block)
    {
        for (qsizetype i = block.indexOf(u'\\'); i >= 0 && i < block.size();) {
            qsizetype j = i + 1;
            while (j < block.size() && isAsciiLetter(block[j]))
                ++j;
            const QStringView name = block.sliced(i + 1, j - i - 1);
            // A tag's argument runs to the next tag; one in parentheses
            // ("\t(0,500,\i1)", "\clip(…)") to its closing one.
            qsizetype next = j;
            if (next < block.size() && block[next] == u'(') {
                next = block.indexOf(u')', next);
                next = next < 0 ? block.size() : next + 1;
            }
            const qsizetype backslash = block.indexOf(u'\\', next);
            const qsizetype argEnd = backslash < 0 ? block.size() : backslash;
            tag(name, block.sliced(j, argEnd - j));
            i = backslash;
        }
    }

    void tag(QStringView name, QStringView arg)
    {
        int n = 0;
        const bool number = readInt(arg, n);
        if (name == u"i") {
            italic = number ? n != 0 : style->italic;
        } else if (name == u"p") {
            if (number)
                drawing = n > 0;
        } else if (name == u"an") {
            if (number && n >= 1 && n <= 9 && !std::exchange(placed, true))
                top = isTop(n, false);
        } else if (name == u"a") {
            if (number && n >= 1 && n <= 11 && n % 4 != 0 && !std::exchange(placed, true))
                top = isTop(n, true);
        } else if (name.startsWith(u'r')) {
            // "\r" goes back to the event's own style, "\rName" to that one.
            const QString other = (name.sliced(1).toString() + arg.toString()).trimmed();
            const auto found = styles->constFind(styleName(other).toString());
            italic = (other.isEmpty() || found == styles->constEnd() ? *style : *found).italic;
        }
    }
};

void addEvent(CueList& cues, qint64 startMs, qint64 endMs, QStringView raw, const Style& style,
              const QHash<QString, Style>& styles)
{
    TextState state{&style, &styles, style.italic, false, false, style.top};
    CueWriter out(cues.textToWrite());
    // A "{" with no "}" after it is text; looking for one only as far as
    // the last "}" keeps a line of "{{{{" linear.
    const qsizetype lastClose = raw.lastIndexOf(u'}');
    for (qsizetype i = 0; i < raw.size();) {
        const QChar c = raw[i];
        if (c == u'{' && i < lastClose) {
            const qsizetype close = raw.indexOf(u'}', i + 1);
            state.overrides(raw.sliced(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar code = raw[i + 1];
            if (code == u'N' || code == u'n' || code == u'h') {
                if (!state.drawing) {
                    if (code == u'h')
                        out.text(u' ', state.italic);
                    else
                        out.endLine();
                }
                i += 2;
                continue;
            }
        }
        if (!state.drawing)
            out.text(c, state.italic);
        ++i;
    }
    out.finish();
    cues.add(startMs, endMs, {.top = state.top});
}

bool readTime(QStringView field, qint64& ms)
{
    field = field.trimmed();
    qsizetype i = 0;
    return readClock(field, i, ms) && i == field.size();
}

} // namespace

bool isAssLine(QStringView line)
{
    QStringView name;
    if (!readSection(line, name))
        return false;
    for (const QStringView known : {u"Script Info", u"Events", u"V4+ Styles", u"V4 Styles"}) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CueList parseAss(QStringView text)
{
    CueList cues;
    QHash<QString, Style> styles;
    Section section = Section::Other;
    bool legacy = false;
    Fields styleFields = defaultStyleFields(false);
    Fields eventFields = defaultEventFields();
    std::array<QStringView, kMaxFields> fields;
    const Style plain;

    LineReader lines(text);
    QStringView line;
    QStringView value;
    while (lines.next(line)) {
        if (QStringView name; readSection(line, name)) {
            section = Section::Other;
            if (name.compare(u"Events", Qt::CaseInsensitive) == 0) {
                section = Section::Events;
            } else if (name.startsWith(u"V4", Qt::CaseInsensitive) &&
                       name.endsWith(u"Styles", Qt::CaseInsensitive)) {
                section = Section::Styles;
                legacy = !name.contains(u'+');
                styleFields = defaultStyleFields(legacy);
            }
            continue;
        }
        if (section == Section::Styles) {
            if (readEntry(line, u"Format", value)) {
                styleFields.read(value);
            } else if (readEntry(line, u"Style", value) && styleFields.name >= 0) {
                const qsizetype n = splitFields(value, styleFields.count, fields);
                if (styleFields.name >= n)
                    continue;
                Style style;
                int number = 0;
                if (styleFields.italic >= 0 && styleFields.italic < n &&
                    readInt(fields[styleFields.italic], number))
                    style.italic = number != 0;
                if (styleFields.alignment >= 0 && styleFields.alignment < n &&
                    readInt(fields[styleFields.alignment], number))
                    style.top = isTop(number, legacy);
                styles.insert(styleName(fields[styleFields.name]).toString(), style);
            }
        } else if (section == Section::Events) {
            // Comment: lines, and every other kind, are not shown.
            if (readEntry(line, u"Format", value)) {
                eventFields.read(value);
            } else if (readEntry(line, u"Dialogue", value) && eventFields.start >= 0 &&
                       eventFields.end >= 0 && eventFields.text >= 0) {
                const qsizetype n = splitFields(value, eventFields.count, fields);
                qint64 start = 0;
                qint64 end = 0;
                if (eventFields.text >= n || eventFields.start >= n || eventFields.end >= n ||
                    !readTime(fields[eventFields.start], start) || !readTime(fields[eventFields.end], end) ||
                    end <= start)
                    continue;
                const Style* style = &plain;
                if (eventFields.style >= 0 && eventFields.style < n) {
                    auto found = styles.constFind(styleName(fields[eventFields.style]).toString());
                    if (found == styles.constEnd())
                        found = styles.constFind(QStringLiteral("Default"));
                    if (found != styles.constEnd())
                        style = &*found;
                }
                addEvent(cues, start, end, fields[eventFields.text], *style, styles);
            }
        }
    }
    finishCues(cues);
    return cues;
}

} // namespace kadrix
