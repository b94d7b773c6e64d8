// SPDX-License-Identifier: GPL-3.0-or-later
// The skin engine: finding and loading DarkMetro in its two forms, keeping
// quiet or saying one line when it cannot, and what a skinned window looks
// like next to a plain one.
#include "skin/skinsource.h"
#include "ui/skin/controls.h"
#include "ui/skin/skinmanager.h"
#include "ui/skin/titlebar.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdio>
#include <map>
#include <unistd.h>

using namespace kadrix;

namespace {

// With the variable unset, `qEnvironmentVariable` gives an empty string and the path becomes
// "/demo/DarkMetro". The tests run with it pointing at the source tree, whose skin folder they
// read but don't change.
QString skinFolder()
{
    return qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo/DarkMetro");
}

// This comes from the build tree, unlike the folder above, so tests using it need the archive to
// have been built first.
QString builtArchive()
{
    return qEnvironmentVariable("KADRIX_BINARY_DIR") + QStringLiteral("/demo/DarkMetro.asz");
}

// A file that can't be opened reads as empty, the same as one with no bytes. Tests that depend on
// the contents assert that they are not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True means that all the bytes were accepted. An empty array still creates the file, since 0
// bytes written equals a size of 0; the empty archive case relies on that.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A copy of the DarkMetro folder, with some files replaced (an empty value
// leaves the file out).
void makeFolderSkin(const QString& dir, const std::map<QString, QByteArray>& replace = {})
{
    const QString target = dir + QStringLiteral("/DarkMetro");
    QDir().mkpath(target);
    // The two names are the whole skin as far as this helper goes. They start empty and are filled
    // from the source folder before the replacements go over them, so a replacement wins.
    std::map<QString, QByteArray> files = {{QStringLiteral("Options.dat"), {}},
                                           {QStringLiteral("icon.png"), {}}};
    for (auto& [name, bytes] : files)
        bytes = readAll(skinFolder() + u'/' + name);
    for (const auto& [name, bytes] : replace)
        files[name] = bytes;
    // Emptiness means "leave out" here, so this helper can't make a file of zero bytes. Replacing
    // icon.png with {} gives a folder that holds Options.dat alone.
    for (const auto& [name, bytes] : files) {
        if (!bytes.isEmpty())
            writeAll(target + u'/' + name, bytes);
    }
}

// A zip archive written by libzip, entries stored uncompressed so that a
// test can find and spoil their bytes.
void writeZip(const QString& path, const std::map<QString, QByteArray>& entries)
{
    // ZIP_TRUNCATE drops the contents of an archive already at the path, so the result holds just
    // the given entries.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it when the
        // archive is closed, so the byte arrays in `entries` must stay alive and unchanged until
        // then.
        zip_source_t* src =
            zip_source_buffer(z, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // Closing is what writes the archive to disk. Before this succeeds there is no finished file
    // for a test to read back.
    ASSERT_EQ(zip_close(z), 0);
}

// Everything written to file descriptor 2 while it lives: what a user
// would see on the terminal, Qt's own warnings included.
class StderrCapture {
public:
    // Text already buffered is flushed first, or it would land in the capture. The old descriptor
    // is kept as a duplicate, then descriptor 2 is pointed at a temporary file, which catches
    // writes through `stderr` and direct writes to the descriptor alike.
    StderrCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture() { restore(); }

    // Reading ends the capture: descriptor 2 is put back first, so whatever is printed afterwards
    // goes to the terminal again. The rewind is needed because the writes left the shared file
    // offset at the end.
    QString text()
    {
        restore();
        std::rewind(m_file);
        QByteArray bytes;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;)
            bytes.append(buf, static_cast<qsizetype>(n));
        return QString::fromLocal8Bit(bytes);
    }

private:
    // Runs from both `text()` and the destructor. Setting `m_saved` to -1 makes the second call
    // return at once instead of closing a descriptor number that something else may have taken by
    // then.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Must come before `dup2`: text still in the `stderr` buffer would otherwise come out on
        // the terminal and be missing from the capture.
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

// The result of one try at loading a skin: whether the manager ended up on, and what was printed
// while it tried.
struct Attempt {
    bool active;
    QString stderrText;
};

// The directory is set before switching on, as the search happens then. Only `setActive` and the
// query after it run under the capture, so the text holds what loading printed and not the noise
// of preparing the files.
Attempt switchOn(TsSkinManager& manager, const QString& directory)
{
    manager.SkinDirectory = directory;
    StderrCapture capture;
    manager.setActive(true);
    return {manager.Active(), capture.text()};
}

} // namespace

// Other tests copy or read this archive. When it hasn't been built, this failure prints the path
// that was expected.
TEST(SkinLoading, BuiltArchiveExists)
{
    ASSERT_TRUE(QFileInfo(builtArchive()).isFile()) << builtArchive().toStdString();
}

// Loads the same skin from a plain folder, from the built archive and from an archive with its
// files one level down, then compares the parsed options and the decoded icon. The locations are
// checked too, so that each of the first two is known to come from its own form.
TEST(SkinLoading, FolderAndArchiveGiveTheSameSkin)
{
    QTemporaryDir folderDir, archiveDir, nestedDir;
    makeFolderSkin(folderDir.path());
    ASSERT_TRUE(QFile::copy(builtArchive(), archiveDir.filePath(QStringLiteral("DarkMetro.asz"))));
    // Packed from the folder's parent, the files sit under "DarkMetro/".
    writeZip(
        nestedDir.filePath(QStringLiteral("DarkMetro.asz")),
        {{QStringLiteral("DarkMetro/Options.dat"), readAll(skinFolder() + QStringLiteral("/Options.dat"))},
         {QStringLiteral("DarkMetro/icon.png"), readAll(skinFolder() + QStringLiteral("/icon.png"))}});

    TsSkinManager fromFolder, fromArchive, fromNested;
    const Attempt a = switchOn(fromFolder, folderDir.path());
    const Attempt b = switchOn(fromArchive, archiveDir.path());
    const Attempt c = switchOn(fromNested, nestedDir.path());
    ASSERT_TRUE(a.active) << a.stderrText.toStdString();
    ASSERT_TRUE(b.active) << b.stderrText.toStdString();
    ASSERT_TRUE(c.active) << c.stderrText.toStdString();
    EXPECT_TRUE(a.stderrText.isEmpty() && b.stderrText.isEmpty() && c.stderrText.isEmpty());

    EXPECT_TRUE(fromFolder.skin()->location.endsWith(QStringLiteral("/DarkMetro")));
    EXPECT_TRUE(fromArchive.skin()->location.endsWith(QStringLiteral("/DarkMetro.asz")));
    EXPECT_EQ(fromFolder.skin()->options, fromArchive.skin()->options);
    EXPECT_EQ(fromFolder.skin()->options, fromNested.skin()->options);
    EXPECT_EQ(fromFolder.skin()->options.name, QStringLiteral("DarkMetro"));
    // Two null images compare equal, so the icon must be shown to exist before the comparisons
    // below mean anything.
    ASSERT_FALSE(fromFolder.skin()->icon.isNull());
    EXPECT_EQ(fromFolder.skin()->icon, fromArchive.skin()->icon);
    EXPECT_EQ(fromFolder.skin()->icon, fromNested.skin()->icon);
}

// A skin that isn't there is an ordinary state, not an error: the manager stays off, holds no skin
// and prints nothing. The four directories are an empty one, one with an empty DarkMetro folder,
// one with an archive of another name, and one that doesn't exist.
TEST(SkinLoading, NoSkinThereStaysOffInSilence)
{
    QTemporaryDir empty, folderWithoutOptions, otherSkin;
    QDir(folderWithoutOptions.path()).mkdir(QStringLiteral("DarkMetro"));
    // Another skin's files do not stand in for DarkMetro.
    ASSERT_TRUE(QFile::copy(builtArchive(), otherSkin.filePath(QStringLiteral("Other.asz"))));

    for (const QString& dir : {empty.path(), folderWithoutOptions.path(), otherSkin.path(),
                               empty.filePath(QStringLiteral("does-not-exist"))}) {
        SCOPED_TRACE(dir.toStdString());
        TsSkinManager manager;
        const Attempt a = switchOn(manager, dir);
        EXPECT_FALSE(a.active);
        EXPECT_EQ(manager.skin(), nullptr);
        EXPECT_EQ(a.stderrText, QString());
    }
}

// Where a skin is present but unusable, the manager also stays off, but prints one line with the
// reason. The case table pairs each kind of damage with a piece of the message it must give, so a
// case can't pass by failing for some other reason.
TEST(SkinLoading, DamagedSkinStaysOffWithOneLine)
{
    const QByteArray options = readAll(skinFolder() + QStringLiteral("/Options.dat"));
    const QByteArray icon = readAll(skinFolder() + QStringLiteral("/icon.png"));
    // `readAll` gives an empty array on failure. Without these checks, cases built from the real
    // files would be damaged in a different way from the one they name.
    ASSERT_FALSE(options.isEmpty());
    const QByteArray archive = readAll(builtArchive());
    ASSERT_FALSE(archive.isEmpty());

    // `make` puts the damaged skin into a fresh directory and `says` is text the message must
    // contain. The makers capture local data by reference, which a plain function pointer couldn't
    // do.
    struct Case {
        const char* what;
        std::function<void(const QString& dir)> make;
        const char* says;
    };
    const auto asz = [](const QString& dir) { return dir + QStringLiteral("/DarkMetro.asz"); };
    const Case cases[] = {
        {"archive of garbage", [&](const QString& d) { writeAll(asz(d), QByteArray(4096, 'x')); },
         "Not a zip archive"},
        {"empty archive file", [&](const QString& d) { writeAll(asz(d), QByteArray()); }, "DarkMetro.asz"},
        {"truncated archive", [&](const QString& d) { writeAll(asz(d), archive.left(archive.size() / 2)); },
         "DarkMetro.asz"},
        {"archive without Options.dat",
         [&](const QString& d) {
             writeZip(asz(d), {{QStringLiteral("icon.png"), icon}});
         },
         "holds no Options.dat"},
        {"archive with a spoilt entry",
         [&](const QString& d) {
             writeZip(asz(d), {{QStringLiteral("Options.dat"), options}, {QStringLiteral("icon.png"), icon}});
             QByteArray bytes = readAll(asz(d));
             // The section heading can be searched for because `writeZip` stores entries
             // uncompressed. A result of -1 means it is absent, and 0 is ruled out since an
             // archive starts with an entry header. Changing the byte at `at + 1` turns "[EDIT]"
             // into "[XDIT]".
             const qsizetype at = bytes.indexOf("[EDIT]");
             ASSERT_GT(at, 0);
             bytes[at + 1] = 'X'; // same length, wrong checksum
             writeAll(asz(d), bytes);
         },
         "CRC error"},
        {"archive with a bad Options.dat",
         [&](const QString& d) {
             // Options.dat already has an [EDIT] section, so the one appended here is the second.
             // The archive itself is sound, which takes the failure past the zip checks and into
             // the parsing of the options.
             writeZip(asz(d), {{QStringLiteral("Options.dat"), options + "\n[EDIT]\n"},
                               {QStringLiteral("icon.png"), icon}});
         },
         "appears twice"},
        {"folder with a bad colour",
         [&](const QString& d) {
             // `replace` changes the array it is called on, so it works on a copy and leaves
             // `options` intact for the other cases. The colour goes from six hex digits to five.
             makeFolderSkin(
                 d, {{QStringLiteral("Options.dat"), QByteArray(options).replace("#18191b", "#18191")}});
         },
         "bad colour \"#18191\""},
        {"folder with Options.dat of binary junk",
         [&](const QString& d) {
             // The length is given because the data contains a zero byte, at which a plain C
             // string would end. The six bytes are 0x89, P, N, G, 0 and 1.
             makeFolderSkin(d, {{QStringLiteral("Options.dat"), QByteArray("\x89PNG\0\1", 6)}});
         },
         "NUL byte"},
        {"folder without its icon",
         [&](const QString& d) {
             makeFolderSkin(d, {{QStringLiteral("icon.png"), {}}});
         },
         "icon.png"},
        {"folder whose icon is not an image",
         [&](const QString& d) {
             makeFolderSkin(d, {{QStringLiteral("icon.png"), "not a picture"}});
         },
         "icon.png in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        c.make(dir.path());
        TsSkinManager manager;
        const Attempt a = switchOn(manager, dir.path());
        EXPECT_FALSE(a.active);
        EXPECT_EQ(manager.skin(), nullptr);
        // One newline in the whole text, and that at its end, means one complete line: neither a
        // second message nor a warning from Qt got in beside it.
        EXPECT_EQ(a.stderrText.count(u'\n'), 1) << a.stderrText.toStdString();
        EXPECT_TRUE(a.stderrText.endsWith(u'\n'));
        EXPECT_TRUE(a.stderrText.startsWith(QStringLiteral("kadrix: skin DarkMetro not loaded: ")))
            << a.stderrText.toStdString();
        EXPECT_TRUE(a.stderrText.contains(QString::fromUtf8(c.says))) << a.stderrText.toStdString();
    }
}

// The working directory counts only through a relative `SkinDirectory`. The first manager is given
// absolute paths and must ignore the skin lying in the working directory; the second keeps its
// default and must find it.
TEST(SkinLoading, TheDirectorySetBeforeSwitchingOnIsSearched)
{
    QTemporaryDir withSkin, without;
    makeFolderSkin(withSkin.path());
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(withSkin.path()));

    // The working directory holds a skin, but the manager was pointed elsewhere.
    TsSkinManager elsewhere;
    EXPECT_FALSE(switchOn(elsewhere, without.path()).active);
    // The same manager is used again, so a failed attempt must not stop a later one from
    // succeeding with another directory.
    EXPECT_TRUE(switchOn(elsewhere, withSkin.path()).active);

    // As designed, "./": the working directory at the moment of switching on.
    TsSkinManager byDefault;
    EXPECT_EQ(byDefault.SkinDirectory, QStringLiteral("./"));
    // `switchOn` isn't used here, since it would overwrite the default directory under test.
    byDefault.setActive(true);
    EXPECT_TRUE(byDefault.Active());
    // The checks between the change of directory and this line are EXPECTs, so a failed one still
    // gets here and later tests don't start in a temporary directory that is about to be removed.
    ASSERT_TRUE(QDir::setCurrent(oldCwd));
}

TEST(SkinLoading, ManagerSettingsAreTheDesignedOnes)
{
    TsSkinManager m;
    EXPECT_FALSE(m.Active());
    EXPECT_EQ(m.SkinName, QStringLiteral("DarkMetro"));
}

namespace {

// A window laid out as the main window is: a top-level form whose client
// area holds the skinned controls next to plain ones.
class SkinnedWindow : public testing::Test {
protected:
    // Builds the window plain: the manager and the provider exist and the directory is set, but
    // nothing is switched on. Each test can thus record the plain state before it calls
    // `setActive(true)`.
    void SetUp() override
    {
        makeFolderSkin(m_skinDir.path());
        form.setWindowTitle(QStringLiteral("Kadrix!"));
        form.setFont(designFont());
        form.move(232, 124);
        client = new QWidget(&form);
        client->setObjectName(QStringLiteral("clientArea"));
        client->setGeometry(0, 0, 750, 446);
        form.setFixedSize(750, 446);

        label = new TsLabelFX(client);
        label->setGeometry(0, 0, 80, 21);
        label->setText(QStringLiteral("Dostepne filmy:"));
        list = new TsListBox(client);
        list->setGeometry(1, 25, 256, 305);
        list->addItems({QStringLiteral("Automat"), QStringLiteral("Fraktal")});
        panel = new TsPanel(client);
        panel->setGeometry(265, 25, 481, 305);
        play = new TsButton(panel);
        play->setGeometry(16, 216, 457, 81);
        play->setText(QStringLiteral("Kliknij dwukrotnie na film z listy po lewej, aby odtworzyc"));
        opis = new QPlainTextEdit(panel);
        opis->setGeometry(16, 16, 449, 161);
        opis->setPlainText(QStringLiteral("Opis"));
        full = new TsButton(panel);
        full->setGeometry(392, 184, 75, 25);
        full->setText(QStringLiteral("Pelny opis"));
        // Visible here (the window's own grid is 0 high) so its look can be compared.
        grid = new QTableView(client);
        grid->setGeometry(185, 336, 306, 100);
        // A view doesn't own its model, so the grid is made the model's parent and deletes it.
        auto* model = new QStandardItemModel(2, 2, grid);
        model->setItem(0, 0, new QStandardItem(QStringLiteral("Automat")));
        grid->setModel(model);

        manager = new TsSkinManager(&form);
        provider = new TsSkinProvider(&form, client, manager);
        manager->SkinDirectory = m_skinDir.path();
    }

    // Geometry is relative to the parent widget. When the skin moves the client area down and to
    // the right, these rectangles must stay the same, because the controls move along with their
    // parent.
    QList<QRect> controlGeometries() const
    {
        QList<QRect> out;
        for (QWidget* w :
             {static_cast<QWidget*>(label), static_cast<QWidget*>(list), static_cast<QWidget*>(panel),
              static_cast<QWidget*>(play), static_cast<QWidget*>(opis), static_cast<QWidget*>(full),
              static_cast<QWidget*>(grid)})
            out.append(w->geometry());
        return out;
    }

    // Looked up by object name on every call, not cached, since the bar comes and goes with the
    // skin. The result is null while the window is plain.
    QWidget* titleBar() const { return form.findChild<QWidget*>(QStringLiteral("skinTitleBar")); }
    // Null when there is no title bar or no label of that name, so tests assert on the result
    // before using it.
    QLabel* titleLabel(const char* name) const
    {
        QWidget* bar = titleBar();
        return bar ? bar->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    }
    static QColor colourOf(const std::optional<SkinColor>& c) { return toQColor(c); }

    // Members are destroyed in reverse order, so the form goes before the skin directory. The
    // widgets and the manager have the form as an ancestor, which deletes them; the raw pointers
    // below own nothing.
    QTemporaryDir m_skinDir;
    QWidget form;
    QWidget* client = nullptr;
    TsLabelFX* label = nullptr;
    TsListBox* list = nullptr;
    TsPanel* panel = nullptr;
    TsButton* play = nullptr;
    QPlainTextEdit* opis = nullptr;
    TsButton* full = nullptr;
    QTableView* grid = nullptr;
    TsSkinManager* manager = nullptr;
    TsSkinProvider* provider = nullptr;
};

} // namespace

// The skin adds its frame outside the client area instead of taking room from it. Size, positions
// and colours are all checked against that rule.
TEST_F(SkinnedWindow, FrameAndTitleBarGoAroundAnUnchangedClientArea)
{
    const QList<QRect> before = controlGeometries();
    manager->setActive(true);
    ASSERT_TRUE(manager->Active());

    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The frame is 4 pixels wide at the left, right and bottom, and the title bar is 23 high: 4 +
    // 750 + 4 = 758 and 23 + 446 + 4 = 473.
    EXPECT_EQ(form.size(), QSize(758, 473));
    // The plain form had a fixed size. Equal limits show that the larger, skinned form is fixed as
    // well.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(client->geometry(), QRect(4, 23, 750, 446));
    EXPECT_EQ(controlGeometries(), before);
    ASSERT_NE(titleBar(), nullptr);
    EXPECT_EQ(titleBar()->geometry(), QRect(0, 0, 758, 23));
    EXPECT_EQ(provider->titleBar(), titleBar());

    ASSERT_NE(titleLabel("skinCaption"), nullptr);
    ASSERT_NE(titleLabel("skinAddedTitle"), nullptr);
    EXPECT_EQ(titleLabel("skinCaption")->text(), QStringLiteral("Kadrix!"));
    EXPECT_EQ(titleLabel("skinAddedTitle")->text(), QStringLiteral("Filmy bez limitów"));
    EXPECT_EQ(titleLabel("skinAddedTitle")->font().family(), QStringLiteral("MS Sans Serif"));
    // The caption has to follow titles set after the skin went on, not just copy the one it found
    // then.
    form.setWindowTitle(QStringLiteral("Kadrix! -Automat"));
    EXPECT_EQ(titleLabel("skinCaption")->text(), QStringLiteral("Kadrix! -Automat"));

    // The frame shows the skin's colours at its edge, on screen as well.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(758, 473));
    // The sampled points miss the client area, which starts at (4, 23): x = 0 is the outermost
    // edge, x = 2 lies inside the 4 pixel frame, and y = 3 is within the title bar.
    const SkinOptions& o = manager->skin()->options;
    EXPECT_EQ(shot.pixelColor(0, 300), colourOf(o.form.borderColor));
    EXPECT_EQ(shot.pixelColor(2, 300), colourOf(o.form.background));
    EXPECT_EQ(shot.pixelColor(300, 3), colourOf(o.titleBar.background));
}

// Skinned controls are checked twice, by the text of their style sheets and by the pixels they
// draw. The two plain controls must have no sheet and look exactly as they did before, though one
// of them sits inside a skinned panel.
TEST_F(SkinnedWindow, SkinnedControlsCarryTheirSectionsAndPlainOnesNothing)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Taken with the window exposed and before the skin goes on, so that the skin is the one
    // difference between these and the later images.
    const QImage opisBefore = opis->grab().toImage();
    const QImage gridBefore = grid->grab().toImage();

    manager->setActive(true);
    ASSERT_TRUE(manager->Active());
    const SkinOptions& o = manager->skin()->options;

    EXPECT_TRUE(list->styleSheet().contains(o.edit.background->name()));
    EXPECT_TRUE(list->styleSheet().contains(o.edit.selectionBackground->name()));
    EXPECT_TRUE(panel->styleSheet().contains(o.panel.background->name()));
    EXPECT_TRUE(play->styleSheet().contains(o.button.hoverBackground->name()));
    EXPECT_EQ(full->styleSheet(), play->styleSheet());
    EXPECT_TRUE(label->styleSheet().contains(o.label.color->name()));
    // The designed shadow reaches 3 pixels left of and above the text and 5
    // right of and below it.
    const auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(label->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    // For the 80 by 21 label the result should run from (-3, -3) to (85, 26), which is 88 by 29. A
    // smaller rectangle would cut the shadow off when it is painted.
    const QRectF text(label->rect());
    EXPECT_EQ(shadow->boundingRectFor(text), text.adjusted(-3, -3, 5, 5));
    // Scoped by class: the panel's sheet does not reach what it holds.
    EXPECT_TRUE(panel->styleSheet().startsWith(QStringLiteral("kadrix--TsPanel {")));

    // What the user sees: the sections' backgrounds, away from any text.
    EXPECT_EQ(list->grab().toImage().pixelColor(128, 290), colourOf(o.edit.background));
    // x = 8 is left of everything the panel holds, as its controls start at x = 16, so this pixel
    // is the panel's own.
    EXPECT_EQ(panel->grab().toImage().pixelColor(8, 200), colourOf(o.panel.background));
    EXPECT_EQ(play->grab().toImage().pixelColor(6, 40), colourOf(o.button.background));

    EXPECT_TRUE(opis->styleSheet().isEmpty());
    EXPECT_TRUE(grid->styleSheet().isEmpty());
    EXPECT_EQ(opis->grab().toImage(), opisBefore);
    EXPECT_EQ(grid->grab().toImage(), gridBefore);
}

// Goes plain, skinned, plain and skinned again, comparing geometry, flags, sheets, effects, fonts
// and pixels with the first plain state. Anything the skin changes must be undone when it is
// switched off, or it shows up here.
TEST_F(SkinnedWindow, SwitchingOffGivesThePlainWindowBack)
{
    const QList<QRect> before = controlGeometries();
    // New flags hide and show the window again, which moves the focus as
    // the platform likes; the looks are compared with no focus to move.
    for (QWidget* w : client->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage plainLook = client->grab().toImage();
    manager->setActive(true);
    ASSERT_TRUE(manager->Active());
    // Proves that the skin visibly changed the client area. Without it, the final comparison would
    // also pass if switching on had done nothing.
    ASSERT_NE(client->grab().toImage(), plainLook);
    manager->setActive(false);

    EXPECT_FALSE(manager->Active());
    // Changing window flags hides a window in Qt, so one that was visible has to be shown again as
    // part of the switch.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.size(), QSize(750, 446));
    EXPECT_EQ(client->geometry(), QRect(0, 0, 750, 446));
    EXPECT_EQ(controlGeometries(), before);
    // The test runs no event loop between switching off and this lookup, so a bar merely queued
    // for deletion would still be found.
    EXPECT_EQ(titleBar(), nullptr);
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("skinFrame")), nullptr);
    for (QWidget* w :
         {static_cast<QWidget*>(label), static_cast<QWidget*>(list), static_cast<QWidget*>(panel),
          static_cast<QWidget*>(play), static_cast<QWidget*>(full)})
        EXPECT_TRUE(w->styleSheet().isEmpty());
    EXPECT_EQ(label->graphicsEffect(), nullptr);
    // Fonts the controls inherit from the window included.
    EXPECT_EQ(label->font(), form.font());
    EXPECT_EQ(opis->font(), form.font());
    EXPECT_EQ(client->grab().toImage(), plainLook);

    // And on again, as good as the first time.
    manager->setActive(true);
    EXPECT_EQ(form.size(), QSize(758, 473));
    // A count of one shows that the second round made a new bar and that none was left over from
    // the first.
    EXPECT_EQ(form.findChildren<QWidget*>(QStringLiteral("skinTitleBar")).size(), 1);
}

TEST_F(SkinnedWindow, TitleBarButtonsMinimiseAndClose)
{
    manager->setActive(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* minimize = titleBar()->findChild<QAbstractButton*>(QStringLiteral("skinMinimizeButton"));
    auto* close = titleBar()->findChild<QAbstractButton*>(QStringLiteral("skinCloseButton"));
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(close, nullptr);
    // `QRect::right()` is x + width - 1, so 757 is the last column of the 758 pixel bar: the close
    // button touches the window's edge.
    EXPECT_EQ(close->geometry().right(), 757);
    EXPECT_LT(minimize->geometry().right(), close->geometry().left());

    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
    // Brings the window back from its minimised state, so that the close button is clicked on a
    // window that is showing and the last check sees it disappear.
    form.showNormal();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

// Feeds press, move and release straight to the bar. The form must move by the same distance as
// the pointer: from (232, 124), for example, it would go to (272, 149).
TEST_F(SkinnedWindow, DraggingTheTitleBarMovesTheWindow)
{
    manager->setActive(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget* bar = titleBar();
    const QPoint start = form.pos();
    const QPoint grip(200, 10);
    // Computes the global position when it is called, so it is right for the press and for the
    // release, when the bar may have moved in between.
    const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, bar->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The bar moves with the window, so the same global offset is sent as
    // the mouse travels 40 right and 25 down.
    const QPoint globalStart = bar->mapToGlobal(grip);
    QMouseEvent move(QEvent::MouseMove, grip, globalStart + QPoint(40, 25), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    // The bar has moved by now, so the grip maps to the pointer's last global position and the
    // release adds no further movement.
    send(QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form.pos(), start + QPoint(40, 25));
}

// A manager reaches windows through their providers. A skinned control in a window without one
// stays plain, even while the skin is on.
TEST_F(SkinnedWindow, WindowsWithoutAProviderStayPlain)
{
    // Like the player window: a window with skinned controls but no provider.
    QWidget player;
    auto* button = new TsButton(&player);
    manager->setActive(true);
    ASSERT_TRUE(manager->Active());
    EXPECT_TRUE(button->styleSheet().isEmpty());
    EXPECT_FALSE(player.windowFlags() & Qt::FramelessWindowHint);

    // A provider that joins later is skinned at once.
    QWidget late;
    auto* lateClient = new QWidget(&late);
    lateClient->resize(100, 50);
    auto* lateButton = new TsButton(lateClient);
    // Joins a manager that is already on, with no further call to `setActive`. Being declared
    // after `late`, it is destroyed before the window it serves.
    TsSkinProvider lateProvider(&late, lateClient, manager);
    EXPECT_FALSE(lateButton->styleSheet().isEmpty());
    // The same frame as on the main window: 100 + 8 = 108 wide and 50 + 23 + 4 = 77 high.
    EXPECT_EQ(late.size(), QSize(108, 77));
}

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

// An icon path can exist and still not be a regular file. Loading must refuse it by its type and
// not try to read it, since reading could block or go on without end.
TEST(SkinLoading, AnImageThatIsNotAFileIsADamagedSkin)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the makers capture nothing and get the path as an
        // argument.
        bool (*make)(const QByteArray& path);
    };
    const Case cases[] = {
        // Opened for reading as it stands, it waits for a writer for ever.
        {"FIFO", [](const QByteArray& path) { return mkfifo(path.constData(), 0600) == 0; }},
        // Never ends.
        {"symlink to /dev/zero",
         [](const QByteArray& path) { return symlink("/dev/zero", path.constData()) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The icon is left out so that its name is free: `mkfifo` and `symlink` both fail when the
        // path exists.
        makeFolderSkin(dir.path(), {{QStringLiteral("icon.png"), {}}});
        const QByteArray icon = QFile::encodeName(dir.path() + QStringLiteral("/DarkMetro/icon.png"));
        ASSERT_TRUE(c.make(icon));

        // Should loading wait on the FIFO, its other end is opened and closed
        // after 10 s: the load then reads nothing and the test fails instead
        // of hanging.
        std::atomic<bool> done{false};
        // Until the ASSERTs are out of the way no thread is running. Nothing may return between
        // here and the join, as destroying a joinable `std::thread` ends the whole process.
        std::thread watchdog([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                // Opening a FIFO for writing with O_NONBLOCK fails when there is no reader, so the
                // watchdog can't get stuck itself; it tries again 20 ms later. If a reader is
                // waiting, the open lets it go on and the close gives it end of file.
                if (const int fd = open(icon.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    close(fd);
            }
        });
        TsSkinManager manager;
        const Attempt a = switchOn(manager, dir.path());
        // Must come before the join, or the watchdog would go on looping and the join would not
        // return.
        done = true;
        watchdog.join();

        EXPECT_FALSE(a.active);
        EXPECT_EQ(manager.skin(), nullptr);
        // The whole line is compared, so the reason has to be the file's type. For the symlink,
        // the path named is that of the link in the skin folder, not its target.
        const QString expected =
            QStringLiteral("kadrix: skin DarkMetro not loaded: cannot read %1: not a regular file\n")
                .arg(QFile::decodeName(icon));
        EXPECT_EQ(a.stderrText.toStdString(), expected.toStdString());
    }
}
