// SPDX-License-Identifier: GPL-3.0-or-later
// The description memo: how long it takes until a description shows, laid
// out and painted, next to peers measured in the same run: a plain memo
// with Qt's default settings showing a usual description, and the plain
// memo given the same long texts (the settings Kadrix had before).

#include "ui/memotext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

namespace {

QString oneWord(qsizetype size)
{
    return QString(size, u'x');
}

QString ordinaryWords(qsizetype size)
{
    const QString sentence =
        QStringLiteral("Statek wycieczkowy plynie Wisla, a na pokladzie dzieje sie wszystko. ");
    QString text;
    text.reserve(size + sentence.size());
    while (text.size() < size)
        text += sentence;
    text.truncate(size);
    return text;
}

// A memo of Opis's size, shown, with the text set and painted once.
template <typename Show> void showText(benchmark::State& state, const QString& text, Show show)
{
    QPlainTextEdit memo;
    memo.setGeometry(0, 0, 449, 161);
    memo.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        show(memo, text);
        memo.repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(memo.document()->blockCount());
        memo.clear();
    }
    state.counters["chars"] = double(text.size());
}

void kadrixMemo(QPlainTextEdit& memo, const QString& text)
{
    kadrix::setMemoText(&memo, text);
}

void plainMemo(QPlainTextEdit& memo, const QString& text)
{
    memo.setPlainText(text);
}

void Kadrix_OneWord1MB(benchmark::State& state)
{
    showText(state, oneWord(1'000'000), kadrixMemo);
}
void Kadrix_Words4MB(benchmark::State& state)
{
    showText(state, ordinaryWords(4'000'000), kadrixMemo);
}
void Kadrix_Words16MiB(benchmark::State& state)
{
    showText(state, ordinaryWords(16 * 1024 * 1024), kadrixMemo);
}
void Kadrix_OneWord(benchmark::State& state)
{
    showText(state, oneWord(state.range(0)), kadrixMemo);
}
void Kadrix_UsualDescription(benchmark::State& state)
{
    showText(state, ordinaryWords(2'000), kadrixMemo);
}
// Peers.
void PlainMemo_UsualDescription(benchmark::State& state)
{
    showText(state, ordinaryWords(2'000), plainMemo);
}
void PlainMemo_OneWord(benchmark::State& state)
{
    showText(state, oneWord(state.range(0)), plainMemo);
}
void PlainMemo_Words4MB(benchmark::State& state)
{
    showText(state, ordinaryWords(4'000'000), plainMemo);
}

BENCHMARK(PlainMemo_UsualDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(Kadrix_UsualDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(Kadrix_OneWord1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Kadrix_Words4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Kadrix_Words16MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
// The old settings grow with the square of a word's length: 1 MB of one
// word would take minutes, so the peer runs shorter words beside Kadrix.
BENCHMARK(PlainMemo_OneWord)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(Kadrix_OneWord)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainMemo_Words4MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
