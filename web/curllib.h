// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kadrix/result.h"

#include <QString>

#include <curl/curl.h>

namespace kadrix {

// The libcurl functions a download calls. libcurl is opened at the first
// download, not with the program: with the TLS, LDAP and SSH libraries it
// brings, loading it at start-up took milliseconds before the main window
// could show, and nothing is downloaded before a film is chosen.
struct CurlLib {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
    decltype(&curl_multi_cleanup) multi_cleanup;
};

// Opens the library fileName names and looks up every function; fails with
// why when it cannot be opened or lacks one of them.
[[nodiscard]] Result<CurlLib> openCurlLib(const QString& fileName);

// The libcurl Kadrix was built against, opened once and set up
// (curl_global_init) on the first call; every later call gives the same.
[[nodiscard]] const Result<CurlLib>& curlLib();

} // namespace kadrix
