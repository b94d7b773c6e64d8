// SPDX-License-Identifier: GPL-3.0-or-later
// When Kadrix leaves D-Bus to find the session bus, and when it tells it
// there is none, so that no client library starts one.
#include "app/sessionbus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace kadrix {
namespace {

// Checks which session bus address is chosen for an address, a runtime directory and a user id.
// The fixture lays out three directories: one where "bus" is a real socket, one where it is a
// plain file, and one without it. An empty result means that nothing need be changed, and
// "disabled:" that no bus is to be looked for. The last test runs the same choice through the
// process environment.
class SessionBusAddress : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT ends SetUp and the test body is skipped, but TearDown still runs; it
        // must cope with a socket that was never opened.
        ASSERT_TRUE(m_dir.isValid());
        m_withSocket = (m_dir.path() + QStringLiteral("/socket")).toLocal8Bit();
        m_withFile = (m_dir.path() + QStringLiteral("/file")).toLocal8Bit();
        m_empty = (m_dir.path() + QStringLiteral("/empty")).toLocal8Bit();
        for (const QByteArray& d : {m_withSocket, m_withFile, m_empty})
            ASSERT_EQ(::mkdir(d.constData(), 0700), 0);

        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(m_socket, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const QByteArray path = m_withSocket + "/bus";
        // Strictly less leaves room for a closing NUL, which is already there because the
        // structure starts zeroed.
        ASSERT_LT(path.size(), qsizetype(sizeof at.sun_path));
        std::memcpy(at.sun_path, path.constData(), path.size());
        // bind() creates the socket file in the directory. Nothing listens on it, so the rows rest
        // on the file's kind and owner, not on a connection.
        ASSERT_EQ(::bind(m_socket, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);

        QFile file(QString::fromLocal8Bit(m_withFile + "/bus"));
        // Opening for writing creates the file, and leaving SetUp closes it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    QTemporaryDir m_dir;
    QByteArray m_withSocket, m_withFile, m_empty;
    // -1 means no socket is open, which tells TearDown to close nothing.
    int m_socket = -1;
};

TEST_F(SessionBusAddress, DisabledOnlyWhenNoBusCanBeFound)
{
    const uid_t me = ::getuid();
    const QByteArray none;
    const QByteArray disabled = "disabled:";
    // The "another user" row passes me + 1 with our own socket, so the owner differs without a
    // second account.
    const struct {
        const char* what;
        QByteArray address, runtimeDir;
        uid_t uid;
        QByteArray expected;
    } cases[] = {
        {"an address given is kept", "unix:path=/nonexistent/bus", m_empty, me, none},
        {"an address given is kept without a runtime directory", "unix:path=/run/user/1/bus", {}, me, none},
        {"the login's bus socket is left for D-Bus to find", {}, m_withSocket, me, none},
        {"a socket of another user is no bus of ours", {}, m_withSocket, me + 1, disabled},
        {"a plain file named bus is no bus", {}, m_withFile, me, disabled},
        {"a runtime directory without a bus", {}, m_empty, me, disabled},
        {"no runtime directory", {}, {}, me, disabled},
        {"a runtime directory that does not exist", {}, m_empty + "/gone", me, disabled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionBusAddressWithoutAutolaunch(c.address, c.runtimeDir, c.uid), c.expected) << c.what;
}

TEST(SessionBusEnvironment, SetOnlyWhenNeeded)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    keepSessionBusFromAutolaunching();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");

    // The runtime directory still has no bus, so the second call would write "disabled:" again if
    // it did not respect an address that is already set.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    keepSessionBusFromAutolaunching();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent/bus");
}

} // namespace
} // namespace kadrix
