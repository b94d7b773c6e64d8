// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace kadrix {

struct DownloadOptions {
    std::chrono::milliseconds connectTimeout{60'000};
    // The download fails when no byte arrives for this long.
    std::chrono::milliseconds stallTimeout{30'000};
    // The download fails when it takes longer than this in all, however
    // steadily the bytes come.
    std::chrono::milliseconds overallTimeout{120'000};
    // The pages Kadrix reads are far smaller; a bigger body is refused.
    std::int64_t maxBodyBytes = std::int64_t{16} * 1024 * 1024;
    int maxRedirects = 10;
    // PEM file of the certificates to trust instead of the system's; empty
    // for the system's. Tests use it to reach a loopback server of their own.
    QString caFile;
    // Called often (at least every 50 ms) while the download waits, on the
    // calling thread, so that a window can keep painting.
    std::function<void()> onWait;
    // Asked on the calling thread as often as onWait is called; true ends the
    // download at once with kadrix::Cancelled.
    std::function<bool()> isCancelled;
};

// GET of the address as built, with agent as the User-Agent. Returns the
// body of any response, decoded from UTF-8 as a whole (malformed sequences
// become U+FFFD). Failures throw kadrix::Error with the system error text;
// a cancelled download throws kadrix::Cancelled.
QString DownloadText(const QString& agent, const QString& address, const DownloadOptions& options = {});

// The schemes a redirect may lead to from this address: from anything but
// plain http only https, so that a secure download never goes on in clear.
const char* redirectSchemes(const QString& address);

// The address as handed to the HTTP client: UTF-8, with the characters a URL
// cannot hold as they are percent-encoded; reserved characters and existing
// %XX sequences unchanged.
QByteArray encodeAddress(const QString& address);

} // namespace kadrix
