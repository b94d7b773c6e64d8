// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/ziplib.h"

#include "kadrix/library.h"

namespace kadrix {

// Binds libzip at run time. Each lookup pairs a ZipLib member with the C name it is exported
// under, so a member added to the struct needs its own line here, or nothing fills it.
Result<ZipLib> openZipLib(const QString& fileName)
{
    return openLibrary<ZipLib>(fileName, [](ZipLib& lib, const auto& find) {
        find(lib.open, "zip_open");
        find(lib.discard, "zip_discard");
        find(lib.name_locate, "zip_name_locate");
        find(lib.stat_init, "zip_stat_init");
        find(lib.stat_index, "zip_stat_index");
        find(lib.fopen_index, "zip_fopen_index");
        find(lib.fread, "zip_fread");
        find(lib.fclose, "zip_fclose");
        find(lib.strerror, "zip_strerror");
        find(lib.file_strerror, "zip_file_strerror");
        find(lib.error_init_with_code, "zip_error_init_with_code");
        find(lib.error_strerror, "zip_error_strerror");
        find(lib.error_fini, "zip_error_fini");
    });
}

const Result<ZipLib>& zipLib()
{
    // Set up once, even when several threads call together; a failed opening is kept as well and
    // not tried again.
    static const Result<ZipLib> lib = openZipLib(QStringLiteral(KADRIX_ZIP_LIBRARY));
    return lib;
}

} // namespace kadrix
