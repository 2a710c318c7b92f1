// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over of launch-file arguments: stored for one client, given to
// that client's next launch file within 20 seconds, and the slot held
// against other clients for 10 seconds.
#include <gtest/gtest.h>

#include "web/pages/ClientArguments.h"

// Takes the slot through its time limits with a clock the test moves by hand and a pause that
// moves it on by one second, so no real time is spent waiting. The slot is one shared instance, so
// the clock is set before the first use and the real one is put back at the end.
TEST(ClientArguments, TheSlotBelongsToOneClientForAWhile) {
    ClientArguments& slot = ClientArguments::instance();
    time_t now = 1000;
    int pauses = 0;
    slot.setClock([&] { return now; },
                  [&] {
                      ++pauses;
                      now += 1;
                  });
    EXPECT_EQ(slot.storeClientArguments("10.0.0.1", "/x/start.html"), "/x/start.html") << "no query, nothing stored";
    EXPECT_EQ(slot.storeClientArguments("10.0.0.1", "/start.jnlp?host=a&<b>"), "/start.jnlp");
    std::string page = "<jnlp><argument>fixed</argument></jnlp>";
    EXPECT_FALSE(slot.insertInto(page, "10.0.0.2")) << "another client";
    // Stored at 1000, the arguments are 19 seconds old here and still given out; at 1020 they no
    // longer are.
    now += 19;
    ASSERT_TRUE(slot.insertInto(page, "10.0.0.1"));
    EXPECT_EQ(page,
              "<jnlp><argument>host=a</argument>\n\t\t<argument>&lt;b&gt;</argument>\n\t\t"
              "<argument>fixed</argument></jnlp>");
    now += 1;
    std::string late = "<argument>fixed</argument>";
    EXPECT_FALSE(slot.insertInto(late, "10.0.0.1")) << "20 seconds later";

    now = 2000;
    slot.storeClientArguments("10.0.0.1", "/start.jnlp?first");
    // The first text is stored at 2000. After ten pauses it is 10 seconds old, which is not yet
    // more than 10, so it takes an eleventh.
    pauses = 0;
    slot.storeClientArguments("10.0.0.2", "/start.jnlp?second");
    EXPECT_EQ(pauses, 11) << "waited until the first client's text was more than 10 seconds old";
    std::string second = "<argument>x</argument>";
    EXPECT_TRUE(slot.insertInto(second, "10.0.0.2"));
    EXPECT_EQ(second, "<argument>second</argument>\n\t\t<argument>x</argument>");
    // The clock and pause set above refer to local variables, which end with this test.
    slot.setClock([] { return ::time(nullptr); }, [] {});
}
