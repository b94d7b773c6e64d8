// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/parsers.h"
#include "subtitles/subtitlefiles.h"
#include "subtitles/subtitles.h"
#include "support/qtprinters.h"
#include "ui/player/state/notes.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace kadrix {

// GoogleTest finds this by argument-dependent lookup, which is why it stands in Cue's own
// namespace and not in the unnamed one below. A failed comparison then shows readable cues in
// place of raw bytes. Fields at their usual values are left out, so a plain cue prints as {1000,
// 2000, "x"}.
void PrintTo(const Cue& cue, std::ostream* os)
{
    *os << "{" << cue.startMs << ", " << cue.endMs << ", \"" << cue.text.toStdString() << "\""
        << (cue.top ? ", top" : "");
    // A negative position means that none was given, as the -1 in the WebVTT cases. Zero is a real
    // place at the edge, so it is printed.
    if (cue.position >= 0)
        *os << ", position " << cue.position;
    // Printed as the enum's number, which has to be looked up in CueAlign.
    if (cue.align != CueAlign::Usual)
        *os << ", align " << int(cue.align);
    *os << "}";
}

} // namespace kadrix

namespace {

using kadrix::Cue;
using kadrix::CueAlign;
using kadrix::SubtitleFormat;

// Sets only the times and the text; top, position and align stay at Cue's own defaults. A case
// that expects placement must use topCue or placedCue. The text is the finished one, with escapes
// and <i> tags as the parser is to give them.
Cue cue(qint64 start, qint64 end, const char* utf8)
{
    return Cue{start, end, QString::fromUtf8(utf8)};
}

// The fourth field of Cue is the top flag. Use this for cues moved up by an alignment tag, a style
// or a WebVTT line setting that have no place across the picture.
Cue topCue(qint64 start, qint64 end, const char* utf8)
{
    return Cue{start, end, QString::fromUtf8(utf8), true};
}

// A cue its WebVTT file places across the picture.
Cue placedCue(qint64 start, qint64 end, const char* utf8, bool top, qint8 position, CueAlign align)
{
    return Cue{start, end, QString::fromUtf8(utf8), top, position, align};
}

// Takes the length from the view and not from a terminating NUL, so zero bytes inside a file
// survive, as the PNG case of NotSubtitlesIsAnError needs. The bytes are copied, so the view may
// point into a string that is gone after the call.
QByteArray bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// One whole file and what must come of it. ReadsEachFormatByItsContent and EveryLineEndAlike both
// walk these cases, so a new one has to hold with its line ends replaced by CR, LF, CRLF or a mix,
// not only as typed.
struct ParseCase {
    const char* name;
    // A view of a string literal, which lives as long as the program. Built from a plain literal
    // it ends at the first NUL, so a file with zero bytes would need its length given.
    std::string_view file;
    // What detection must answer. It is compared with the result and not handed to the parser.
    SubtitleFormat format;
    std::vector<Cue> cues;
};

// Whole files, UTF-8, through format detection and the format's parser.
const std::vector<ParseCase>& parseCases()
{
    // Two sums explain the odd end times. Without a rate MicroDVD counts at 23.976 frames a
    // second: frame 2400 is at 100100 ms, frame 2450 at 102186. A cue without an end lasts until
    // the next start, but at most its reading time of 2000 ms plus 60 a character, line breaks
    // counted and tags not. So "trzeci" (6 characters) from 6000 ends at 8360, and "Ala ma",
    // "kota" (11 with the break) from 1000 at 3660, while "Dwa" could last 2180 ms but is cut by
    // the next cue at 102186.
    static const std::vector<ParseCase> cases{
        {"subrip",
         "1\r\n00:00:01,000 --> 00:00:02,500\r\nPierwsza linia\r\ndruga linia\r\n\r\n"
         "2\r\n00:00:03,000 --> 00:00:04,000\r\nKoniec.\r\n",
         SubtitleFormat::SubRip,
         {cue(1000, 2500, "Pierwsza linia\ndruga linia"), cue(3000, 4000, "Koniec.")}},
        {"subrip without blank lines or numbers",
         "00:00:01,000 --> 00:00:02,000\nRaz\n2\n00:00:03,000 --> 00:00:04,000\nDwa\n",
         SubtitleFormat::SubRip,
         {cue(1000, 2000, "Raz"), cue(3000, 4000, "Dwa")}},
        {"subrip after a note, dots, short fraction, coordinates",
         "Napisy zrobione przez nas\n\n1\n0:00:01.5 --> 0:00:02.25  X1:10 X2:20\nTak\n",
         SubtitleFormat::SubRip,
         {cue(1500, 2250, "Tak")}},
        {"subrip markup",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>Ala</i> ma <b>kota</b> & <font color=\"red\">psa</font> <3\n"
         "{\\an8}<I>u góry</I>\n",
         SubtitleFormat::SubRip,
         {topCue(1000, 2000, "<i>Ala</i> ma kota &amp; psa &lt;3\n<i>u góry</i>")}},
        {"subrip placed by the borrowed alignment tags",
         "1\n00:00:01,000 --> 00:00:02,000\n{\\an2}na dole\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\a6}stara "
         "góra\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\n{\\b1\\an7}u góry {\\an2}\n\n"
         "4\n00:00:07,000 --> 00:00:08,000\n{\\alpha&H80&}{\\an}nic\n\n"
         "5\n00:00:09,000 --> 00:00:10,000\n{\\an88}{\\an0008}{\\a}ani {\\an8 tu\n\n"
         "6\n00:00:11,000 --> 00:00:12,000\n{\\an9}w prawym rogu\n\n"
         "7\n00:00:13,000 --> 00:00:14,000\n{\\a5}z lewej\n\n"
         "8\n00:00:15,000 --> 00:00:16,000\n{\\b1}gruby {\\an8 bez końca\n",
         SubtitleFormat::SubRip,
         {cue(1000, 2000, "na dole"), topCue(3000, 4000, "stara góra"), topCue(5000, 6000, "u góry"),
          cue(7000, 8000, "nic"), cue(9000, 10000, "ani {\\an8 tu"), topCue(11000, 12000, "w prawym rogu"),
          topCue(13000, 14000, "z lewej"), cue(15000, 16000, "gruby {\\an8 bez końca")}},
        {"subrip italics over two lines",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>jeden\ndwa</i> trzy\n",
         SubtitleFormat::SubRip,
         {cue(1000, 2000, "<i>jeden</i>\n<i>dwa</i> trzy")}},
        {"subrip whose last line is a number, at the end of the file",
         "1\n00:00:01,000 --> 00:00:02,000\nRok\n1984\n",
         SubtitleFormat::SubRip,
         {cue(1000, 2000, "Rok\n1984")}},
        {"subrip whose last cue is a number, without a final newline",
         "1\n00:00:01,000 --> 00:00:02,000\nRok\n\n2\n00:00:03,000 --> 00:00:04,000\n1984",
         SubtitleFormat::SubRip,
         {cue(1000, 2000, "Rok"), cue(3000, 4000, "1984")}},
        {"subrip broken timing skips its block",
         "1\n00:00:01,000 --> 00:0x:02,000\nzły\n\n2\n00:00:03,000 --> 00:00:04,000\ndobry\n",
         SubtitleFormat::SubRip,
         {cue(3000, 4000, "dobry")}},
        {"webvtt",
         "WEBVTT - film\n\nNOTE to nie napis\n\nSTYLE\n::cue { color: red }\n\nid-1\n"
         "00:01.000 --> 00:02.000 align:start line:0\n<v Ala>Cześć &amp; <c.red>hej</c> &lt;3 <i>kur</i>\n\n"
         "01:00:00.000 --> 01:00:01.000\n<00:00:01.500>b &nbsp;x &#x105;\n",
         SubtitleFormat::WebVtt,
         {placedCue(1000, 2000, "Cześć &amp; hej &lt;3 <i>kur</i>", true, -1, CueAlign::Start),
          cue(3600000, 3601000, "b \u00a0x ą")}},
        {"webvtt's own placement",
         "WEBVTT\n\n00:01.000 --> 00:02.000 line:-1 position:10%,line-left\talign:end\nA\n\n"
         "00:03.000 --> 00:04.000 line:10%,end\nB\n\n00:05.000 --> 00:06.000 line:80% align:middle\nC\n\n"
         "00:07.000 --> 00:08.000 line:x position:200% align:sideways size:50%\nD\n\n"
         "00:09.000 --> 00:10.000 line:nan line:1e999 position:nan% position:-1% position:1e999% :5 align: "
         "position:99.6%\nE\n",
         SubtitleFormat::WebVtt,
         {placedCue(1000, 2000, "A", false, 10, CueAlign::End), topCue(3000, 4000, "B"),
          placedCue(5000, 6000, "C", false, -1, CueAlign::Center), cue(7000, 8000, "D"),
          placedCue(9000, 10000, "E", false, 100, CueAlign::Usual)}},
        {"webvtt: a blank line ends the cue, before a note and an identifier",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n\nNOTE nie do cue\n\nid-2\n00:03.000 --> 00:04.000\nB\n\n"
         "3\n00:05.000 --> 00:06.000\nC\n",
         SubtitleFormat::WebVtt,
         {cue(1000, 2000, "A"), cue(3000, 4000, "B"), cue(5000, 6000, "C")}},
        {"webvtt keeps a pipe as text",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nto | tamto\n",
         SubtitleFormat::WebVtt,
         {cue(1000, 2000, "to | tamto")}},
        {"webvtt with a byte order mark",
         "\xEF\xBB\xBFWEBVTT\n\n00:00.500 --> 00:01.000\nA\n",
         SubtitleFormat::WebVtt,
         {cue(500, 1000, "A")}},
        {"microdvd with its frame rate",
         "{1}{1}25\n{25}{50}/Kursywa|zwykła\n{75}{100}{y:i}Cała|druga\n"
         "{125}{150}{Y:i}obie|linie\n{175}{200}{c:$0000ff}{f:Arial}kolor\n",
         SubtitleFormat::MicroDvd,
         {cue(1000, 2000, "<i>Kursywa</i>\nzwykła"), cue(3000, 4000, "<i>Cała</i>\ndruga"),
          cue(5000, 6000, "<i>obie</i>\n<i>linie</i>"), cue(7000, 8000, "kolor")}},
        {"microdvd at the default rate",
         "{0}{24}Raz\n{2400}{}Dwa\n{2450}{2500}Trzy\n",
         SubtitleFormat::MicroDvd,
         {cue(0, 1001, "Raz"), cue(100100, 102186, "Dwa"), cue(102186, 104271, "Trzy")}},
        {"mpl2",
         "[10][25]/Ala|ma kota\n[30][45]drugi\nśmieci\n[50][]trzeci\n",
         SubtitleFormat::Mpl2,
         {cue(1000, 2500, "<i>Ala</i>\nma kota"), cue(3000, 4500, "drugi"), cue(5000, 7360, "trzeci")}},
        {"mpl2 open cues sharing a start both end at the next start",
         "[10][]A\n[10][]B\n[30][40]C\n",
         SubtitleFormat::Mpl2,
         {cue(1000, 3000, "A"), cue(1000, 3000, "B"), cue(3000, 4000, "C")}},
        {"tmplayer and its variants",
         "00:00:01:Ala ma|kota\n00:00:04=drugi\n0:00:06:/trzeci\n00:01:00,1=pierwsza\n00:01:00,2=druga\n"
         "00:01:02:\n00:01:30:koniec\n",
         SubtitleFormat::TmPlayer,
         {cue(1000, 3660, "Ala ma\nkota"), cue(4000, 6000, "drugi"), cue(6000, 8360, "<i>trzeci</i>"),
          cue(60000, 62000, "pierwsza\ndruga"), cue(90000, 92360, "koniec")}},
        {"advanced substation",
         "\xEF\xBB\xBF[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\n\r\n[V4+ Styles]\r\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
         "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
         "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
         "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,"
         "10,10,10,1\r\n"
         "Style: Myśli,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,-1,0,0,100,100,0,0,1,2,2,2,"
         "10,10,10,1\r\n"
         "Style: Góra,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,8,"
         "10,10,10,1\r\n\r\n[Events]\r\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
         "Dialogue: 0,0:00:01.00,0:00:03.50,Default,Ala,0,0,0,,Pierwsza linia\\Ndruga, z przecinkiem\r\n"
         "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,notatka tłumacza\r\n"
         "Dialogue: 0,0:00:02.00,0:00:04.00,Myśli,,0,0,0,,Myślę {\\i0}więc{\\i1} jestem\r\n"
         "Dialogue: 0,0:00:05.00,0:00:06.00,Góra,,0,0,0,,Napis u góry\r\n"
         "Dialogue: "
         "0,0:00:07.00,0:00:08.00,Default,,0,0,0,,{\\an8\\fs30\\c&H00FF00&}tytuł{\\i1}\\nkursywa\r\n"
         "Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,"
         "{\\pos(10,10)\\p1}m 0 0 l 100 0 100 100{\\p0}znak\\h\\hdrogowy\r\n"
         "Dialogue: 0,0:00:11.00,0:00:12.00,*Default,,0,0,0,,{\\a6}stara góra {uwaga} a < b & c {otwarty\r\n"
         "Dialogue: 0,0:00:13.00,0:00:14.00,Nieznany,,0,0,0,,{\\i1}raz{\\r} dwa {\\rMyśli}trzy\r\n"
         "Dialogue: 0,0:00:15.00,0:00:15.00,Default,,0,0,0,,bez czasu\r\n"
         "Dialogue: 0,0:01:00.00,0:01:01.00,Default,,0,0,0,,{\\p1}m 0 0 l 1 1{\\p0}\r\n",
         SubtitleFormat::Ass,
         {cue(1000, 3500, "Pierwsza linia\ndruga, z przecinkiem"),
          cue(2000, 4000, "<i>Myślę</i> więc <i>jestem</i>"), topCue(5000, 6000, "Napis u góry"),
          topCue(7000, 8000, "tytuł\n<i>kursywa</i>"), cue(9000, 10000, "znak  drogowy"),
          topCue(11000, 12000, "stara góra  a &lt; b &amp; c {otwarty"),
          cue(13000, 14000, "<i>raz</i> dwa <i>trzy</i>")}},
        {"substation alpha v4, fields in another order",
         "[Script Info]\nScriptType: v4.00\n\n[V4 Styles]\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
         "Bold, "
         "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\n"
         "Style: Default,Tahoma,24,16777215,65535,65535,-2147483640,-1,0,1,1,2,2,30,30,10,0,0\n"
         "Style: Top,Tahoma,24,16777215,65535,65535,-2147483640,-1,-1,1,1,2,6,30,30,10,0,0\n"
         "Style: Mid,Tahoma,24,16777215,65535,65535,-2147483640,-1,0,1,1,2,8,30,30,10,0,0\n\n[Events]\n"
         "Format: Marked, Style, Start, End, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: Marked=0,Top,0:00:01.00,0:00:02.00,,0000,0000,0000,,Góra, kursywa\n"
         "Dialogue: Marked=0,Default,0:00:03.00,0:00:04.00,,0000,0000,0000,,{\\a2}dół\n"
         "Dialogue: Marked=0,Default,0:00:05.00,0:00:06.00,,0000,0000,0000,,{\\an9}{\\an2}u góry\n"
         "Dialogue: Marked=0,Mid,0:00:07.00,0:00:08.00,,0000,0000,0000,,{\\t(0,500,\\i1)}środek\n",
         SubtitleFormat::Ass,
         {topCue(1000, 2000, "<i>Góra, kursywa</i>"), cue(3000, 4000, "dół"), topCue(5000, 6000, "u góry"),
          cue(7000, 8000, "środek")}},
        {"advanced substation told by its events alone",
         "; zrobione ręcznie\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Sam napis\n",
         SubtitleFormat::Ass,
         {cue(1000, 2000, "Sam napis")}},
    };
    return cases;
}

// Only the bytes are passed, with no file name and no film rate, so format and charset have to
// come from the content. Comparing the whole list also catches a note, a comment or a cue number
// that was wrongly taken for text.
TEST(SubtitleParsing, ReadsEachFormatByItsContent)
{
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        const auto parsed = kadrix::parseSubtitleBytes(bytes(c.file));
        // Fatal, because the lines below read through the result. It ends the whole test at the
        // first case that does not parse, whereas a wrong format or wrong cues are noted and the
        // loop goes on. The trace names the case.
        ASSERT_TRUE(parsed) << parsed.error().toStdString();
        EXPECT_EQ(parsed->format, c.format);
        EXPECT_EQ(parsed->cues, c.cues);
    }
}

// Old Mac editors end lines in CR alone, Windows ones in CRLF, and files
// pieced together from both mix them: every format reads them all alike.
TEST(SubtitleParsing, EveryLineEndAlike)
{
    // Rewrites a file's line ends, taking them from ends in turn. Each CRLF or LF counts as one
    // end: with the mixed style "a\r\nb\nc\n" becomes "a\nb\rc\r\n". The ends list must not be
    // empty, as its size is a divisor.
    const auto withEnds = [](std::string_view file, std::vector<std::string_view> ends) {
        std::string out;
        std::size_t line = 0;
        for (std::size_t i = 0; i < file.size(); ++i) {
            // The CR of a CRLF is dropped here and its LF, next in the loop, writes the new end.
            // Without this step a CRLF file would get two ends a line, and blank lines end cues.
            // The bound keeps a CR in last place from being compared with a byte past the end.
            if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                continue;
            // The counter runs over the whole file, so the mixed style goes through LF, CR, CRLF
            // and begins again. With a single style the remainder is zero each time.
            if (file[i] == '\n')
                out += ends[line++ % ends.size()];
            else
                out += file[i];
        }
        return out;
    };
    // Mixed, no CR comes right before an LF: the two would be one CRLF,
    // and a blank line between them would be gone.
    const std::vector<std::pair<const char*, std::vector<std::string_view>>> styles{
        {"CR", {"\r"}}, {"CRLF", {"\r\n"}}, {"LF", {"\n"}}, {"mixed", {"\n", "\r", "\r\n"}}};
    for (const ParseCase& c : parseCases()) {
        for (const auto& [style, ends] : styles) {
            SCOPED_TRACE(std::string(c.name) + ", " + style);
            // withEnds returns a temporary string that bytes only views. That is sound because the
            // string lives to the end of this full expression and bytes has copied it by then; a
            // view kept in a variable of its own would dangle.
            const auto parsed = kadrix::parseSubtitleBytes(bytes(withEnds(c.file, ends)));
            ASSERT_TRUE(parsed) << parsed.error().toStdString();
            EXPECT_EQ(parsed->format, c.format);
            EXPECT_EQ(parsed->cues, c.cues);
        }
    }
    // The old Mac file a viewer found shown as one line.
    const auto mac =
        kadrix::parseSubtitleBytes("1\r00:00:00,500 --> 00:00:03,900\rPierwsza linia\rdruga linia\r");
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->cues, (std::vector{cue(500, 3900, "Pierwsza linia\ndruga linia")}));
}

// A frame is at its number divided by the rate. In the last check "{1}{1}Tak" has no length, so it
// starts at 1/25 s = 40 ms and runs to the next cue at 2000, before its reading time would end at
// 2220.
TEST(SubtitleParsing, FilmFrameRateUnlessTheFileSays)
{
    // Its first line has the place of a rate line but no text, so it gives neither a rate nor a
    // cue. Frames 50 and 100 at the film's 25 are 2000 and 4000 ms. In the next check the file's
    // own 50 wins over the 25 passed in, which halves both times.
    const std::string_view plain = "{0}{0}\n{50}{100}Tekst\n";
    EXPECT_EQ(kadrix::parseMicroDvd(QString::fromUtf8(plain), 25), (std::vector{cue(2000, 4000, "Tekst")}));
    EXPECT_EQ(kadrix::parseMicroDvd(QString::fromUtf8("{1}{1}50\n{50}{100}Tekst\n"), 25),
              (std::vector{cue(1000, 2000, "Tekst")}));
    // A rate the parser refuses is dropped, never shown; the film's rate stands.
    for (const char* rate : {"0", "-25", "NaN", "inf", "1e308", "1e999", "1000", "0,5", " 25.5.1 "}) {
        SCOPED_TRACE(rate);
        const std::string file = std::string("{1}{1}") + rate + "\n{50}{100}Tekst\n";
        // One comparison proves both halves of the rule: a list of one cue shows that the rate
        // line did not become text, and its times show which rate was used. Had 1000 been
        // accepted, frame 50 would be at 50 ms and not at 2000.
        EXPECT_EQ(kadrix::parseMicroDvd(QString::fromUtf8(file), 25),
                  (std::vector{cue(2000, 4000, "Tekst")}));
    }
    // Text on the first frames is a cue, and so is a number later on.
    EXPECT_EQ(kadrix::parseMicroDvd(QString::fromUtf8("{1}{1}Tak\n{50}{100}25\n"), 25),
              (std::vector{cue(40, 2000, "Tak"), cue(2000, 4000, "25")}));
}

// Only a frame-counted file that does not give its own rate waits for the
// film's, and read at it, frame 500 of a 25 fps film is at 20 s.
TEST(SubtitleParsing, SaysWhenTheFilmsRateDecides)
{
    // A filmFps of 0 means the film's rate is not known; the fallback of 23.976 then puts frame
    // 500 at 500 / 23.976 = 20.854 s. The third row gives the same time from the file's own rate,
    // so only byFilm tells the two apart. MPL2 counts tenths of a second, so 200 is 20 s whatever
    // the film's rate.
    const struct {
        const char* file;
        double filmFps;
        bool byFilm;
        qint64 startMs;
    } cases[] = {
        {"{500}{600}Tekst\n", 0, true, 20854},
        {"{500}{600}Tekst\n", 25, true, 20000},
        {"{1}{1}23.976\n{500}{600}Tekst\n", 25, false, 20854},
        {"{0}{0}25\n{500}{600}Tekst\n", 0, false, 20000},
        {"[200][250]Tekst\n", 25, false, 20000},
        {"1\n00:00:20,000 --> 00:00:24,000\nTekst\n", 25, false, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto parsed = kadrix::parseSubtitleBytes(bytes(c.file), c.filmFps);
        ASSERT_TRUE(parsed) << parsed.error().toStdString();
        EXPECT_EQ(parsed->timedByFilmRate, c.byFilm);
        // Fatal, since front() on an empty list is undefined.
        ASSERT_FALSE(parsed->cues.empty());
        EXPECT_EQ(parsed->cues.front().startMs, c.startMs);
    }
}

// Calls the SubRip parser directly, so format and charset detection play no part: what is tested
// is how times are ordered, bounded and completed once they are read.
TEST(SubtitleParsing, TimesPutRight)
{
    struct Case {
        const char* name;
        std::string_view file;
        std::vector<Cue> cues;
    };
    // The end times follow from a few limits. An end at or before the start is treated as missing:
    // A from 5000 could be read until 7060 but stops at B's 6000, and C, with no cue after it,
    // gets 2060 ms. Times are capped at 2147483647 ms, the largest 32-bit signed value, a little
    // over 596 hours: H is cut there and I, from hour 600, is dropped. 99 hours, 356400000 ms, is
    // still below it.
    const std::vector<Case> cases{
        {"out of order sorted, equal starts in file order",
         "3\n00:00:05,000 --> 00:00:06,000\nC\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n"
         "2\n00:00:01,000 --> 00:00:03,000\nB\n",
         {cue(1000, 2000, "A"), cue(1000, 3000, "B"), cue(5000, 6000, "C")}},
        {"overlapping kept",
         "1\n00:00:01,000 --> 00:00:05,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\nB\n",
         {cue(1000, 5000, "A"), cue(2000, 3000, "B")}},
        {"negative start clamped, wholly negative dropped",
         "1\n-00:00:02,000 --> -00:00:01,000\nprzed\n\n2\n-00:00:01,000 --> 00:00:01,000\nna granicy\n",
         {cue(0, 1000, "na granicy")}},
        {"end before start: until the next, within reading time",
         "1\n00:00:05,000 --> 00:00:01,000\nA\n\n2\n00:00:06,000 --> 00:00:07,000\nB\n\n"
         "3\n00:00:10,000 --> 00:00:10,000\nC\n",
         {cue(5000, 6000, "A"), cue(6000, 7000, "B"), cue(10000, 12060, "C")}},
        {"a cue lasting hours kept", "1\n00:00:01,000 --> 99:00:00,000\nD\n", {cue(1000, 356400000, "D")}},
        {"past 596 hours: a cue starting there dropped, one ending there cut",
         "1\n00:00:01,000 --> 999:00:00,000\nH\n\n2\n600:00:00,000 --> 601:00:00,000\nI\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nJ\n",
         {cue(1000, 2147483647, "H"), cue(5000, 6000, "J")}},
        {"empty cue dropped",
         "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n\n2\n00:00:03,000 --> 00:00:04,000\nE\n",
         {cue(3000, 4000, "E")}},
        {"numbers too long to be times",
         "1\n00:00:01,000 --> 00:00:02,000\nF\n\n2\n"
         "9999999999:00:00,000 --> 9999999999:00:01,000\nG\n",
         {cue(1000, 2000, "F")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kadrix::parseSubRip(QString::fromUtf8(c.file)), c.cues);
    }
}

// The one markup left in these results is a balanced <i>. A <br> turns into a line break, a stray
// </i> vanishes, and unknown or unfinished tags stay as escaped text. Whatever shows a cue as rich
// text relies on this, since the words come from files that anyone may have written.
TEST(SubtitleParsing, CueTextIsNeverHtml)
{
    struct Case {
        std::string_view line;
        const char* text;
    };
    const std::vector<Case> cases{
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"a --> b", "a --&gt; b"},
        {"<Ala> <3 & co", "&lt;Ala&gt; &lt;3 &amp; co"},
        {"<i>nie zamknięta", "<i>nie zamknięta</i>"},
        {"</i>za dużo</i>", "za dużo"},
        {"<b", "&lt;b"},
        {"<br>linia<br/>linia", "linia\nlinia"},
        {"{\\i1}kursywa{\\i0} nie", "<i>kursywa</i> nie"},
        {"{ nawias }", "{ nawias }"},
        {"to | tamto", "to | tamto"},
        {"  spacje   w środku  ", "spacje   w środku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test is the whole text of a cue with fixed times, so only the text can
        // differ between cases. It holds no blank line, which would end the cue early.
        const std::string file = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(c.line) + "\n";
        EXPECT_EQ(kadrix::parseSubRip(QString::fromUtf8(file)), (std::vector{cue(1000, 2000, c.text)}));
    }
}

// A cue of megabytes shows its first few thousand characters, its italics
// closed and no character cut in half; the cues after it are all there.
TEST(SubtitleParsing, AHugeCueIsCut)
{
    // One character above U+FFFF, which UTF-16 stores as two units, a high and a low surrogate. A
    // cut at a fixed number of units can fall between them.
    const QString pair = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString text;
        QString start;
    };
    // Each text strains the limit in another way: 9437184 letters inside an italic that is not
    // closed, 3145728 characters of two units each, and a run of 1048576 spaces that puts the y
    // far beyond the cut. start is what must be left at the front.
    const std::vector<Case> cases{
        {"SubRip", QStringLiteral("<i>") + QString(9 << 20, u'a'), QStringLiteral("<i>aaa")},
        {"SubRip, characters of two halves", pair.repeated(3 << 20), pair + pair},
        {"SubRip, spaces", QStringLiteral("x") + QString(1 << 20, u' ') + QStringLiteral("y"),
         QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + c.text +
                             QStringLiteral("\n\n2\n00:00:03,000 --> 00:00:04,000\npo nim\n");
        const kadrix::CueList cues = kadrix::parseSubRip(file);
        // Both cues must be there before they are indexed. The second one proves that the rest of
        // the long text was passed over and not read as further cues.
        ASSERT_EQ(cues.size(), 2u);
        const QString text = cues[0].text;
        // Sizes are in UTF-16 units: 4096 of text and 16 to spare, in which the closing </i> with
        // its four units fits.
        EXPECT_LE(text.size(), 4096 + 16);
        EXPECT_GE(text.size(), 1);
        EXPECT_TRUE(text.startsWith(c.start)) << text.first(20).toStdString();
        // A high surrogate in last place can only be half a character, as its low half would have
        // to follow.
        EXPECT_FALSE(text.back().isHighSurrogate());
        // The first case opens an italic and does not close it, so the counts agree only if the
        // tag is closed after the cut.
        EXPECT_EQ(text.count(QStringLiteral("<i>")), text.count(QStringLiteral("</i>")));
        EXPECT_EQ(cues[1], cue(3000, 4000, "po nim"));
    }
    // Replacing each b with "b|" doubles the length, and left() cuts it back to 1048576 units: one
    // MPL2 cue of 524288 one-letter lines. The limit has to hold over the joined lines and not for
    // each line alone.
    const QString mpl2 =
        QStringLiteral("[10][20]") + QString(1 << 20, u'b').replace(u'b', QStringLiteral("b|")).left(1 << 20);
    const kadrix::CueList lines = kadrix::parseMpl2(mpl2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].text.size(), 4096 + 16);
}

TEST(SubtitleParsing, NotSubtitlesIsAnError)
{
    // The first four files fit no format. The last three do look like WebVTT, SubRip and
    // SubStation but yield no cue, which has to count as a failure too, or a viewer would get an
    // empty set of subtitles without a word. The PNG has its length of 16 given, since a view made
    // from the bare literal would end at the first NUL, after 8 bytes.
    for (const std::string_view file :
         {std::string_view(""), std::string_view("Zwykły tekst, bez czasów.\nDruga linia.\n"),
          std::string_view("<html><body>strona</body></html>"),
          std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::string_view("WEBVTT\n\nbez czasów\n"),
          std::string_view("1\n00:00:01,000 --> 00:00:02,000\n\n"),
          std::string_view(
              "[Script Info]\nTitle: pusty\n\n[Events]\nComment: 0,0:00:01.00,0:00:02.00,,,0,0,0,,x\n")}) {
        SCOPED_TRACE(std::string(file));
        const auto parsed = kadrix::parseSubtitleBytes(bytes(file));
        // The error is read only once the result is known to hold one.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), QStringLiteral("Nie rozpoznano napisów"));
    }
}

// A line no format reads, in each format, among good ones: the rest stays.
TEST(SubtitleParsing, BrokenLinesSkipped)
{
    // At 10 frames a second a frame is 100 ms, so frames 10 and 40 are at 1000 and 4000. The bad
    // lines have a letter for a number and a brace left open.
    EXPECT_EQ(kadrix::parseMicroDvd(QString::fromUtf8("{10}{20}a\n{x}{30}b\n{30}{40\n{40}{50}c\n"), 10),
              (std::vector{cue(1000, 2000, "a"), cue(4000, 5000, "c")}));
    EXPECT_EQ(kadrix::parseMpl2(QString::fromUtf8("[10][20]a\n[1x][30]b\n[40][50]c\n")),
              (std::vector{cue(1000, 2000, "a"), cue(4000, 5000, "c")}));
    // Refused lines must not count as starts either. If "00:0:02" were read as a time, the first
    // cue would end at 2000; it ends at 3000, where the next good line starts, just short of its
    // reading time of 2060 ms.
    EXPECT_EQ(kadrix::parseTmPlayer(QString::fromUtf8("00:00:01:a\n00:0:02:b\n00:00:61:b\n00:00:03:c\n")),
              (std::vector{cue(1000, 3000, "a"), cue(3000, 5060, "c")}));
}

// A minute or a second past 59 is no clock time: the line is one no format
// reads, in each format whose times have such fields.
TEST(SubtitleParsing, ClockFieldsPastFiftyNineAreUnreadable)
{
    using Parse = kadrix::CueList (*)(QStringView);
    // The parser is called straight through a pointer, so a file whose first cue is unreadable
    // does not also have to pass detection.
    struct Case {
        const char* name;
        Parse parse;
        std::string_view file;
    };
    // Each file has one bad cue and one good one, and all the good ones read as 3000 to 4000, so
    // one expected value serves them all. In the third case only the end is bad: the cue is
    // dropped, not given a reading time as an end before its start would be. The TMPlayer file
    // needs its closing "00:00:04:" line, without which the good cue would last 2300 ms.
    const std::vector<Case> cases{
        {"subrip seconds", kadrix::parseSubRip,
         "1\n00:00:75,000 --> 00:00:76,000\nzły\n\n2\n00:00:03,000 --> 00:00:04,000\ndobry\n"},
        {"subrip minutes", kadrix::parseSubRip,
         "1\n00:75:00,000 --> 00:75:01,000\nzły\n\n2\n00:00:03,000 --> 00:00:04,000\ndobry\n"},
        {"subrip seconds of the end", kadrix::parseSubRip,
         "1\n00:00:01,000 --> 00:00:75,000\nzły\n\n2\n00:00:03,000 --> 00:00:04,000\ndobry\n"},
        {"webvtt seconds", kadrix::parseWebVtt,
         "WEBVTT\n\n00:75.000 --> 00:76.000\nzły\n\n00:03.000 --> 00:04.000\ndobry\n"},
        {"webvtt minutes", kadrix::parseWebVtt,
         "WEBVTT\n\n75:00.000 --> 75:01.000\nzły\n\n00:03.000 --> 00:04.000\ndobry\n"},
        {"webvtt minutes after hours", kadrix::parseWebVtt,
         "WEBVTT\n\n00:75:00.000 --> 00:75:01.000\nzły\n\n00:03.000 --> 00:04.000\ndobry\n"},
        {"tmplayer minutes", kadrix::parseTmPlayer, "00:75:00:zły\n00:00:03:dobry\n00:00:04:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parse(QString::fromUtf8(c.file)), (std::vector{cue(3000, 4000, "dobry")}));
    }
}

// 100,000 cues, all starting together and open-ended: a parser that looks
// for each cue's next start by walking on would take 10^10 steps here.
TEST(SubtitleParsing, ManyCuesWithOneStart)
{
    // 200000 lines on the same second, half of them marked as a second line, which TMPlayer's
    // reader joins into one cue. Its text is long enough to reach the cap on reading time, 8000
    // ms, so it ends at 9000.
    QString file;
    for (int i = 0; i < 100000; ++i)
        file += QStringLiteral("00:00:01:linia %1\n00:00:01,1=x\n").arg(i % 10);
    const kadrix::CueList cues = kadrix::parseTmPlayer(file);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].endMs, 1000 + 8000);

    // Here each cue has an end equal to its start, which counts as missing, and there is no later
    // start to stop at. SubRip cues are not joined, so all 100000 remain, each from 1000 to 3060:
    // 2000 ms and 60 for the one character.
    QString srt;
    for (int i = 0; i < 100000; ++i)
        srt += QStringLiteral("%1\n00:00:01,000 --> 00:00:01,000\nx\n\n").arg(i + 1);
    const kadrix::CueList many = kadrix::parseSubRip(srt);
    ASSERT_EQ(many.size(), 100000u);
    EXPECT_EQ(many.back(), cue(1000, 3060, "x"));
}

// The player asks for the cues about the film's place: the first one that
// can show there is the first to end there or later, however long a cue
// before it lasts. The parsed list finds it by its index, as a plain
// search does.
TEST(CueList, FindsTheFirstCueEndingAtATime)
{
    QString srt;
    for (int i = 0; i < 300; ++i) {
        const qint64 start = i * 1000;
        // Cues 5, 102, 199 and 296 last 100 s and the others half a second, so the ends do not
        // rise with the starts: cue 5 ends at 105000, after cue 6 at 6500. A plain binary search
        // over the ends would go wrong on such a list.
        const qint64 end = start + (i % 97 == 5 ? 100000 : 500);
        srt += QStringLiteral("%1\n%2 --> %3\nx\n\n")
                   .arg(i + 1)
                   .arg(QTime::fromMSecsSinceStartOfDay(int(start)).toString(u"hh:mm:ss,zzz"))
                   .arg(QTime::fromMSecsSinceStartOfDay(int(end)).toString(u"hh:mm:ss,zzz"));
    }
    const kadrix::CueList parsed = kadrix::parseSubRip(srt);
    ASSERT_EQ(parsed.size(), 300u);
    // From before the first cue to past the last end, 396000 ms, where the answer is the list's
    // size. Steps of 250 also land exactly on the ends, such as 500, which tells "at or after"
    // from "after".
    for (qint64 ms = -1000; ms <= 402000; ms += 250) {
        std::size_t expected = 0;
        // The reference answer, by walking from the front. The comparison is strict, so a cue that
        // ends exactly at ms is still the one found.
        while (expected < parsed.size() && parsed.endMs(expected) < ms)
            ++expected;
        SCOPED_TRACE(ms);
        EXPECT_EQ(parsed.firstEndingAtOrAfter(ms), expected);
    }
}

// Gives the text's bytes in the named charset without a byte-order mark; callers that want a mark
// put it in front themselves. The checks are EXPECT and not ASSERT because a fatal one can only be
// used in a function that returns nothing.
QByteArray encoded(const char* utf8, const char* charset)
{
    QStringEncoder encoder(charset);
    EXPECT_TRUE(encoder.isValid()) << charset;
    QByteArray out = encoder(QString::fromUtf8(utf8));
    // A letter the charset lacks would be replaced in silence, and the test would then be about
    // another text. The flag is set by the conversion, so it has to be asked for afterwards.
    EXPECT_FALSE(encoder.hasError()) << charset << ": " << utf8;
    return out;
}

// Each charset the same SubRip file comes in, with the charset detected and
// the text the same. The charset table itself is subtitles_charset_test.
TEST(SubtitleCharsets, EachEncodingGivesTheSameCues)
{
    const char* text = "1\n00:00:01,000 --> 00:00:02,000\nZaśpiewaj mi, źródło - gęś ją zjadła.\nĄŚŹ\n";
    const std::vector expected{cue(1000, 2000, "Zaśpiewaj mi, źródło - gęś ją zjadła.\nĄŚŹ")};
    struct Case {
        QByteArray bytes;
        kadrix::Charset charset;
    };
    const std::vector<Case> cases{
        {QByteArray(text), kadrix::Charset::Utf8},
        {"\xEF\xBB\xBF" + QByteArray(text), kadrix::Charset::Utf8},
        {"\xFF\xFE" + encoded(text, "UTF-16LE"), kadrix::Charset::Utf16LE},
        {"\xFE\xFF" + encoded(text, "UTF-16BE"), kadrix::Charset::Utf16BE},
        {encoded(text, "windows-1250"), kadrix::Charset::Windows1250},
        {encoded(text, "ISO-8859-2"), kadrix::Charset::Iso8859_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kadrix::charsetName(c.charset).toStdString());
        const auto parsed = kadrix::parseSubtitleBytes(c.bytes);
        ASSERT_TRUE(parsed) << parsed.error().toStdString();
        EXPECT_EQ(parsed->charset, c.charset);
        EXPECT_EQ(parsed->cues, expected);
    }
    // UTF-8 with one stray Windows-1250 byte pasted in stays UTF-8.
    const QByteArray damaged = QByteArray(text).replace("ją", "j\xB9");
    // Only the detection is checked here, not the cues, as the stray byte is not valid UTF-8 and
    // cannot come out as a letter.
    EXPECT_EQ(kadrix::detectCharset(damaged), kadrix::Charset::Utf8);
}

// Files that say little: the charset the bytes leave, and a file's last
// character read whole.
TEST(SubtitleCharsets, WhatTheBytesLeaveToChoose)
{
    // Plain ASCII, the same bytes in both code pages and in UTF-8, so the choice rests on the
    // cue's text alone.
    const QByteArray timing = "1\n00:00:01,000 --> 00:00:02,000\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        kadrix::Charset charset;
    };
    // With nothing to tell the code pages apart, Windows-1250 is the choice. The second file has
    // no final newline, so its last two bytes are the letter ć: a check that stopped short of the
    // end, or took them for a broken sequence, would count against UTF-8.
    const std::vector<Case> cases{
        // Ż ó ł ć are the same bytes in both code pages.
        {"no evidence either way", timing + encoded("Żółć\n", "windows-1250"), kadrix::Charset::Windows1250},
        {"a UTF-8 letter ends the file, after a stray byte", timing + QByteArray("Gęś j\xB9 zjadła, żółć"),
         kadrix::Charset::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kadrix::detectCharset(c.bytes), c.charset);
    }
}

// A catalogue directory with napisy/ holding the given files.
class NapisyDir {
public:
    // Each named file gets the same small valid SubRip content, whatever its ending, because
    // finding goes by names. Tests that read files write their own content over or beside these.
    explicit NapisyDir(std::initializer_list<const char*> names)
    {
        // Has to come before the writes, as opening a file does not create its folder.
        EXPECT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("napisy")));
        for (const char* name : names)
            write(QString::fromUtf8(name), "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    }
    // Creates the file or replaces what it held. A failed open is fatal only for this method and
    // not for the test that called it. The QFile closes as it goes out of scope, so the content is
    // on disk before anything looks for it.
    void write(const QString& name, const QByteArray& content) const
    {
        QFile file(napisy(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString dir() const { return m_dir.path(); }
    // With an empty name, as in napisy({}), this is the folder itself with a slash at the end,
    // which tests use to make subfolders.
    QString napisy(const QString& name) const { return m_dir.filePath(QStringLiteral("napisy/") + name); }

private:
    // Deletes the folder and all in it when the object goes, so paths taken from it are good only
    // while the NapisyDir lives.
    QTemporaryDir m_dir;
};

// Folds three fields of each file into one string, as "k1a2b3.en.srt|en|angielskie", so that one
// comparison checks names, languages, labels and their order. A file without a language in its
// name has nothing between the bars.
std::vector<QString> names(const std::vector<kadrix::SubtitleFile>& files)
{
    std::vector<QString> out;
    for (const auto& f : files)
        out.push_back(f.fileName + u'|' + f.language + u'|' + f.label);
    return out;
}

std::vector<QString> list(std::initializer_list<const char*> utf8)
{
    std::vector<QString> out;
    for (const char* s : utf8)
        out.push_back(QString::fromUtf8(s));
    return out;
}

TEST(SubtitleFiles, FilmsFilesByName)
{
    // Five of these ten are to be found. The others fail for one reason each: an ending that is no
    // format's, two parts between id and ending, a longer id, no ending, and another film's id.
    // The Polish file comes first; codes are given in lower case, and one without a known name,
    // xx, serves as its own label.
    NapisyDir dir({"k1a2b3.srt", "k1a2b3.en.srt", "k1a2b3.DE.sub", "k1a2b3.pt-BR.vtt", "k1a2b3.xx.txt",
                   "k1a2b3.jpg", "k1a2b3.en.forced.srt", "k1a2b3x.srt", "k1a2b3", "s1k2l3.srt"});
    // A folder with a perfectly good subtitle name, which must not be listed: only its kind tells
    // it from a file.
    ASSERT_TRUE(QDir(dir.napisy({})).mkdir(QStringLiteral("k1a2b3.pl.srt")));
    const auto files = kadrix::findSubtitleFiles(dir.dir(), QStringLiteral("k1a2b3"));
    EXPECT_EQ(names(files),
              list({"k1a2b3.srt||polskie", "k1a2b3.DE.sub|de|niemieckie", "k1a2b3.en.srt|en|angielskie",
                    "k1a2b3.pt-BR.vtt|pt-br|portugalskie", "k1a2b3.xx.txt|xx|xx"}));
    ASSERT_EQ(kadrix::defaultSubtitleFile(files), 0u);
    EXPECT_EQ(kadrix::subtitleNote(files[0]), QStringLiteral("Napisy: polskie (k1a2b3.srt)"));
    EXPECT_EQ(files[0].path, dir.napisy(QStringLiteral("k1a2b3.srt")));

    // An id that begins a longer one takes none of that film's files, and
    // Polish goes by its other names too.
    NapisyDir numbered({"12.srt", "123.srt", "1234.srt", "123.pl.srt", "12.pl-PL.srt", "12.pol.txt"});
    // All three count as Polish, so nothing but the name is left to order them by.
    EXPECT_EQ(names(kadrix::findSubtitleFiles(numbered.dir(), QStringLiteral("12"))),
              list({"12.pl-PL.srt|pl-pl|polskie", "12.pol.txt|pol|polskie", "12.srt||polskie"}));
}

// Viewers' downloads come named in any case: the id and the ending match
// without regard to it, the rest of the name as strictly as ever.
TEST(SubtitleFiles, TheIdAndTheEndingInAnyCase)
{
    NapisyDir dir({"P1U2V3.SRT", "p1U2v3.En.Vtt", "P1U2V3X.SRT", "Q1U2V3.srt", "P1U2V3.EN.FORCED.SRT"});
    // The language is lowered to "en", but the file name keeps its own case, without which it
    // could not be opened where the file system tells case apart.
    EXPECT_EQ(names(kadrix::findSubtitleFiles(dir.dir(), QStringLiteral("p1u2v3"))),
              list({"P1U2V3.SRT||polskie", "p1U2v3.En.Vtt|en|angielskie"}));
}

// The endings come from the formats' table: every format's, in any case,
// and nothing else.
TEST(SubtitleFiles, EveryFormatsEndings)
{
    // The one-letter parts between id and ending pass as languages and keep the list in a known
    // order. The last four, idx, smi, srtx and s, belong to no format here; srtx and s also show
    // that an ending must match whole and not by its beginning.
    NapisyDir dir({"a1.srt", "a1.b.VTT", "a1.c.webvtt", "a1.d.sub", "a1.e.txt", "a1.f.mpl", "a1.g.MPL2",
                   "a1.h.tmp", "a1.m.ass", "a1.n.SSA", "a1.i.idx", "a1.j.smi", "a1.k.srtx", "a1.l.s"});
    EXPECT_EQ(names(kadrix::findSubtitleFiles(dir.dir(), QStringLiteral("a1"))),
              list({"a1.srt||polskie", "a1.b.VTT|b|b", "a1.c.webvtt|c|c", "a1.d.sub|d|d", "a1.e.txt|e|e",
                    "a1.f.mpl|f|f", "a1.g.MPL2|g|g", "a1.h.tmp|h|h", "a1.m.ass|m|m", "a1.n.SSA|n|n"}));
}

TEST(SubtitleFiles, DefaultChoice)
{
    // The folder is gone once this returns, which does no harm as only an index comes back. The
    // index counts in the list as findSubtitleFiles orders it, not in the order of the names given
    // here.
    const auto choose = [](std::initializer_list<const char*> names) {
        NapisyDir dir(names);
        return kadrix::defaultSubtitleFile(kadrix::findSubtitleFiles(dir.dir(), QStringLiteral("a1")));
    };
    // Polish is named last here and still has index 0, because the finder puts it in front.
    // Further down, a single foreign file is chosen for want of another, but of two foreign ones
    // neither is, and the answer is nullopt.
    EXPECT_EQ(choose({"a1.de.srt", "a1.en.srt", "a1.pl.srt"}), 0u);
    EXPECT_EQ(choose({"a1.de.srt", "a1.pol.txt"}), 0u);
    EXPECT_EQ(choose({"a1.de.srt", "a1.pl-PL.srt"}), 0u);
    EXPECT_EQ(choose({"a1.en.srt"}), 0u);
    EXPECT_EQ(choose({"a1.en.srt", "a1.de.srt"}), std::nullopt);
    EXPECT_EQ(choose({}), std::nullopt);
}

// Ids from a crafted db.txt: none may name a file outside napisy/, and glob
// characters are only characters.
TEST(SubtitleFiles, HostileIdsStayInTheFolder)
{
    NapisyDir dir({"a1.srt", "[a].srt", "*.srt"});
    // A real file just where the id "../db" would lead. Without it the empty answer would prove
    // nothing, since there would be no file to find.
    QFile outside(dir.dir() + QStringLiteral("/db.srt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const auto find = [&](const char* id) {
        return names(kadrix::findSubtitleFiles(dir.dir(), QString::fromUtf8(id)));
    };
    EXPECT_EQ(find("../db"), list({}));
    // This path leads back into the folder, to a file that exists, and is refused all the same:
    // the id itself is judged, not where it ends up.
    EXPECT_EQ(find("../napisy/a1"), list({}));
    EXPECT_EQ(find(""), list({}));
    // Taken as a pattern, "*" would match all three files, and "?1" and "a*" below would match
    // a1.srt. Taken as plain characters, "*" and "[a]" each name one file and the other two none.
    EXPECT_EQ(find("*"), list({"*.srt||polskie"}));
    EXPECT_EQ(find("?1"), list({}));
    EXPECT_EQ(find("[a]"), list({"[a].srt||polskie"}));
    EXPECT_EQ(find("a*"), list({}));
}

TEST(SubtitleFiles, AtMostFiftyForAFilm)
{
    // 121 files for one film. The numbers are padded to three digits so that order by name is
    // order by number. With f1.pol.srt in front, 49 places are left, which are l000 to l048.
    NapisyDir dir({});
    for (int i = 0; i < 120; ++i)
        dir.write(QStringLiteral("f1.l%1.srt").arg(i, 3, 10, QLatin1Char('0')), "x");
    // The Polish one, last by name, is kept before them all.
    dir.write(QStringLiteral("f1.pol.srt"), "x");
    const auto files = kadrix::findSubtitleFiles(dir.dir(), QStringLiteral("f1"));
    ASSERT_EQ(files.size(), 50u);
    EXPECT_EQ(files.front().fileName, QStringLiteral("f1.pol.srt"));
    EXPECT_EQ(files[1].fileName, QStringLiteral("f1.l000.srt"));
    EXPECT_EQ(files.back().fileName, QStringLiteral("f1.l048.srt"));
}

TEST(SubtitleFiles, ReadingRefusesWhatIsNotAFile)
{
    NapisyDir dir({"ok.srt"});
    // Opening a FIFO for reading waits until something opens it for writing, and here nothing
    // does. A reader that did not refuse it would hang this test, and in the player whatever
    // thread was reading.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.napisy(QStringLiteral("fifo.srt"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.napisy({})).mkdir(QStringLiteral("folder.srt")));
    // One byte over the limit, the smallest size that must be refused.
    dir.write(QStringLiteral("big.srt"), QByteArray(kadrix::kMaxSubtitleBytes + 1, 'x'));
    dir.write(QStringLiteral("notes.txt"), "lista zakupów\n");
    dir.write(QStringLiteral("k1a2b3.ass"), "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                                            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Cześć\n");
    const QString srt = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nCześć\n");
    // The string's own UTF-16 units taken as bytes, two a unit, in the machine's byte order and
    // without a byte-order mark. The constructor copies them, so they do not depend on srt.
    const QByteArray utf16(reinterpret_cast<const char*>(srt.utf16()), srt.size() * 2);
    dir.write(QStringLiteral("utf16.srt"), utf16);
    // Its zeros on both sides of many pairs: not plainly UTF-16.
    dir.write(QStringLiteral("utf16nul.srt"),
              QByteArray(utf16).replace(QByteArray("\n\0", 2), QByteArray("\n\0\0\0", 4)));
    struct Case {
        const char* name;
        const char* error;
    };
    for (const Case& c : std::vector<Case>{
             {"fifo.srt", "To nie jest plik napisów (fifo.srt)"},
             {"folder.srt", "To nie jest plik napisów (folder.srt)"},
             {"big.srt", "Plik napisów za duży, ponad 10 MiB (big.srt)"},
             {"notes.txt", "Nie rozpoznano napisów (notes.txt)"},
             {"utf16nul.srt", "Nie rozpoznano napisów (utf16nul.srt): UTF-16 bez znacznika BOM"},
             {"missing.srt", "Nie można otworzyć napisów (missing.srt): No such file or directory"},
         }) {
        SCOPED_TRACE(c.name);
        const auto read = kadrix::readSubtitleFile(dir.napisy(QString::fromUtf8(c.name)));
        ASSERT_FALSE(read);
        // The whole note is compared, with the file's name in it. For utf16nul.srt it has to name
        // the likely cause as well, where notes.txt gets only the general message.
        EXPECT_EQ(kadrix::subtitleReadNote(read.error()), QString::fromUtf8(c.error));
    }
    const auto ok = kadrix::readSubtitleFile(dir.napisy(QStringLiteral("ok.srt")));
    ASSERT_TRUE(ok) << kadrix::subtitleReadNote(ok.error()).toStdString();
    EXPECT_EQ(ok->cues, (std::vector{cue(1000, 2000, "x")}));
    // UTF-16 whose zeros show it, though no byte-order mark says so.
    const auto wide = kadrix::readSubtitleFile(dir.napisy(QStringLiteral("utf16.srt")));
    ASSERT_TRUE(wide) << kadrix::subtitleReadNote(wide.error()).toStdString();
    EXPECT_EQ(wide->cues, (std::vector{cue(1000, 2000, "Cześć")}));
    const auto ass = kadrix::readSubtitleFile(dir.napisy(QStringLiteral("k1a2b3.ass")));
    ASSERT_TRUE(ass) << kadrix::subtitleReadNote(ass.error()).toStdString();
    EXPECT_EQ(ass->cues, (std::vector{cue(1000, 2000, "Cześć")}));
}

// The demo's files, as a viewer of the demo sees them: each read, and the
// Advanced SubStation one with its boards at the top and its loudspeaker in
// italics.
TEST(SubtitleFiles, TheDemosFilesRead)
{
    // The path of the source tree comes from the environment, which is why this test needs ctest
    // to run it.
    const char* source = std::getenv("KADRIX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run the test through ctest";
    const QString napisy = QString::fromUtf8(source) + QStringLiteral("/demo/napisy/");
    for (const QString& name : QDir(napisy).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const auto read = kadrix::readSubtitleFile(napisy + name);
        ASSERT_TRUE(read) << kadrix::subtitleReadNote(read.error()).toStdString();
        if (name.endsWith(u".ass")) {
            EXPECT_EQ(read->format, SubtitleFormat::Ass);
            // At least three, so that the first two and the last one checked below are different
            // cues.
            ASSERT_GE(read->cues.size(), 3u);
            // This board lasts from 1000 to 9000 and the loudspeaker's cue lies wholly within it.
            // Both must come through with their times as written, as overlapping cues are kept.
            EXPECT_EQ(read->cues[0], topCue(1000, 9000, "KRAKÓW GŁÓWNY\nperon 3, tor 5"));
            EXPECT_EQ(read->cues[1],
                      cue(2000, 6500, "<i>Pociąg do Przemyśla odjedzie</i>\n<i>z peronu trzeciego.</i>"));
            EXPECT_EQ(read->cues.back(), topCue(52000, 58000, "PRZEMYŚL GŁÓWNY"));
        }
    }
}

} // namespace
