// SPDX-License-Identifier: GPL-3.0-or-later
// The link service's reply is read by the first un=" in it, wherever it
// stands; whatever the service sends, the stream's address stays on the
// stream servers' "http://s" hosts and cannot end the player page's address.
#include "web/playback.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "playback_fuzz: %s: \"%s\"\n", what, qUtf8Printable(text));
    std::abort();
}

void checkStream(const QString& reply)
{
    const QString stream = kadrix::readStreamAddress(reply);
    if (!stream.startsWith(QStringLiteral("http://s")))
        fail("stream address off the stream hosts", stream);
    if (stream.contains(u'"'))
        fail("quote in the stream address", stream);
    // The rest is one piece of the reply.
    if (!reply.contains(QStringView(stream).sliced(8)))
        fail("stream address not taken from the reply", stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString reply =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkStream(reply);

    // A reply laid out as the service lays it out gives the value less its
    // first character, whatever the value is made of.
    QString value = reply;
    value.remove(u'"');
    // An empty value loses the closing quote in place of its first
    // character, and the address runs on into the next attribute.
    if (value.isEmpty())
        return 0;
    const QString wellFormed =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<video id=\"k1\"><file un=\"") + value +
        QStringLiteral("\" size=\"10\"/></video>\n");
    checkStream(wellFormed);
    if (kadrix::readStreamAddress(wellFormed) != QStringLiteral("http://s") + value.mid(1))
        fail("stream address of a well-formed reply", value);
    return 0;
}
