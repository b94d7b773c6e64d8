// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The writing side of cue text, shared by the markups' readers: each feeds
// it the characters it shows, whether each is italic, and its line ends.

#include <QString>

namespace kadrix::subtitles {

// The longest cue text kept; the rest of a longer cue is dropped. Nobody
// reads more over a film, and a file whose one cue is megabytes long would
// keep the page busy laying it out for as long as it shows.
inline constexpr qsizetype kMaxCueTextLength = 4096;

// Writes the cue text onto the end of out, where a cue list keeps all its
// texts (CueList::textToWrite): a line break or the italics' edges are
// written only when text follows them, so no empty line and no empty
// <i></i> is left.
class CueWriter {
public:
    explicit CueWriter(QString& out) : m_out(out), m_begin(out.size()) {}

    void text(QChar c, bool italic)
    {
        if (c == u' ' || c == u'\t') {
            if (m_lineHasText)
                ++m_spaces;
            return;
        }
        if (m_full || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return;
        // Cut only before a character, never between the halves of one.
        if (m_out.size() - m_begin + m_spaces + 1 >= kMaxCueTextLength && !c.isLowSurrogate()) {
            m_full = true;
            return;
        }
        if (m_newline) {
            m_out += u'\n';
            m_newline = false;
        }
        // Blanks go outside the italics, on whichever side they stand.
        if (m_open && !italic) {
            m_out += u"</i>";
            m_open = false;
        }
        if (m_spaces > 0) {
            m_out.resize(m_out.size() + m_spaces, u' ');
            m_spaces = 0;
        }
        if (italic && !m_open) {
            m_out += u"<i>";
            m_open = true;
        }
        switch (c.unicode()) {
        case u'&':
            m_out += u"&amp;";
            break;
        case u'<':
            m_out += u"&lt;";
            break;
        case u'>':
            m_out += u"&gt;";
            break;
        default:
            m_out += c;
        }
        m_lineHasText = true;
    }

    // Italics close at every line's end and open again on the next line
    // that needs them: the same on screen, and each line reads on its own.
    void endLine()
    {
        if (m_open) {
            m_out += u"</i>";
            m_open = false;
        }
        if (m_lineHasText)
            m_newline = m_out.size() > m_begin;
        m_lineHasText = false;
        m_spaces = 0;
    }

    // Closes what is open; the text is then all written.
    void finish() { endLine(); }

private:
    QString& m_out;
    const qsizetype m_begin;
    bool m_open = false;
    bool m_full = false;
    bool m_newline = false;
    bool m_lineHasText = false;
    int m_spaces = 0;
};

} // namespace kadrix::subtitles
