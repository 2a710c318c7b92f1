// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/Exception.h"
#include "protocol/Mailer.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace {}  // namespace

// Sends mail through a small script and checks that subject, address and body arrive as given, and
// that send throws for an address that isAcceptedAddress turns down.
TEST(Mailer, ArgumentsAndBodyReachTheMailProgramUnchanged) {
    TempDir dir("mail");
    // a stand-in mail program that records its arguments and its input
    std::string program = dir / "mail";
    // $0 is the script's own path, so mail.args and mail.body are written beside it.
    dir.write("mail",
              "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > \"$0.args\"\ncat > \"$0.body\"\n");
    ::chmod(program.c_str(), 0700);
    // A shell would split this at the blanks, run the part behind the semicolon and expand $HOME;
    // it must arrive as a single argument.
    std::string address = "ops@example.org; rm -rf $HOME";
    EXPECT_EQ(Mailer::send(program, address, "CD-Writer-Error", "20040307 09:05:01 bob B failed\n"), 0);
    EXPECT_EQ(dir.read("mail.args"), "<-s>\n<CD-Writer-Error>\n<" + address + ">\n");
    EXPECT_EQ(dir.read("mail.body"), "20040307 09:05:01 bob B failed\n");
}

TEST(Mailer, AddressesThatCouldBeOptionsAreRefused) {
    for (const char* address : {"", "-oProxyCommand=x", "--help", "a\nb@example.org"}) {
        EXPECT_FALSE(Mailer::isAcceptedAddress(address)) << address;
        EXPECT_EQ(thrownMessage([&] { Mailer::send("/bin/false", address, "s", "b"); }),
                  std::string("invalid mail address <") + address + ">");
    }
    EXPECT_TRUE(Mailer::isAcceptedAddress("root"));
    EXPECT_EQ(Mailer::programPath(), "/usr/bin/mail");
}
