#include "catalogue/catalogue.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

enum class Encoding { Utf8, Windows1250 };

// A catalogue as it is written by hand: Polish titles with an original title
// and a year, an 11-character video id, Windows line ends.
QString catalogueText(int lines)
{
    static const char* const words[] = {"Ogniem", "i",        "mieczem", "Żółta",  "łódź",      "Ślepy",
                                        "tor",    "Nóż",      "w",       "wodzie", "Pan",       "Tadeusz",
                                        "Zemsta", "Dług",     "Kiler",   "Miś",    "Seksmisja", "Rejs",
                                        "Potop",  "Chłopaki", "nie",     "płaczą", "Ćma",       "Źródło"};
    constexpr int wordCount = int(std::size(words));
    static const char idChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    QString text;
    text.reserve(qsizetype(lines) * 56);
    for (int i = 0; i < lines; ++i) {
        text += QString::fromUtf8(words[i % wordCount]) + u' ' +
                QString::fromUtf8(words[(i * 7 + 3) % wordCount]) + u' ' +
                QString::fromUtf8(words[(i * 13 + 5) % wordCount]) + u' ' + QString::number(i) +
                QStringLiteral(" / The Film (%1)=").arg(1950 + i % 70);
        unsigned id = unsigned(i) * 2654435761u;
        for (int k = 0; k < 11; ++k, id = id * 1103515245u + 12345u)
            text += QChar(char16_t(idChars[(id >> 16) % 64]));
        text += QStringLiteral("\r\n");
    }
    return text;
}

QByteArray encode(const QString& text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    static const QHash<char16_t, char> polish = {
        {u'ą', '\xB9'}, {u'ć', '\xE6'}, {u'ę', '\xEA'}, {u'ł', '\xB3'}, {u'ń', '\xF1'}, {u'ó', '\xF3'},
        {u'ś', '\x9C'}, {u'ź', '\x9F'}, {u'ż', '\xBF'}, {u'Ą', '\xA5'}, {u'Ć', '\xC6'}, {u'Ę', '\xCA'},
        {u'Ł', '\xA3'}, {u'Ń', '\xD1'}, {u'Ó', '\xD3'}, {u'Ś', '\x8C'}, {u'Ź', '\x8F'}, {u'Ż', '\xAF'}};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes += c.unicode() < 0x80 ? char(c.unicode()) : polish.value(c.unicode(), '?');
    return bytes;
}

// The benchmark files, written once per run and removed at exit.
class Files {
public:
    QString path(int lines, Encoding encoding)
    {
        const auto key = std::make_pair(lines, encoding);
        auto found = m_paths.find(key);
        if (found != m_paths.end())
            return found->second;
        const QString path = m_dir.filePath(
            QStringLiteral("db-%1-%2.txt").arg(lines).arg(encoding == Encoding::Utf8 ? 8 : 1250));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(encode(catalogueText(lines), encoding)) < 0)
            qFatal("cannot write the benchmark catalogue");
        m_paths.emplace(key, path);
        return path;
    }

private:
    QTemporaryDir m_dir;
    std::map<std::pair<int, Encoding>, QString> m_paths;
};

Files& files()
{
    static Files instance;
    return instance;
}

const kadrix::Catalogue& catalogueOf(int lines)
{
    static std::map<int, std::unique_ptr<kadrix::Catalogue>> loaded;
    auto& slot = loaded[lines];
    if (!slot) {
        slot = std::make_unique<kadrix::Catalogue>();
        slot->LoadCatalogue(files().path(lines, Encoding::Utf8));
    }
    return *slot;
}

// Looks up, in another letter case, a name near the end of the file: a
// scan would pay for every line before it.
void BM_CatalogueValue_Hit(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const kadrix::Catalogue& catalogue = catalogueOf(lines);
    const QString key = catalogue.CatalogueName(lines - 1).toUpper();
    if (catalogue.CatalogueValue(key).isEmpty())
        state.SkipWithError("the key was not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue.CatalogueValue(key));
}
BENCHMARK(BM_CatalogueValue_Hit)->Arg(10)->Arg(1000000);

void BM_CatalogueValue_Miss(benchmark::State& state)
{
    const kadrix::Catalogue& catalogue = catalogueOf(int(state.range(0)));
    const QString key = QStringLiteral("Nie ma takiego filmu / No Such Film (2024)");
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue.CatalogueValue(key));
}
BENCHMARK(BM_CatalogueValue_Miss)->Arg(10)->Arg(1000000);

Encoding encodingArg(const benchmark::State& state)
{
    return state.range(1) == 1250 ? Encoding::Windows1250 : Encoding::Utf8;
}

void BM_LoadCatalogue(benchmark::State& state)
{
    const QString path = files().path(int(state.range(0)), encodingArg(state));
    kadrix::Catalogue catalogue;
    for (auto _ : state) {
        catalogue.LoadCatalogue(path);
        benchmark::DoNotOptimize(catalogue.CatalogueCount());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_LoadCatalogue)->Args({1000000, 8})->Args({1000000, 1250})->Unit(benchmark::kMillisecond);

// The peer: the least any loader must do, reading the file whole and counting
// its line breaks.
void BM_ReadAndCountLineBreaks(benchmark::State& state)
{
    const QString path = files().path(int(state.range(0)), encodingArg(state));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the benchmark catalogue");
            break;
        }
        const QByteArray bytes = file.readAll();
        const auto breaks =
            std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
        benchmark::DoNotOptimize(breaks);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ReadAndCountLineBreaks)
    ->Args({1000000, 8})
    ->Args({1000000, 1250})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
