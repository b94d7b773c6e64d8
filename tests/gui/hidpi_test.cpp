// SPDX-License-Identifier: GPL-3.0-or-later
// Kadrix on screens with more device pixels per pixel: the skinned title
// bar's icon drawn from an image large enough for 2x, and a plain control's
// frame left whole at fractional scales.
#include "ui/skin/framestyle.h"
#include "ui/skin/skinmanager.h"
#include "ui/skin/titlebar.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

using namespace kadrix;

namespace {

// The widget as drawn on a screen of `ratio` device pixels per pixel.
QImage renderAt(QWidget& widget, qreal ratio)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int worst = a.size() == b.size() ? 0 : 255;
    for (int y = 0; worst < 255 && y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue())});
        }
    }
    return worst;
}

} // namespace

TEST(HiDpi, TitleBarIconIsDrawnFromTheSkinsFullImage)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Kadrix!"));
    auto* client = new QWidget(&form);
    client->resize(300, 60);
    TsSkinManager manager;
    TsSkinProvider provider(&form, client, &manager);
    manager.SkinDirectory = qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo");
    manager.setActive(true);
    ASSERT_TRUE(manager.Active());
    TsTitleBar* bar = provider.titleBar();
    ASSERT_NE(bar, nullptr);
    const QWidget* icon = bar->findChild<QWidget*>(QStringLiteral("skinIcon"));
    ASSERT_NE(icon, nullptr);
    const QImage& source = manager.skin()->icon;
    // DarkMetro carries an icon with a device pixel for each one at 2x.
    ASSERT_GE(source.width(), 2 * icon->width());
    ASSERT_GE(source.height(), 2 * icon->height());
    const QColor background = toQColor(manager.skin()->options.titleBar.background);

    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shot = renderAt(*bar, ratio);
        const QRect onScreen(icon->pos() * ratio, icon->size() * ratio);
        // What the skin's image looks like at that size over the bar, and
        // what it would look like scaled to 1x first and then enlarged.
        const auto overBar = [&](const QImage& picture) {
            QImage out(onScreen.size(), QImage::Format_ARGB32_Premultiplied);
            out.fill(background);
            QPainter(&out).drawImage(0, 0, picture);
            return out;
        };
        const QImage sharp =
            overBar(source.scaled(onScreen.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        const QImage enlarged =
            overBar(source.scaled(icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .scaled(onScreen.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        EXPECT_LE(largestDifference(shot.copy(onScreen), sharp), 8);
        if (ratio > 1) {
            // Apart enough that a 1x picture blown up would fail above.
            EXPECT_GT(largestDifference(enlarged, sharp), 40);
        }
    }
}

namespace {

struct FrameCase {
    qreal ratio;
    QPoint pos;
};

class MemoFrame : public testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override
    {
        parent.resize(260, 180);
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, QColor(0x2a, 0x2c, 0x30));
        parent.setPalette(p);
        parent.setAutoFillBackground(true);
        memo = new QPlainTextEdit(&parent);
        memo->setGeometry(QRect(GetParam().pos, QSize(149, 81)));
        memo->setPlainText(QStringLiteral("Opis"));
        ASSERT_NE(base, nullptr);
        memo->setStyle(base.get());
    }

    // The styles outlive the widgets that use them.
    std::unique_ptr<QStyle> base{QStyleFactory::create(QStringLiteral("Fusion"))};
    WholeFrameStyle whole{QStyleFactory::create(QStringLiteral("Fusion"))};
    QWidget parent;
    QPlainTextEdit* memo = nullptr;
};

} // namespace

TEST_P(MemoFrame, BorderIsWholeAndUnchangedAtOneToOne)
{
    const QRect m = memo->geometry();
    const QImage plainLook = renderAt(parent, 1);
    const QColor window = plainLook.pixelColor(1, 1);
    const QColor border = plainLook.pixelColor(m.left(), m.center().y());
    const QColor paper = plainLook.pixelColor(m.center());
    ASSERT_NE(border, window);
    ASSERT_NE(border, paper);

    memo->setStyle(&whole);
    EXPECT_EQ(renderAt(parent, 1), plainLook);

    const qreal r = GetParam().ratio;
    const QImage shot = renderAt(parent, r);
    // From outside the memo inwards, along every device row or column of a
    // side: the window, then border and nothing else, then the paper.
    const auto checkSide = [&](const char* side, QPoint outside, QPoint inwards, QPoint along, int length) {
        int broken = 0;
        for (int i = 0; i < length; ++i) {
            QPoint at = outside + along * i;
            int steps = 0;
            while (shot.pixelColor(at) == window && steps++ < 4)
                at += inwards;
            int band = 0;
            bool allBorder = true;
            while (shot.pixelColor(at) != paper && band < 4) {
                allBorder = allBorder && shot.pixelColor(at) == border;
                at += inwards;
                ++band;
            }
            if (!allBorder || band == 0 || band == 4)
                ++broken;
        }
        EXPECT_EQ(broken, 0) << side << ": " << broken << " of " << length << " lines not whole";
    };
    const QRect d(QPoint(qFloor(m.left() * r), qFloor(m.top() * r)),
                  QPoint(qCeil((m.right() + 1) * r) - 1, qCeil((m.bottom() + 1) * r) - 1));
    // Clear of the corners and of the scroll bar area.
    const int rows = d.height() - 8, cols = d.width() - 8;
    checkSide("left", QPoint(d.left() - 2, d.top() + 4), {1, 0}, {0, 1}, rows);
    checkSide("right", QPoint(d.right() + 2, d.top() + 4), {-1, 0}, {0, 1}, rows);
    checkSide("top", QPoint(d.left() + 4, d.top() - 2), {0, 1}, {1, 0}, cols);
    checkSide("bottom", QPoint(d.left() + 4, d.bottom() + 2), {0, -1}, {1, 0}, cols);
}

INSTANTIATE_TEST_SUITE_P(Scales, MemoFrame,
                         testing::Values(FrameCase{1.0, {21, 41}}, FrameCase{1.5, {21, 41}},
                                         FrameCase{1.5, {16, 16}}, FrameCase{2.0, {21, 41}},
                                         FrameCase{1.25, {15, 33}}));
