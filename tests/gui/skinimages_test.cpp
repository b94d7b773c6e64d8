// SPDX-License-Identifier: GPL-3.0-or-later
// A skin's images are read as the format their names say, so that the
// demo's PNG icon loads none of Qt's image plugins at start-up, and a name
// that misleads still gives the image its bytes hold. A binary of its own:
// whatever another test loaded would stay mapped.
#include "skin/skinsource.h"
#include "ui/skin/skinmanager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;
using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool imagePluginLoaded()
{
    return readAll(u"/proc/self/maps"_s).contains("/imageformats/");
}

TEST(SkinImages, ReadAsTheirNamesSayFirst)
{
    const QString demo = qEnvironmentVariable("KADRIX_SOURCE_DIR") + u"/demo/DarkMetro"_s;
    const auto shipped = loadSkin(*openSkinFolder(demo));
    ASSERT_TRUE(shipped) << qPrintable(shipped.error());
    const QImage icon = (*shipped)->icon;
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(imagePluginLoaded()) << "an image plugin was loaded for the PNG icon";

    const QByteArray options = readAll(demo + u"/Options.dat"_s);
    const QByteArray png = readAll(demo + u"/icon.png"_s);
    QByteArray bmp;
    QBuffer bmpBuffer(&bmp);
    ASSERT_TRUE(bmpBuffer.open(QIODevice::WriteOnly) && icon.save(&bmpBuffer, "BMP"));
    const struct {
        QString name;
        QByteArray bytes;
    } misnamed[] = {{u"icon.dat"_s, png}, {u"icon.png"_s, bmp}, {u"icon"_s, png}};
    for (const auto& c : misnamed) {
        SCOPED_TRACE(qPrintable(c.name));
        const QTemporaryDir dir;
        QFile optionsFile(dir.filePath(u"Options.dat"_s));
        ASSERT_TRUE(optionsFile.open(QIODevice::WriteOnly));
        optionsFile.write(QByteArray(options).replace("icon = icon.png", "icon = " + c.name.toUtf8()));
        optionsFile.close();
        QFile image(dir.filePath(c.name));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.write(c.bytes) == c.bytes.size());
        image.close();
        const auto skin = loadSkin(*openSkinFolder(dir.path()));
        ASSERT_TRUE(skin) << qPrintable(skin.error());
        EXPECT_EQ((*skin)->icon.size(), icon.size());
    }
    // A misleading name did cost the probe of every format.
    EXPECT_TRUE(imagePluginLoaded());
}

} // namespace
