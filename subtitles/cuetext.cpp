// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/cuetext.h"

#include "subtitles/cuewriter.h"

#include <array>

namespace kadrix::subtitles {

namespace {

// How far a tag or a brace code may reach: markup is short, and a lone "<"
// or "{" must not make every character after it a candidate.
constexpr qsizetype kMaxMarkupLength = 256;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QChar lower(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

// None means the "<" is text and length stays unset; Dropped is markup that leaves no trace in the
// cue text.
enum class Tag { None, ItalicOpen, ItalicClose, LineBreak, Dropped };

// The tags subtitle files carry, in SubRip and WebVTT alike. Anything else
// in angle brackets is text ("<3", "<Ala>"), so nothing the file says is lost.
bool isKnownTag(QStringView name)
{
    static constexpr std::array<QStringView, 16> known{u"i",      u"b",    u"u",    u"s",  u"font", u"c",
                                                       u"v",      u"lang", u"ruby", u"rt", u"span", u"em",
                                                       u"strong", u"br",   u"sub",  u"sup"};
    for (const QStringView k : known) {
        if (name.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A tag at raw[i] == '<': its kind and, through length, how much it takes.
Tag readTag(QStringView raw, qsizetype i, bool webVtt, qsizetype& length)
{
    // Counted from the "<" itself, so a tag may take 256 characters with both brackets; one whose
    // ">" lies further on is text.
    const qsizetype limit = std::min(raw.size(), i + kMaxMarkupLength);
    qsizetype j = i + 1;
    const bool closing = j < limit && raw[j] == u'/';
    if (closing)
        ++j;
    const qsizetype nameBegin = j;
    while (j < limit && isAsciiLetter(raw[j]))
        ++j;
    const QStringView name = raw.sliced(nameBegin, j - nameBegin);
    bool timestamp = false;
    // No letters follow the bracket: "</>" is text in every markup, and "<3" is text outside
    // WebVTT.
    if (name.isEmpty()) {
        // WebVTT's karaoke timestamps, <00:01.500>.
        if (!webVtt || closing)
            return Tag::None;
        while (j < limit && (raw[j].isDigit() || raw[j] == u':' || raw[j] == u'.'))
            ++j;
        timestamp = j > nameBegin;
        if (!timestamp)
            return Tag::None;
    } else if (!isKnownTag(name)) {
        return Tag::None;
    }
    // The name must end where its letters do: "<b1>" reads the name "b" but is text, while
    // "<c.loud>", "<br/>" and "<font color=red>" pass.
    if (j < limit && !timestamp && raw[j] != u'>' && raw[j] != u' ' && raw[j] != u'\t' && raw[j] != u'.' &&
        raw[j] != u'/')
        return Tag::None;
    // Attributes are skipped unread. Another "<" or a line end before the ">" means the tag was
    // never closed, so its "<" is shown and what follows is read afresh.
    while (j < limit && raw[j] != u'>' && raw[j] != u'<' && raw[j] != u'\n' && raw[j] != u'\r')
        ++j;
    if (j >= limit || raw[j] != u'>')
        return Tag::None;
    length = j + 1 - i;
    if (timestamp)
        return Tag::Dropped;
    if (name.compare(u"i", Qt::CaseInsensitive) == 0)
        return closing ? Tag::ItalicClose : Tag::ItalicOpen;
    if (name.compare(u"br", Qt::CaseInsensitive) == 0)
        return Tag::LineBreak;
    return Tag::Dropped;
}

// The end of a brace code at raw[i] == '{' ({\an8}, {y:i}, {c:$0000ff}), or
// -1 when this "{" is text.
qsizetype braceEnd(QStringView raw, qsizetype i)
{
    const qsizetype limit = std::min(raw.size(), i + kMaxMarkupLength);
    if (i + 2 >= limit)
        return -1;
    const bool ass = raw[i + 1] == u'\\';
    const bool microDvd = isAsciiLetter(raw[i + 1]) && raw[i + 2] == u':';
    if (!ass && !microDvd)
        return -1;
    // The index returned is one past the "}". A second "{" ends the search, so in "{\an8{\i1}" the
    // first brace is text and the second still starts a code.
    for (qsizetype j = i + 2; j < limit; ++j) {
        if (raw[j] == u'}')
            return j + 1;
        if (raw[j] == u'\n' || raw[j] == u'\r' || raw[j] == u'{')
            return -1;
    }
    return -1;
}

int digitValue(QChar c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (hex && lower(c) >= u'a' && lower(c) <= u'f')
        return lower(c).unicode() - u'a' + 10;
    return -1;
}

// WebVTT's character references: the few cue text uses by name, and
// numeric ones. An unknown one stays as it is written.
qsizetype readReference(QStringView raw, qsizetype i, char32_t& decoded)
{
    static constexpr std::array<std::pair<QStringView, char32_t>, 6> named{{{u"&amp;", u'&'},
                                                                            {u"&lt;", u'<'},
                                                                            {u"&gt;", u'>'},
                                                                            {u"&nbsp;", 0xA0},
                                                                            {u"&lrm;", 0x200E},
                                                                            {u"&rlm;", 0x200F}}};
    // The longest reference accepted is "&#x", seven digits and ";", 11 characters, so a window of
    // 12 holds it.
    const QStringView rest = raw.sliced(i, std::min<qsizetype>(raw.size() - i, 12));
    for (const auto& [name, c] : named) {
        if (rest.startsWith(name)) {
            decoded = c;
            return name.size();
        }
    }
    if (rest.startsWith(u"&#")) {
        qsizetype j = 2;
        const bool hex = j < rest.size() && (rest[j] == u'x' || rest[j] == u'X');
        if (hex)
            ++j;
        char32_t value = 0;
        const qsizetype digitsBegin = j;
        // Seven digits at most keep value well within 32 bits (0xFFFFFFF at worst). With an
        // eighth, the character at j is no ";" and the reference stays text.
        for (; j < rest.size() && j - digitsBegin < 7; ++j) {
            const int d = digitValue(rest[j], hex);
            if (d < 0)
                break;
            value = value * (hex ? 16 : 10) + char32_t(d);
        }
        // Zero, surrogates and values past U+10FFFF are refused, so QChar::fromUcs4 in addCue gets
        // only valid code points. "&#233;" builds 2, 23, 233 and returns 6.
        if (j > digitsBegin && j < rest.size() && rest[j] == u';' && value > 0 && value <= 0x10FFFF &&
            (value < 0xD800 || value > 0xDFFF)) {
            decoded = value;
            return j + 1;
        }
    }
    return 0;
}

} // namespace

void addCue(CueList& cues, qint64 startMs, qint64 endMs, QStringView raw, Markup markup, CuePlace place)
{
    const bool webVtt = markup == Markup::WebVtt;
    const bool pipes = markup == Markup::Pipes;
    CueWriter out(cues.textToWrite());
    // Italics have four independent sources, and one is enough, so "{\i0}" does not undo an <i>.
    // tagDepth counts open tags, so a nested pair does not end the outer one. Only lineItalic
    // falls at a line's end; the others last into the next line.
    int tagDepth = 0;
    bool cueItalic = false;
    bool assItalic = false;
    bool lineItalic = false;
    bool lineStart = true;
    const auto italic = [&] { return tagDepth > 0 || cueItalic || lineItalic || assItalic; };
    const auto endLine = [&] {
        out.endLine();
        lineItalic = false;
        lineStart = true;
    };

    for (qsizetype i = 0; i < raw.size();) {
        const QChar c = raw[i];
        // lineStart stays set here, so blanks on either side of the slash are skipped: " /
        // one|two" writes "<i>one</i>", then "two" upright.
        if (lineStart && pipes) {
            if (c == u' ' || c == u'\t') {
                ++i;
                continue;
            }
            // The slash that makes a whole line italic.
            if (c == u'/') {
                lineItalic = true;
                ++i;
                continue;
            }
        }
        if (c != u' ' && c != u'\t')
            lineStart = false;
        if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') {
            ++i;
            continue;
        }
        if (c == u'\n' || c == u'\r' || (pipes && c == u'|')) {
            endLine();
            ++i;
            continue;
        }
        if (c == u'<') {
            qsizetype length = 0;
            const Tag tag = readTag(raw, i, webVtt, length);
            if (tag != Tag::None) {
                // The depth stops at 0, so a stray "</i>" cannot cancel the "<i>" after it.
                if (tag == Tag::ItalicOpen)
                    ++tagDepth;
                else if (tag == Tag::ItalicClose)
                    tagDepth = std::max(0, tagDepth - 1);
                else if (tag == Tag::LineBreak)
                    endLine();
                i += length;
                continue;
            }
        }
        if (c == u'{' && !webVtt) {
            if (const qsizetype end = braceEnd(raw, i); end > 0) {
                // What stands between the braces, never empty: "{\an8}" at 0 has end 6, which
                // leaves the four characters "\an8".
                const QStringView code = raw.sliced(i + 1, end - i - 2);
                // A backslash code may hold several tags, so "\i1" is looked for anywhere in it.
                // Otherwise the code is a letter and a colon, which sliced(2) passes over: in
                // "{Y:i}a|b" both lines are italic, in "{y:i}a|b" only the first.
                if (code[0] == u'\\') {
                    if (code.contains(u"\\i1"))
                        assItalic = true;
                    else if (code.contains(u"\\i0"))
                        assItalic = false;
                } else if (lower(code[0]) == u'y' && code.sliced(2).contains(u'i', Qt::CaseInsensitive)) {
                    (code[0] == u'Y' ? cueItalic : lineItalic) = true;
                }
                i = end;
                continue;
            }
        }
        if (c == u'&' && webVtt) {
            char32_t decoded = 0;
            if (const qsizetype length = readReference(raw, i, decoded); length > 0) {
                // A character past U+FFFF comes as two UTF-16 units, and the writer takes one at a
                // time. What is decoded is not read as markup again: "&lt;i&gt;" shows as "<i>".
                for (const char16_t unit : QChar::fromUcs4(decoded))
                    out.text(QChar(unit), italic());
                i += length;
                continue;
            }
        }
        // Also reached by a "<", "{" or "&" that turned out to be text; CueWriter escapes what
        // needs it.
        out.text(c, italic());
        ++i;
    }
    // May still write a closing "</i>", so it comes before the cue is added.
    out.finish();
    cues.add(startMs, endMs, place);
}

} // namespace kadrix::subtitles
