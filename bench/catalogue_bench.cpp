// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/nameindex.h"
#include "catalogue/textfile.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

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
        if (!slot->LoadCatalogue(files().path(lines, Encoding::Utf8)))
            qFatal("cannot load the benchmark catalogue");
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
        if (!catalogue.LoadCatalogue(path))
            qFatal("cannot load the benchmark catalogue");
        benchmark::DoNotOptimize(catalogue.CatalogueCount());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_LoadCatalogue)
    ->Args({100000, 8})
    ->Args({1000000, 8})
    ->Args({1000000, 1250})
    ->Unit(benchmark::kMillisecond);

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

// The name index against the two hash tables a developer would reach for
// first, QHash and std::unordered_map, filled from the same decoded text and
// lines. Their keys are what the index files a name under: its case-folded
// form, hashed by Qt's keyed string hash with a key drawn once a run, so
// that they resist crafted names as the index does. In each, the first of
// two equal names keeps its place.
struct Decoded {
    QString text;
    std::vector<kadrix::CatalogueLine> lines;
};

const Decoded& decodedOf(int lines)
{
    static std::map<int, std::unique_ptr<Decoded>> decoded;
    auto& slot = decoded[lines];
    if (!slot) {
        slot = std::make_unique<Decoded>();
        // The benchmark made these files itself: a failure here is a broken run.
        const auto text =
            kadrix::readCatalogueFile(files().path(lines, Encoding::Utf8))
                .and_then([](const QByteArray& bytes) { return kadrix::decodeCatalogue(bytes); });
        if (!text)
            std::abort();
        slot->text = *text;
        slot->lines = kadrix::splitCatalogueLines(slot->text);
    }
    return *slot;
}

QStringView nameAt(const Decoded& d, std::size_t i)
{
    return QStringView(d.text).sliced(d.lines[i].start, d.lines[i].equals);
}

std::size_t runKey()
{
    static const std::size_t key = std::size_t(QRandomGenerator::system()->generate64());
    return key;
}

struct FoldedName {
    static FoldedName of(QStringView name) { return FoldedName{name.toString().toCaseFolded()}; }
    QString folded;
    bool operator==(const FoldedName& other) const { return folded == other.folded; }
};

size_t qHash(const FoldedName& name, size_t seed)
{
    return qHash(QStringView(name.folded), seed ^ runKey());
}

struct SeededFoldHash {
    std::size_t operator()(const FoldedName& name) const { return qHash(QStringView(name.folded), runKey()); }
};

// A key without a copy of the name, for a QHash that needs no allocation a
// name: the name where it stands in the text, hashed by the index's own fold
// and seeded hash, and compared ignoring case. It shows how much of the
// difference is the copies.
struct NameView {
    static NameView of(QStringView name) { return NameView{name}; }
    QStringView name;
    bool operator==(const NameView& other) const
    {
        return name.compare(other.name, Qt::CaseInsensitive) == 0;
    }
};

size_t qHash(const NameView& view, size_t seed)
{
    return size_t(kadrix::NameIndex::hashOf(view.name)) ^ seed;
}

class IndexPeer {
public:
    void build(const Decoded& d) { m_index.build(d.text, d.lines); }
    qsizetype find(const Decoded& d, QStringView key) const { return m_index.find(key, d.text, d.lines); }

private:
    kadrix::NameIndex m_index;
};

template <class Key> class QHashPeer {
public:
    void build(const Decoded& d)
    {
        m_names.clear();
        m_names.reserve(qsizetype(d.lines.size()));
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            if (d.lines[i].equals < 0)
                continue;
            // The line's position plus one: 0 is a name seen for the first
            // time.
            qsizetype& entry = m_names[Key::of(nameAt(d, i))];
            if (entry == 0)
                entry = qsizetype(i) + 1;
        }
    }
    qsizetype find(const Decoded&, QStringView key) const { return m_names.value(Key::of(key)) - 1; }

private:
    QHash<Key, qsizetype> m_names;
};

class UnorderedMapPeer {
public:
    void build(const Decoded& d)
    {
        m_names.clear();
        m_names.reserve(d.lines.size());
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            if (d.lines[i].equals >= 0)
                m_names.try_emplace(FoldedName::of(nameAt(d, i)), qsizetype(i));
        }
    }
    qsizetype find(const Decoded&, QStringView key) const
    {
        const auto found = m_names.find(FoldedName::of(key));
        return found == m_names.end() ? -1 : found->second;
    }

private:
    std::unordered_map<FoldedName, qsizetype, SeededFoldHash> m_names;
};

// Heap bytes in use, for what a structure holds once built.
double heapMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Building the structure over a catalogue already decoded and split: the
// part of loading in which the three differ. heap_MiB is what it holds.
template <class Names> void BM_NameLookupBuild(benchmark::State& state)
{
    const Decoded& d = decodedOf(int(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        const double before = heapMiB();
        auto names = std::make_unique<Names>();
        names->build(d);
        state.PauseTiming();
        held = heapMiB() - before;
        names.reset();
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = held;
}
BENCHMARK(BM_NameLookupBuild<IndexPeer>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameLookupBuild<QHashPeer<FoldedName>>)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameLookupBuild<QHashPeer<NameView>>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameLookupBuild<UnorderedMapPeer>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 1024 names spread over the whole file, each looked up in upper case; the
// time is for all of them.
template <class Names> void BM_NameLookupFind(benchmark::State& state)
{
    const Decoded& d = decodedOf(int(state.range(0)));
    Names names;
    names.build(d);
    // Every peer must find the line the index finds.
    IndexPeer reference;
    reference.build(d);
    std::vector<QString> keys;
    std::vector<qsizetype> want;
    for (std::size_t k = 0; k < 1024; ++k) {
        const std::size_t i = (k * 7919 * 131) % d.lines.size();
        keys.push_back(nameAt(d, i).toString().toUpper());
        want.push_back(reference.find(d, nameAt(d, i)));
    }
    for (auto _ : state) {
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (names.find(d, keys[k]) != want[k])
                state.SkipWithError("a name was not found at its line");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(keys.size()));
}
BENCHMARK(BM_NameLookupFind<IndexPeer>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameLookupFind<QHashPeer<FoldedName>>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameLookupFind<QHashPeer<NameView>>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameLookupFind<UnorderedMapPeer>)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A hash of the kind the name index once used: no seed, so the same in every
// run, and each step can be undone. It is kept here to craft names that all
// fall into one slot of it, the way a hostile db.txt would.
namespace unseeded {

constexpr std::uint64_t kMul = 0xFF51AFD7ED558CCDull;
constexpr std::uint64_t kFinal = 0xC4CEB9FE1A85EC53ull;

constexpr std::uint64_t inverse(std::uint64_t odd)
{
    std::uint64_t x = odd; // Newton's iteration doubles the correct low bits.
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

std::uint64_t start(std::size_t units)
{
    return 0x9E3779B97F4A7C15ull ^ (std::uint64_t(units) * 0xC2B2AE3D27D4EB4Full);
}

std::uint64_t step(std::uint64_t h, std::uint64_t block)
{
    h = (h ^ block) * kMul;
    return h ^ (h >> 32);
}

// The block that takes state h to the state whose final hash is wanted.
std::uint64_t blockReaching(std::uint64_t h, std::uint64_t wanted)
{
    std::uint64_t x = wanted;
    x ^= x >> 33;
    x *= inverse(kFinal);
    x ^= x >> 33;
    x *= inverse(kMul);
    x ^= x >> 33;
    x ^= x >> 32;
    return (x * inverse(kMul)) ^ h;
}

std::uint64_t block(const char16_t* units)
{
    std::uint64_t w;
    std::memcpy(&w, units, sizeof w);
    return w;
}

} // namespace unseeded

// A character that stands for itself in a name: no line end, "=", NUL or
// surrogate, and nothing that case folding would change.
bool plainNameUnit(char16_t c)
{
    return c >= 0x20 && c != u'=' && (c < 0xD800 || c > 0xDFFF) && c < 0xFFFE &&
           QChar(c).toCaseFolded().unicode() == c;
}

enum class Names { Random, Colliding };

// Names of one shape, "kino NNNNNNN" and four more characters, one a line.
// Colliding names are completed so that the unseeded hash gives all of them
// the same low 32 bits: every name lands in one slot, whatever the index's
// size, and each needs a probe past all the names before it.
QByteArray namesFile(int count, Names kind)
{
    std::mt19937_64 random(20240601);
    QString text;
    text.reserve(qsizetype(count) * 24);
    for (int i = 0; i < count; ++i) {
        QString name = QStringLiteral("kino %1").arg(i, 7, 10, QChar(u'0'));
        char16_t tail[4];
        for (;;) {
            std::uint64_t w = random();
            if (kind == Names::Colliding) {
                const auto* units = reinterpret_cast<const char16_t*>(name.utf16());
                std::uint64_t h = unseeded::start(std::size_t(name.size()) + 4);
                for (qsizetype k = 0; k < name.size(); k += 4)
                    h = unseeded::step(h, unseeded::block(units + k));
                w = unseeded::blockReaching(h, w << 32);
            }
            std::memcpy(tail, &w, sizeof tail);
            if (std::all_of(std::begin(tail), std::end(tail), plainNameUnit))
                break;
        }
        name += QStringView(tail, 4);
        text += name + QStringLiteral("=id%1\n").arg(i);
    }
    return text.toUtf8();
}

// Loading names of the same shape: random ones, and ones crafted to collide
// in an unseeded hash. A seeded index loads both in the same time.
void BM_LoadCatalogue_Names(benchmark::State& state)
{
    static QTemporaryDir dir;
    const int count = int(state.range(0));
    const Names kind = state.range(1) ? Names::Colliding : Names::Random;
    const QString path = dir.filePath(QStringLiteral("names-%1-%2.txt").arg(count).arg(state.range(1)));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(namesFile(count, kind)) < 0)
            qFatal("cannot write the benchmark catalogue");
    }
    kadrix::Catalogue catalogue;
    for (auto _ : state) {
        if (!catalogue.LoadCatalogue(path))
            qFatal("cannot load the benchmark catalogue");
        benchmark::DoNotOptimize(catalogue.CatalogueCount());
    }
    if (catalogue.CatalogueCount() != count)
        state.SkipWithError("the names did not load");
    state.SetLabel(kind == Names::Colliding ? "colliding" : "random");
}
BENCHMARK(BM_LoadCatalogue_Names)
    ->ArgNames({"names", "colliding"})
    ->Args({400000, 0})
    ->Args({400000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
