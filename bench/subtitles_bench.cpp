// SPDX-License-Identifier: GPL-3.0-or-later
// A subtitle file from bytes to cues (charset guessed, text decoded, format
// recognised, cues parsed), against ffmpeg converting the same file to
// WebVTT in the same run: a two-hour film's 1,500 cues and 100,000 cues, as
// SubRip in Windows-1250 and MicroDVD in ISO-8859-2.

#include "subtitles/subtitlefiles.h"

#include "peer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

namespace {

// In these texts "|" breaks a line within a cue and a leading "/" marks it italic, as MicroDVD
// writes them; makeFile turns both into SubRip's forms. Several of the Polish letters have
// different bytes in the two charsets.
const char* const kLines[] = {
    "Gdzie byłeś całą noc?|Szukałem cię wszędzie.",
    "/Źle się czuję.",
    "Proszę, usiądź. Zaraz wrócę.",
    "Śniadanie stoi na stole,|a kawa już dawno wystygła.",
    "Łódź odpływa za kwadrans.",
    "Nie mogę teraz rozmawiać.|Zadzwonię później, dobrze?",
};

// Each field is cut out by division and remainder: 7,195,200 ms gives 01:59:55,200. Two digits is
// only the least width for hours, so the 100,000-cue file runs on to 133.
QString srtTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Cues every 4.8 s lasting 3.5 s: 1,500 of them fill two hours.
QByteArray makeFile(bool microDvd, int cues)
{
    QString text;
    // This first line gives the frame rate, 25, and is not a cue: the count checked after reading
    // leaves it out.
    if (microDvd)
        text += QStringLiteral("{1}{1}25\n");
    for (int i = 0; i < cues; ++i) {
        const qint64 start = 4800LL * i;
        const qint64 end = start + 3500;
        const QString line = QString::fromUtf8(kLines[i % 6]);
        if (microDvd) {
            // At 25 frames a second a frame lasts 40 ms: cue 1, from 4,800 to 8,300 ms, becomes
            // frames 120 to 207, the half frame dropped.
            text += QStringLiteral("{%1}{%2}%3\n").arg(start / 40).arg(end / 40).arg(line);
        } else {
            QString srtLine = line;
            if (srtLine.startsWith(u'/'))
                srtLine = QStringLiteral("<i>%1</i>").arg(srtLine.sliced(1));
            text += QStringLiteral("%1\r\n%2 --> %3\r\n%4\r\n\r\n")
                        .arg(i + 1)
                        .arg(srtTime(start), srtTime(end), srtLine.replace(u'|', QStringLiteral("\r\n")));
        }
    }
    // The charset must be the one FileToCuesVsFfmpeg names to ffmpeg for the same format.
    QStringEncoder encoder(microDvd ? "ISO-8859-2" : "windows-1250");
    return encoder(text);
}

// The time covers the whole process, its start-up included. Output goes to /dev/null, so no result
// is written to disk.
double timeFfmpeg(const std::string& path, const char* charset)
{
    const auto start = kadrix::bench::Clock::now();
    if (kadrix::bench::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-sub_charenc", charset, "-i",
                                   path, "-f", "webvtt", "-y", "/dev/null"}) != 0)
        throw std::runtime_error("ffmpeg failed");
    return kadrix::bench::secondsSince(start);
}

void FileToCuesVsFfmpeg(benchmark::State& state)
{
    const bool microDvd = state.range(0) == 1;
    const int cues = int(state.range(1));
    QTemporaryDir dir;
    const QString path = dir.filePath(microDvd ? QStringLiteral("film.sub") : QStringLiteral("film.srt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const QByteArray bytes = makeFile(microDvd, cues);
    file.write(bytes);
    // Closing flushes what QFile still buffers, so both readers find the whole file.
    file.close();
    const std::string filePath = path.toStdString();
    const char* charset = microDvd ? "ISO-8859-2" : "windows-1250";

    double ours = 0;
    double ffmpeg = 0;
    for (auto _ : state) {
        const auto start = kadrix::bench::Clock::now();
        const auto read = kadrix::readSubtitleFile(path, 25);
        // Taken before the check and the ffmpeg run, so that neither counts in the manual time.
        const double t = kadrix::bench::secondsSince(start);
        if (!read || read->cues.size() != std::size_t(cues)) {
            state.SkipWithError("wrong cues");
            return;
        }
        benchmark::DoNotOptimize(read->cues.size());
        state.SetIterationTime(t);
        ours += t;
        // ffmpeg runs after each read, so both sides meet much the same load on the machine.
        ffmpeg += timeFfmpeg(filePath, charset);
    }
    const double n = double(state.iterations());
    state.counters["kadrix_ms"] = 1000.0 * ours / n;
    state.counters["ffmpeg_ms"] = 1000.0 * ffmpeg / n;
    // Kadrix's time over ffmpeg's: 0.5 is twice as fast.
    state.counters["time_ratio"] = ours / ffmpeg;
    state.counters["MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
}
// The count is fixed because manual time leaves ffmpeg out: a count chosen from it could repeat
// the slower ffmpeg runs far too often.
BENCHMARK(FileToCuesVsFfmpeg)
    ->ArgNames({"microdvd", "cues"})
    ->Args({0, 1500})
    ->Args({0, 100000})
    ->Args({1, 1500})
    ->Args({1, 100000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

BENCHMARK_MAIN();
