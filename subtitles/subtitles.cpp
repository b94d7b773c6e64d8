// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/subtitles.h"

#include "subtitles/parsers.h"

namespace kadrix {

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
    const std::optional<SubtitleFormat> format = detectSubtitleFormat(*text);
    if (!format)
        return failure(notSubtitlesText());
    out.format = *format;
    switch (*format) {
    case SubtitleFormat::SubRip:
        out.cues = parseSubRip(*text);
        break;
    case SubtitleFormat::WebVtt:
        out.cues = parseWebVtt(*text);
        break;
    case SubtitleFormat::MicroDvd:
        out.cues = parseMicroDvd(*text, filmFps);
        break;
    case SubtitleFormat::Mpl2:
        out.cues = parseMpl2(*text);
        break;
    case SubtitleFormat::TmPlayer:
        out.cues = parseTmPlayer(*text);
        break;
    }
    if (out.cues.empty())
        return failure(notSubtitlesText());
    return out;
}

} // namespace kadrix
