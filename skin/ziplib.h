// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kadrix/result.h"

#include <QString>

#include <zip.h>

namespace kadrix {

// The libzip functions that reading a skin archive calls. libzip is opened
// when the first archive is, not with the program: loading it and what it
// brings took time before the main window could show, and a skin in a
// folder never needs it.
struct ZipLib {
    decltype(&zip_open) open;
    decltype(&zip_discard) discard;
    decltype(&zip_name_locate) name_locate;
    decltype(&zip_stat_init) stat_init;
    decltype(&zip_stat_index) stat_index;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
    decltype(&zip_strerror) strerror;
    decltype(&zip_file_strerror) file_strerror;
    decltype(&zip_error_init_with_code) error_init_with_code;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_error_fini) error_fini;
};

// Opens the library fileName names and looks up every function; fails with
// why when it cannot be opened or lacks one of them.
[[nodiscard]] Result<ZipLib> openZipLib(const QString& fileName);

// The libzip Kadrix was built against, opened on the first call; every
// later call gives the same.
[[nodiscard]] const Result<ZipLib>& zipLib();

} // namespace kadrix
