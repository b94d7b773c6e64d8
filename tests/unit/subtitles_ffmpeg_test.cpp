// SPDX-License-Identifier: GPL-3.0-or-later
// The parsers against ffmpeg's subtitle demuxers on a corpus of every format
// in the charsets it comes in: the same cues (start, end, text) as
// `ffmpeg -sub_charenc CHARSET -i FILE -f webvtt -`, except where a case
// says why not. ffmpeg is a peer, not the truth: every case is also held
// to the cues the file was written from.
#include "subtitles/subtitles.h"
#include "subtitles/timing.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using kadrix::Cue;

struct Source {
    qint64 start;
    qint64 end;
    const char* lines[2];
    bool italic;
};

// Times on whole seconds, so that every format (TMPlayer counts seconds,
// MPL2 tenths, MicroDVD at 25 fps frames of 40 ms) can hold them exactly.
const std::vector<Source>& source()
{
    static const std::vector<Source> s{
        {1000, 3000, {"Gdzie byłeś całą noc?", "Szukałem cię wszędzie."}, false},
        {4000, 6000, {"Źle się czuję.", nullptr}, true},
        {7000, 9000, {"Ala & Jaś, ąę śź ĄĘ ŚŹ", "Ósmy raz, żółw."}, false},
        {12000, 14000, {"Łódź odpływa.", nullptr}, false},
    };
    return s;
}

// The cue text each source cue is to become.
std::vector<Cue> expectedCues()
{
    std::vector<Cue> out;
    for (const Source& s : source()) {
        QString text;
        for (const char* line : s.lines) {
            if (!line)
                continue;
            if (!text.isEmpty())
                text += u'\n';
            QString escaped = QString::fromUtf8(line).replace(u'&', QStringLiteral("&amp;"));
            text += s.italic ? QStringLiteral("<i>%1</i>").arg(escaped) : escaped;
        }
        out.push_back(Cue{s.start, s.end, text});
    }
    return out;
}

QString clock(qint64 ms, QChar fractionSeparator)
{
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(fractionSeparator)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString pipes(const Source& s)
{
    QString out;
    for (const char* line : s.lines) {
        if (!line)
            continue;
        if (!out.isEmpty())
            out += u'|';
        out += (s.italic ? QStringLiteral("/") : QString()) + QString::fromUtf8(line);
    }
    return out;
}

QString tagged(const Source& s, bool webVtt)
{
    QString out;
    for (const char* line : s.lines) {
        if (!line)
            continue;
        QString text = QString::fromUtf8(line);
        if (webVtt)
            text.replace(u'&', QStringLiteral("&amp;"));
        out += (s.italic ? QStringLiteral("<i>%1</i>").arg(text) : text) + u'\n';
    }
    return out;
}

// An Advanced SubStation event's text: italics from the style (the plain
// form) or from override tags, and in the tagged form a sign's drawing
// before the last cue and a hard space in it, neither of them words.
QString assText(const Source& s, bool tags)
{
    QString out;
    for (const char* line : s.lines) {
        if (!line)
            continue;
        if (!out.isEmpty())
            out += QStringLiteral("\\N");
        out += QString::fromUtf8(line);
    }
    if (tags && s.italic)
        out = QStringLiteral("{\\i1}") + out + QStringLiteral("{\\i0}");
    if (tags && s.start == source().back().start)
        out = QStringLiteral("{\\p1}m 0 0 l 100 0 100 100{\\p0}") + out.replace(u' ', QStringLiteral("\\h"));
    return out;
}

QString renderAss(bool tags)
{
    QString out = QStringLiteral(
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
        "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
        "Style: Default,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,"
        "20,20,30,1\r\n"
        "Style: Kursywa,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,-1,0,0,100,100,0,0,1,2,1,2,"
        "20,20,30,1\r\n\r\n[Events]\r\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
    const auto time = [](qint64 ms) { return clock(ms, u'.').sliced(1, 10); };
    for (const Source& s : source()) {
        out += QStringLiteral("Dialogue: 0,%1,%2,%3,,0,0,0,,%4\r\n")
                   .arg(time(s.start), time(s.end),
                        s.italic && !tags ? QStringLiteral("Kursywa") : QStringLiteral("Default"),
                        assText(s, tags));
        out += QStringLiteral("Comment: 0,%1,%2,Default,,0,0,0,,uwaga tłumacza\r\n")
                   .arg(time(s.start), time(s.end));
    }
    return out;
}

QString render(const QString& format)
{
    if (format.startsWith(u"Advanced SubStation"))
        return renderAss(format.endsWith(u"override tags"));

    QString out;
    int n = 0;
    if (format == u"WebVTT")
        out += QStringLiteral("WEBVTT\n\n");
    if (format == u"MicroDVD")
        out += QStringLiteral("{1}{1}25\n");
    for (const Source& s : source()) {
        ++n;
        if (format == u"SubRip")
            out += QStringLiteral("%1\r\n%2 --> %3\r\n%4\r\n")
                       .arg(n)
                       .arg(clock(s.start, u','), clock(s.end, u','),
                            tagged(s, false).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        else if (format == u"WebVTT")
            out += QStringLiteral("%1 --> %2\n%3\n")
                       .arg(clock(s.start, u'.'), clock(s.end, u'.'), tagged(s, true));
        else if (format == u"MicroDVD")
            out += QStringLiteral("{%1}{%2}%3\n").arg(s.start / 40).arg(s.end / 40).arg(pipes(s));
        else if (format == u"MPL2")
            out += QStringLiteral("[%1][%2]%3\n").arg(s.start / 100).arg(s.end / 100).arg(pipes(s));
        else if (format == u"TMPlayer")
            out += QStringLiteral("%1:%2\n%3:\n")
                       .arg(clock(s.start, u'.').first(8), pipes(s), clock(s.end, u'.').first(8));
        else if (format == u"TMPlayer, no end lines")
            out += QStringLiteral("%1:%2\n").arg(clock(s.start, u'.').first(8), pipes(s));
    }
    return out;
}

QByteArray encode(const QString& text, const QString& charset)
{
    if (charset == u"UTF-8 BOM")
        return "\xEF\xBB\xBF" + text.toUtf8();
    const bool bom = charset.startsWith(u"UTF-16");
    QStringEncoder encoder(charset.toLatin1().constData(),
                           bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    EXPECT_TRUE(encoder.isValid()) << charset.toStdString();
    return encoder(text);
}

// Cues of ffmpeg's WebVTT output, as it writes them: "mm:ss.ttt" or
// "hh:mm:ss.ttt" times, raw text.
std::vector<Cue> readFfmpegVtt(const QString& vtt)
{
    std::vector<Cue> cues;
    const auto time = [](QStringView t) {
        const auto parts = t.split(u':');
        qint64 ms = 0;
        for (const QStringView part : parts)
            ms = ms * 60 * 1000 + qint64(part.toDouble() * 1000 + 0.5);
        return ms;
    };
    for (const QString& block : vtt.split(QStringLiteral("\n\n"))) {
        const qsizetype arrow = block.indexOf(QStringLiteral(" --> "));
        if (arrow < 0)
            continue;
        const qsizetype eol = block.indexOf(u'\n');
        const QStringView timing = QStringView(block).first(eol < 0 ? block.size() : eol);
        Cue cue;
        cue.startMs = time(timing.first(arrow));
        cue.endMs = time(timing.sliced(arrow + 5).split(u' ').front());
        cue.text = eol < 0 ? QString() : block.sliced(eol + 1).trimmed();
        cues.push_back(cue);
    }
    return cues;
}

// The two sides written alike: ffmpeg writes "&" and "<" raw and may keep
// one <i> over two lines, which show the same on screen.
QString comparable(QString text, bool ours)
{
    if (ours)
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.replace(QStringLiteral("</i>\n<i>"), QStringLiteral("\n"));
}

struct Case {
    QString format;
    QString charset;
    // Empty when ffmpeg is to give the same cues; else why not, and what
    // the difference must be.
    const char* why = "";
    std::function<void(const std::vector<Cue>& ours, const std::vector<Cue>& ffmpeg)> differs = {};
};

QString slashItalics(QString text)
{
    static const QRegularExpression italicLine(QStringLiteral("<i>([^<]*)</i>"));
    return text.replace(italicLine, QStringLiteral("/\\1"));
}

// TMPlayer's reader in ffmpeg keeps a line's leading "/" as text; Kadrix
// makes the line italic, as it does in MicroDVD and MPL2, where ffmpeg does too.
void slashKeptAsText(const std::vector<Cue>& ours, const std::vector<Cue>& ffmpeg)
{
    ASSERT_EQ(ours.size(), ffmpeg.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].startMs, ffmpeg[i].startMs);
        EXPECT_EQ(ours[i].endMs, ffmpeg[i].endMs);
        EXPECT_EQ(slashItalics(comparable(ours[i].text, true)), comparable(ffmpeg[i].text, false));
    }
}

// Without end lines, ffmpeg shows a line until the next starts, however
// late, and the last one for 1193 hours; Kadrix for at most its reading time.
void tmPlayerEnds(const std::vector<Cue>& ours, const std::vector<Cue>& ffmpeg)
{
    ASSERT_EQ(ours.size(), ffmpeg.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].startMs, ffmpeg[i].startMs);
        EXPECT_EQ(ours[i].endMs, std::min(ffmpeg[i].endMs,
                                          ours[i].startMs + kadrix::subtitles::readingTimeMs(ours[i].text)));
        EXPECT_EQ(slashItalics(comparable(ours[i].text, true)), comparable(ffmpeg[i].text, false));
    }
}

// ffmpeg's conversion to WebVTT keeps a sign's drawing commands and "\\h"
// as text; Kadrix drops the drawing and shows "\\h" as the space it is.
void drawingKeptAsText(const std::vector<Cue>& ours, const std::vector<Cue>& ffmpeg)
{
    ASSERT_EQ(ours.size(), ffmpeg.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].startMs, ffmpeg[i].startMs);
        EXPECT_EQ(ours[i].endMs, ffmpeg[i].endMs);
        QString theirs = comparable(ffmpeg[i].text, false);
        if (i + 1 == ours.size())
            theirs = theirs.remove(QStringLiteral("m 0 0 l 100 0 100 100"))
                         .replace(QStringLiteral("\\h"), QStringLiteral(" "));
        EXPECT_EQ(comparable(ours[i].text, true), theirs);
    }
}

// ffmpeg's reader turns UTF-16 to UTF-8 itself, and -sub_charenc then
// recodes the UTF-8 once more: cues are lost ("Unable to recode subtitle
// event") or garbled.
void utf16Garbled(const std::vector<Cue>&, const std::vector<Cue>& ffmpeg)
{
    EXPECT_NE(ffmpeg, expectedCues());
    EXPECT_LT(ffmpeg.size(), expectedCues().size());
}

TEST(SubtitlesAgainstFfmpeg, Corpus)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    const char* utf16 = "ffmpeg recodes UTF-16 twice: cues lost or garbled";
    const char* slash = "ffmpeg keeps TMPlayer's italic \"/\" as text";
    const std::vector<Case> corpus{
        {QStringLiteral("SubRip"), QStringLiteral("UTF-8")},
        {QStringLiteral("SubRip"), QStringLiteral("UTF-8 BOM")},
        {QStringLiteral("SubRip"), QStringLiteral("UTF-16LE"), utf16, utf16Garbled},
        {QStringLiteral("SubRip"), QStringLiteral("UTF-16BE"), utf16, utf16Garbled},
        {QStringLiteral("SubRip"), QStringLiteral("windows-1250")},
        {QStringLiteral("SubRip"), QStringLiteral("ISO-8859-2")},
        {QStringLiteral("WebVTT"), QStringLiteral("UTF-8")},
        {QStringLiteral("WebVTT"), QStringLiteral("UTF-16LE"), utf16, utf16Garbled},
        {QStringLiteral("MicroDVD"), QStringLiteral("UTF-8")},
        {QStringLiteral("MicroDVD"), QStringLiteral("windows-1250")},
        {QStringLiteral("MicroDVD"), QStringLiteral("ISO-8859-2")},
        {QStringLiteral("MPL2"), QStringLiteral("UTF-8")},
        {QStringLiteral("MPL2"), QStringLiteral("windows-1250")},
        {QStringLiteral("MPL2"), QStringLiteral("ISO-8859-2")},
        {QStringLiteral("TMPlayer"), QStringLiteral("windows-1250"), slash, slashKeptAsText},
        {QStringLiteral("TMPlayer"), QStringLiteral("ISO-8859-2"), slash, slashKeptAsText},
        {QStringLiteral("TMPlayer, no end lines"), QStringLiteral("windows-1250"),
         "ffmpeg shows a line until the next, the last for 1193 h; Kadrix at most its reading time",
         tmPlayerEnds},
        {QStringLiteral("Advanced SubStation"), QStringLiteral("UTF-8")},
        {QStringLiteral("Advanced SubStation"), QStringLiteral("UTF-8 BOM")},
        {QStringLiteral("Advanced SubStation"), QStringLiteral("windows-1250")},
        {QStringLiteral("Advanced SubStation, override tags"), QStringLiteral("UTF-8"),
         "ffmpeg keeps a drawing's commands and \"\\h\" as text", drawingKeptAsText},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::cout << "| format | charset | ours | ffmpeg | result |\n|---|---|---|---|---|\n";
    for (const Case& c : corpus) {
        SCOPED_TRACE((c.format + u' ' + c.charset).toStdString());
        const QByteArray bytes = encode(render(c.format), c.charset);
        const QString path = dir.filePath(QStringLiteral("corpus"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        const auto parsed = kadrix::parseSubtitleBytes(bytes);
        ASSERT_TRUE(parsed) << parsed.error().toStdString();
        if (!c.format.endsWith(u"no end lines")) {
            EXPECT_EQ(parsed->cues, expectedCues());
        }

        QProcess process;
        QString charenc = c.charset == u"UTF-8 BOM" ? QStringLiteral("UTF-8") : c.charset;
        process.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                               QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-sub_charenc"), charenc, QStringLiteral("-i"), path,
                               QStringLiteral("-f"), QStringLiteral("webvtt"), QStringLiteral("-")});
        ASSERT_TRUE(process.waitForFinished(30000));
        const std::vector<Cue> theirs = readFfmpegVtt(QString::fromUtf8(process.readAllStandardOutput()));

        bool same = theirs.size() == parsed->cues.size();
        for (std::size_t i = 0; same && i < theirs.size(); ++i)
            same = theirs[i].startMs == parsed->cues[i].startMs && theirs[i].endMs == parsed->cues[i].endMs &&
                   comparable(parsed->cues[i].text, true) == comparable(theirs[i].text, false);
        if (*c.why == 0) {
            EXPECT_TRUE(same) << "ffmpeg: " << process.readAllStandardError().toStdString();
        } else {
            EXPECT_FALSE(same) << "said to differ, but ffmpeg now agrees: " << c.why;
            c.differs(parsed->cues.toVector(), theirs);
        }
        std::cout << "| " << c.format.toStdString() << " | " << c.charset.toStdString() << " | "
                  << parsed->cues.size() << " cues | " << theirs.size() << " cues | "
                  << (same ? "equal" : std::string("differs: ") + c.why) << " |\n";
    }
}

} // namespace
