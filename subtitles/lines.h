// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lines of a subtitle text, as views into it: no line is copied.

#include <QStringView>

namespace kadrix::subtitles {

class LineReader {
public:
    // Lines end in LF (a CR before it dropped) or, in files that hold no LF
    // at all, as old Mac editors wrote them, in CR.
    explicit LineReader(QStringView text) : m_text(text), m_end(text.contains(u'\n') ? u'\n' : u'\r') {}

    // The next line, its position in the text kept in begin(); false at the end.
    bool next(QStringView& line)
    {
        if (m_pos >= m_text.size())
            return false;
        m_begin = m_pos;
        qsizetype stop = m_text.indexOf(m_end, m_pos);
        if (stop < 0)
            stop = m_text.size();
        m_pos = stop + 1;
        qsizetype end = stop;
        if (end > m_begin && m_text[end - 1] == u'\r')
            --end;
        line = m_text.sliced(m_begin, end - m_begin);
        return true;
    }

    qsizetype begin() const { return m_begin; }

private:
    QStringView m_text;
    char16_t m_end;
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
