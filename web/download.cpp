// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/download.h"

#include "web/curllib.h"
#include "web/pagebody.h"

#include "kadrix/error.h"

#include <algorithm>
#include <memory>

namespace kadrix {

namespace {

// libcurl, once DownloadText has seen it open.
const CurlLib& curl()
{
    return *curlLib();
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl().easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
    void operator()(CURLM* h) const { curl().multi_cleanup(h); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Keeps the easy handle attached to the multi handle for exactly as long as
// the transfer runs; libcurl wants it removed before either is cleaned up.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy)
    {
        m_attached = curl().multi_add_handle(m_multi, m_easy) == CURLM_OK;
    }
    ~Attachment()
    {
        if (m_attached)
            curl().multi_remove_handle(m_multi, m_easy);
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    bool attached() const { return m_attached; }

private:
    CURLM* m_multi;
    CURL* m_easy;
    bool m_attached = false;
};

using Clock = std::chrono::steady_clock;

// The state of one download that libcurl's callbacks and the waiting loop
// share. It outlives the handles: libcurl may touch it, the error buffer
// included, until they are gone.
struct Transfer {
    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Decoded as it arrives, so a big body is never held as bytes and text
    // at once; the text is the same as decoding the whole body in one go.
    PageBodyDecoder body;
    std::int64_t bodyBytes = 0;
    std::int64_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    bool outOfMemory = false;
    bool reserved = false;
    // Last moment the peer showed life: connection made, or bytes arrived.
    Clock::time_point lastActivity = Clock::now();
    bool connected = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (static_cast<std::int64_t>(n) > t->maxBodyBytes - t->bodyBytes) {
        t->bodyTooLarge = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    // No exception may cross libcurl's C frames.
    try {
        if (!t->reserved) {
            // The headers are in: the page's charset may be among them.
            const char* contentType = nullptr;
            if (curl().easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
                t->body.setContentType(contentType);
            // Room by the size the server announces, which the decoder keeps
            // to a few MiB: the header may lie.
            t->reserved = true;
            curl_off_t length = -1;
            if (curl().easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0)
                t->body.reserve(static_cast<qsizetype>(std::min<std::int64_t>(length, t->maxBodyBytes)));
        }
        t->body.append(QByteArrayView(data, static_cast<qsizetype>(n)));
    } catch (const std::exception&) {
        t->outOfMemory = true;
        return 0;
    }
    t->bodyBytes += static_cast<std::int64_t>(n);
    return n;
}

size_t writeHeader(char*, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    t->lastActivity = Clock::now();
    return size * count;
}

// Runs once the connection for a request stands; the wait for the first byte
// is counted from here, while connecting is governed by the connect timeout.
int requestReady(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    t->lastActivity = Clock::now();
    t->connected = true;
    return CURL_PREREQFUNC_OK;
}

[[noreturn]] void fail(long code, const char* errorBuffer)
{
    const char* text =
        errorBuffer && errorBuffer[0] ? errorBuffer : curl().easy_strerror(static_cast<CURLcode>(code));
    throw Error(systemErrorMessage(code, QString::fromUtf8(text)));
}

[[noreturn]] void failMulti(CURLMcode code)
{
    throw Error(systemErrorMessage(static_cast<long>(code), QString::fromUtf8(curl().multi_strerror(code))));
}

constexpr int waitSliceMs = 40;

// libcurl takes 0 as "no limit"; a limit of 0 here means the shortest one.
long limitMs(std::chrono::milliseconds duration)
{
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(duration.count(), 1));
}

// The request and its limits: only the web, redirects that stay as secure as
// the address, the certificates to trust, the time-outs and the body's cap,
// and the callbacks that fill t.
void setRequest(Transfer& t, const QString& agent, const QString& address, const DownloadOptions& options)
{
    CURL* const h = t.easy;
    const auto set = [&](CURLcode rc) {
        if (rc != CURLE_OK)
            fail(rc, t.errorBuffer);
    };
    // libcurl keeps its own copies of the strings it is given.
    const QByteArray url = encodeAddress(address);
    const QByteArray userAgent = agent.toUtf8();
    const QByteArray caFile = options.caFile.toLocal8Bit();
    set(curl().easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer));
    set(curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl().easy_setopt(h, CURLOPT_URL, url.constData()));
    set(curl().easy_setopt(h, CURLOPT_USERAGENT, userAgent.constData()));
    set(curl().easy_setopt(h, CURLOPT_HTTPGET, 1L));
    // Only the web: a page must not be able to send us to file: or ftp:.
    set(curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirectSchemes(address)));
    set(curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    if (!caFile.isEmpty())
        set(curl().easy_setopt(h, CURLOPT_CAINFO, caFile.constData()));
    set(curl().easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(std::max(options.maxRedirects, 0))));
    set(curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count())));
    // libcurl's own deadline, and its own message when it passes.
    set(curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, limitMs(options.overallTimeout)));
    // Refuses early a body whose announced size is over the cap; the write
    // callback catches the ones that do not announce it.
    set(curl().easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBodyBytes)));
    // Fewer, larger reads for big bodies; small pages are unaffected.
    set(curl().easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024));
    set(curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody));
    set(curl().easy_setopt(h, CURLOPT_WRITEDATA, &t));
    set(curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, writeHeader));
    set(curl().easy_setopt(h, CURLOPT_HEADERDATA, &t));
    set(curl().easy_setopt(h, CURLOPT_PREREQFUNCTION, requestReady));
    set(curl().easy_setopt(h, CURLOPT_PREREQDATA, &t));
}

// Throws once the connection stands and nothing has come for stallLimit.
void failIfStalled(const Transfer& t, std::chrono::milliseconds stallLimit)
{
    if (!t.connected || Clock::now() - t.lastActivity < stallLimit)
        return;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity);
    throw Error(
        systemErrorMessage(CURLE_OPERATION_TIMEDOUT,
                           QStringLiteral("Operation timed out after %1 milliseconds with no data received")
                               .arg(waited.count())));
}

// Waits at most one slice for the transfer's sockets; any event counts as a
// sign of life.
void waitForSockets(CURLM* multi, Transfer& t)
{
    int events = 0;
    if (const CURLMcode mc = curl().multi_poll(multi, nullptr, 0, waitSliceMs, &events); mc != CURLM_OK)
        failMulti(mc);
    // libcurl reports header bytes only as whole lines and its progress
    // counts body bytes only; a header line trickling in shows only as its
    // socket becoming ready.
    if (events > 0)
        t.lastActivity = Clock::now();
}

// Drives the transfer until libcurl is done with it, handing the caller its
// turn between slices.
void runUntilDone(CURLM* multi, Transfer& t, const DownloadOptions& options)
{
    const auto stallLimit = std::max(options.stallTimeout, std::chrono::milliseconds(1));
    for (;;) {
        int running = 0;
        if (const CURLMcode mc = curl().multi_perform(multi, &running); mc != CURLM_OK)
            failMulti(mc);
        if (running == 0)
            return;
        failIfStalled(t, stallLimit);
        // Called between libcurl calls, never from inside one, so whatever
        // the caller does here (painting, even another download) cannot
        // disturb this transfer.
        if (options.onWait)
            options.onWait();
        // Right after onWait, where the window sees the user ask to stop.
        if (options.isCancelled && options.isCancelled())
            throw Cancelled();
        waitForSockets(multi, t);
    }
}

// What libcurl says of the finished transfer.
CURLcode transferResult(CURLM* multi, CURL* easy)
{
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
            result = msg->data.result;
    }
    return result;
}

// Throws when the body did not come whole: over the cap, out of memory, or
// whatever libcurl reports. The body's own faults come first, as libcurl
// sees them only as a refused write.
void failIfUnfinished(const Transfer& t, CURLcode result)
{
    if (t.bodyTooLarge)
        fail(CURLE_FILESIZE_EXCEEDED, nullptr);
    if (t.outOfMemory)
        fail(CURLE_OUT_OF_MEMORY, nullptr);
    if (result != CURLE_OK)
        fail(result, t.errorBuffer);
}

} // namespace

const char* redirectSchemes(const QString& address)
{
    return address.startsWith(u"http:", Qt::CaseInsensitive) ? "http,https" : "https";
}

QByteArray encodeAddress(const QString& address)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = address.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        bool escape = b <= 0x20 || b >= 0x7F;
        switch (b) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            escape = true;
            break;
        default:
            break;
        }
        if (escape) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

QString DownloadText(const QString& agent, const QString& address, const DownloadOptions& options)
{
    if (const Result<CurlLib>& lib = curlLib(); !lib)
        throw Error(systemErrorMessage(CURLE_FAILED_INIT, lib.error()));

    // Declared before the handles, which libcurl may use it through until
    // they are gone.
    Transfer t;
    t.maxBodyBytes = std::max<std::int64_t>(options.maxBodyBytes, 0);

    EasyHandle easy(curl().easy_init());
    if (!easy)
        fail(CURLE_FAILED_INIT, nullptr);
    MultiHandle multi(curl().multi_init());
    if (!multi)
        fail(CURLE_FAILED_INIT, nullptr);
    t.easy = easy.get();
    setRequest(t, agent, address, options);

    Attachment attachment(multi.get(), easy.get());
    if (!attachment.attached())
        fail(CURLE_FAILED_INIT, nullptr);
    runUntilDone(multi.get(), t, options);
    failIfUnfinished(t, transferResult(multi.get(), easy.get()));
    return t.body.finish();
}

} // namespace kadrix
