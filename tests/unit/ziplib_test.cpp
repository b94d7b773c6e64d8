// SPDX-License-Identifier: GPL-3.0-or-later
// libzip is opened with the first skin archive, not with the program, and a
// library that cannot serve is refused with the reason.
#include "skin/skinsource.h"
#include "skin/ziplib.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;
using namespace Qt::StringLiterals;

namespace {

// Whether a library whose file name starts with name is mapped into this process.
bool mapped(const QByteArray& name)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains('/' + name);
}

TEST(ZipLibTest, OpenedByTheFirstArchiveOnly)
{
    const auto folder = findSkin(qEnvironmentVariable("KADRIX_SOURCE_DIR") + u"/demo"_s, u"DarkMetro"_s);
    ASSERT_TRUE(folder && *folder);
    ASSERT_TRUE((*folder)->readFile(u"Options.dat"_s));
    EXPECT_FALSE(mapped("libzip")) << "libzip was loaded with the program or by a skin folder";

    const QTemporaryDir dir;
    const auto archive = openSkinArchive(dir.filePath(u"Missing.asz"_s));
    ASSERT_FALSE(archive);
    EXPECT_TRUE(archive.error().startsWith(u"cannot open "_s)) << qPrintable(archive.error());
    EXPECT_TRUE(mapped("libzip"));
}

TEST(ZipLibTest, RefusesALibraryItCannotUse)
{
    struct Case {
        QString fileName;
        QString why;
    };
    const Case cases[] = {
        {u"libkadrix-not-there.so.7"_s, u"Cannot load libkadrix-not-there.so.7: "_s},
        {u"libz.so.1"_s, u"Cannot load libz.so.1: it has no zip_open"_s},
    };
    for (const Case& c : cases) {
        const Result<ZipLib> lib = openZipLib(c.fileName);
        ASSERT_FALSE(lib) << qPrintable(c.fileName);
        EXPECT_TRUE(lib.error().startsWith(c.why)) << qPrintable(lib.error());
    }
}

} // namespace
