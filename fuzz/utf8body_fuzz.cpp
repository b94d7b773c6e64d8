// SPDX-License-Identifier: GPL-3.0-or-later
// Streaming a body through Utf8BodyDecoder must give exactly the text that
// QString::fromUtf8 gives for the whole body, however the body is cut. The
// input's first byte says how many of the following bytes are piece lengths
// (used in turn until the body is used up) and whether to reserve; the rest
// is the body. The same decoder then takes the body once more in one piece.
#include "web/utf8body.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void mismatch(const char* how, QByteArrayView body, const QString& got, const QString& want)
{
    std::fprintf(
        stderr, "utf8body_fuzz: %s differs from the whole-body text\nbody %s\ngot  %s\nwant %s\n", how,
        body.toByteArray().toHex(' ').constData(),
        QByteArray(reinterpret_cast<const char*>(got.utf16()), got.size() * 2).toHex(' ').constData(),
        QByteArray(reinterpret_cast<const char*>(want.utf16()), want.size() * 2).toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const std::size_t cutCount = std::min<std::size_t>(control & 0x0F, size - 1);
    const bool reserve = (control & 0x10) != 0;
    std::vector<qsizetype> cuts(data + 1, data + 1 + cutCount);
    // A cut of 0 feeds an empty piece; one real cut keeps the feeding going.
    if (std::none_of(cuts.begin(), cuts.end(), [](qsizetype n) { return n > 0; }))
        cuts.push_back(1);
    const QByteArrayView body(reinterpret_cast<const char*>(data + 1 + cutCount),
                              static_cast<qsizetype>(size - 1 - cutCount));
    const QString want = QString::fromUtf8(body);

    kadrix::Utf8BodyDecoder decoder;
    if (reserve)
        decoder.reserve(body.size());
    qsizetype at = 0;
    for (std::size_t i = 0; at < body.size(); i = (i + 1) % cuts.size()) {
        const qsizetype take = std::min(cuts[i], body.size() - at);
        decoder.append(body.sliced(at, take));
        at += take;
    }
    const QString got = decoder.finish();
    if (got != want)
        mismatch("streamed", body, got, want);

    decoder.append(body);
    const QString again = decoder.finish();
    if (again != want)
        mismatch("the second body", body, again, want);
    return 0;
}
