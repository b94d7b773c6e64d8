// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/subtitles.h"

#include "subtitles/parsers.h"

namespace kadrix {

// Turns raw bytes into cues in steps that each need the one before, stopping at the first failure,
// so a successful result holds at least one cue.
QString notSubtitlesText()
{
    return QStringLiteral("Nie rozpoznano napisów");
}

Result<Subtitles> parseSubtitleBytes(QByteArrayView bytes, double filmFps)
{
    Subtitles out;
    out.charset = detectCharset(bytes);
    Result<QString> text = decodeSubtitleText(bytes, out.charset);
    if (!text)
        return failure(text.error());
    const SubtitleFormatRow* format = detectSubtitleFormat(*text);
    if (!format)
        return failure(notSubtitlesText());
    out.format = format->format;
    out.cues = format->parse(*text, filmFps);
    // The parser returns cues alone, so the text is asked again for its own rate, and only when it
    // is MicroDVD.
    out.timedByFilmRate = out.format == SubtitleFormat::MicroDvd && microDvdFileRate(*text) == 0;
    // A recognised format can still give no cues: a text of just "WEBVTT" passes detection by its
    // header.
    if (out.cues.empty())
        return failure(notSubtitlesText());
    return out;
}

} // namespace kadrix
