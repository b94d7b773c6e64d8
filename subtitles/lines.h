// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lines of a subtitle text, as views into it: no line is copied.

#include <QStringView>

namespace kadrix::subtitles {

class LineReader {
public:
    // A line ends in LF, CR or CRLF, whichever each line has: files written
    // on Windows, Unix and old Macs, and files pieced together from them.
    explicit LineReader(QStringView text) : m_text(text) {}

    // The next line, its position in the text kept in begin(); false at the end.
    bool next(QStringView& line)
    {
        if (m_pos >= m_text.size())
            return false;
        m_begin = m_pos;
        qsizetype stop = m_begin;
        while (stop < m_text.size() && m_text[stop] != u'\n' && m_text[stop] != u'\r')
            ++stop;
        m_pos = stop + 1;
        if (stop + 1 < m_text.size() && m_text[stop] == u'\r' && m_text[stop + 1] == u'\n')
            ++m_pos;
        line = m_text.sliced(m_begin, stop - m_begin);
        return true;
    }

    qsizetype begin() const { return m_begin; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    qsizetype m_begin = 0;
};

inline bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace kadrix::subtitles
