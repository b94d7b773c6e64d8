// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/curllib.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A library that is not there, or is not libcurl, is refused with its name
// and what is wrong with it, for the first download's error report.
TEST(CurlLibTest, RefusesALibraryItCannotUse)
{
    struct Case {
        QString fileName;
        QString why;
    };
    const Case cases[] = {
        {u"libkadrix-not-there.so.7"_s, u"Cannot load libkadrix-not-there.so.7: "_s},
        {u"libz.so.1"_s, u"Cannot load libz.so.1: it has no curl_global_init"_s},
    };
    for (const Case& c : cases) {
        const kadrix::Result<kadrix::CurlLib> lib = kadrix::openCurlLib(c.fileName);
        ASSERT_FALSE(lib) << qPrintable(c.fileName);
        EXPECT_TRUE(lib.error().startsWith(c.why)) << qPrintable(lib.error());
    }
}

} // namespace
