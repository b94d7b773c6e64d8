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
    std::int64_t maxBodyBytes = std::int64_t{256} * 1024 * 1024;
    // Called often (at least every 50 ms) while the download waits, on the
    // calling thread, so that a window can keep painting.
    std::function<void()> onWait;
    std::function<bool()> isCancelled;
};

// GET of the address as built, with agent as the User-Agent. Returns the
// body of any response, decoded from UTF-8 as a whole (malformed sequences
// become U+FFFD). Failures throw kadrix::Error with the system error text.
QString DownloadText(const QString& agent, const QString& address, const DownloadOptions& options = {});

// The address as handed to the HTTP client: UTF-8, with the characters a URL
// cannot hold as they are percent-encoded; reserved characters and existing
// %XX sequences unchanged.
QByteArray encodeAddress(const QString& address);

} // namespace kadrix
