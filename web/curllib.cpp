// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/curllib.h"

#include "kadrix/library.h"

namespace kadrix {

Result<CurlLib> openCurlLib(const QString& fileName)
{
    // openLibrary hands over the table to fill and the lookup to fill it with. Each string must
    // name the same function as its member's type in CurlLib, since the compiler cannot check one
    // against the other.
    return openLibrary<CurlLib>(fileName, [](CurlLib& lib, const auto& find) {
        find(lib.global_init, "curl_global_init");
        find(lib.easy_init, "curl_easy_init");
        find(lib.easy_setopt, "curl_easy_setopt");
        find(lib.easy_getinfo, "curl_easy_getinfo");
        find(lib.easy_strerror, "curl_easy_strerror");
        find(lib.easy_cleanup, "curl_easy_cleanup");
        find(lib.multi_init, "curl_multi_init");
        find(lib.multi_add_handle, "curl_multi_add_handle");
        find(lib.multi_remove_handle, "curl_multi_remove_handle");
        find(lib.multi_perform, "curl_multi_perform");
        find(lib.multi_poll, "curl_multi_poll");
        find(lib.multi_info_read, "curl_multi_info_read");
        find(lib.multi_strerror, "curl_multi_strerror");
        find(lib.multi_cleanup, "curl_multi_cleanup");
    });
}

const Result<CurlLib>& curlLib()
{
    // A static's first initialisation runs once, however many threads ask,
    // which is what curl_global_init needs: it must not race other calls.
    static const Result<CurlLib> lib = [] {
        // A failure is kept in the static too, so later calls return the same error without trying
        // again.
        Result<CurlLib> opened = openCurlLib(QStringLiteral(KADRIX_CURL_LIBRARY));
        // Runs inside the initialiser, so no caller gets the table before libcurl is set up; after
        // a failed open there is no function to call.
        if (opened)
            opened->global_init(CURL_GLOBAL_DEFAULT);
        return opened;
    }();
    return lib;
}

} // namespace kadrix
