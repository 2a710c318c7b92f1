// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/UniqueFd.h"
#include "net/SocketOwner.h"
#include "support/Reap.h"

// The kernel names the owner of the other end of a loopback connection,
// from either end; a socket without a peer has none.
TEST(SocketOwner, NamesTheOwnerOfThePeerSocket) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zeroed, so the port is 0 and bind lets the kernel choose a free one; getsockname then writes
    // that port back into address, and connect uses it.
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<struct sockaddr*>(&address), &length), 0);
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    // Waiting with a limit first means accept4 finds a connection ready instead of blocking
    // forever.
    ASSERT_TRUE(testwait::readableWithin(listener.get(), 60));
    UniqueFd server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(server.valid());

    for (int fd : {server.get(), client.get()}) {
        // A start value the test's own user is unlikely to have, so equality below shows that
        // peerUid wrote the result.
        uid_t uid = 12345;
        ASSERT_TRUE(SocketOwner::peerUid(fd, uid));
        // This process opened both ends, so either lookup must give its effective user.
        EXPECT_EQ(uid, ::geteuid());
    }
    uid_t uid = 0;
    // The return value has to carry the failure: uid 0 is a real user, root.
    EXPECT_FALSE(SocketOwner::peerUid(listener.get(), uid));
}
