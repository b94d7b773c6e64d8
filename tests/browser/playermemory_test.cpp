// SPDX-License-Identifier: GPL-3.0-or-later
// Closing a film gives the memory freed meanwhile back to the system: the C
// library would keep it resident for the next requests of the thread that
// freed it, and over an evening of films Kadrix would keep what its busiest
// film ever needed.

#include "support/browsertesting.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/player/pl.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace kadrix {
namespace {

// A run of blocks freed on a thread of its own, as the engine's threads
// free a film's buffers: one free stretch in that thread's arena, kept from
// its end by a block still in use. The thread lives on, so no other takes
// the arena over.
class FreedStretch {
public:
    FreedStretch()
    {
        std::promise<void> ready;
        m_thread = std::thread([this, &ready] {
            // Each block below the size the C library maps on its own.
            constexpr std::size_t block = 64 * 1024;
            std::vector<char*> blocks;
            for (int i = 0; i < 64; ++i) {
                blocks.push_back(static_cast<char*>(std::malloc(block)));
                std::memset(blocks.back(), 1, block);
            }
            m_guard = std::malloc(block);
            m_begin = reinterpret_cast<std::uintptr_t>(blocks.front());
            m_end = reinterpret_cast<std::uintptr_t>(blocks.back()) + block;
            for (char* b : blocks)
                std::free(b);
            ready.set_value();
            m_release.get_future().wait();
            std::free(m_guard);
        });
        ready.get_future().wait();
    }

    ~FreedStretch()
    {
        m_release.set_value();
        m_thread.join();
    }

    FreedStretch(const FreedStretch&) = delete;
    FreedStretch& operator=(const FreedStretch&) = delete;

    // Of the whole pages inside the stretch, the share in memory.
    double residentShare() const
    {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t first = (m_begin + page - 1) / page * page;
        const std::uintptr_t last = m_end / page * page;
        std::vector<unsigned char> in((last - first) / page);
        if (in.empty() || ::mincore(reinterpret_cast<void*>(first), last - first, in.data()) != 0)
            return -1;
        std::size_t resident = 0;
        for (unsigned char c : in)
            resident += c & 1;
        return static_cast<double>(resident) / static_cast<double>(in.size());
    }

private:
    std::thread m_thread;
    std::promise<void> m_release;
    void* m_guard = nullptr;
    std::uintptr_t m_begin = 0;
    std::uintptr_t m_end = 0;
};

// The player window, shown with a page of ours loaded in it.
class PlayerMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_player.www()->Navigate(QString::fromStdString(m_site->base()) + QStringLiteral("/film.html"));
        m_player.show();
        ASSERT_TRUE(m_loaded.wait(20000) || !m_loaded.isEmpty());
    }

    const std::unique_ptr<test::LoopbackServer> m_site =
        test::servePages({{"/film.html", test::htmlPage("<p>Film</p>")}});
    TForm2 m_player;
    QSignalSpy m_loaded{m_player.www(), &QWebEngineView::loadFinished};
};

TEST_F(PlayerMemoryTest, ClosingTheFilmGivesFreedMemoryBack)
{
    const FreedStretch freed;
    ASSERT_EQ(freed.residentShare(), 1.0) << "the C library gave the stretch back by itself";

    m_loaded.clear();
    m_player.hide();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !m_loaded.isEmpty() && m_player.www()->url() == QUrl(QStringLiteral("about:blank")) &&
                   !m_player.www()->page()->isLoading();
        },
        20000));
    // The C library keeps a page or two at the stretch's ends for its own
    // bookkeeping.
    EXPECT_LT(freed.residentShare(), 0.1);
}

// Large blocks a film's page frees in its renderer go back to the system
// there too: the engine's processes start with the allocator's threshold
// fixed, so it does not climb with every frame buffer freed.
TEST_F(PlayerMemoryTest, ThePagesRendererUnmapsLargeFreedBlocks)
{
    const qint64 renderer = m_player.www()->page()->renderProcessPid();
    ASSERT_GT(renderer, 0);

    QFile environment(QStringLiteral("/proc/%1/environ").arg(renderer));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environment.readAll().split('\0');
    const auto tunables = std::find_if(variables.begin(), variables.end(),
                                       [](const QByteArray& v) { return v.startsWith("GLIBC_TUNABLES="); });
    ASSERT_NE(tunables, variables.end()) << "the renderer runs with the allocator as it comes";
    // Each setting whole: a threshold ten times as high would keep the
    // blocks mapped again. The engine's processes inherit ours; the C
    // library in each cuts its own copy short after the first setting it
    // reads, so the renderer shows only part of it.
    const auto wanted = testing::AnyOf(QByteArray("glibc.malloc.mmap_threshold=131072"),
                                       QByteArray("glibc.malloc.trim_threshold=131072"));
    const QList<QByteArray> given = qgetenv("GLIBC_TUNABLES").split(':');
    EXPECT_THAT(given, testing::UnorderedElementsAre(QByteArray("glibc.malloc.mmap_threshold=131072"),
                                                     QByteArray("glibc.malloc.trim_threshold=131072")));
    const QList<QByteArray> seen = tunables->sliced(qsizetype(sizeof "GLIBC_TUNABLES=") - 1).split(':');
    EXPECT_THAT(seen, testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(wanted)))
        << tunables->constData();
}

} // namespace
} // namespace kadrix
