// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>

#include "core/Exception.h"
#include "engine/writers/EngineWriterLink.h"
#include "engine/writers/WriterQueues.h"
#include "engine/writers/WriterReservation.h"
#include "engine/writers/WriterTable.h"
#include "support/ThrownMessage.h"

// The writer queues' order of service and capability rule, and the texts of
// the reservation: the writer listing's states and the message lines.

namespace {

// Speeds in the order no, CD, CD-R, CD-RW, DVD, DVD-R, ... DVD+R_DL.
WriterQueues::Speeds writer(int cdr, int cdrw, int dvdr = 0) {
    // A speed of 0 means that the writer cannot write that type: writer(16, 0, 2) takes CD-R up to
    // 16x and DVD-R up to 2x, but no CD-RW.
    return {1, 16, cdr, cdrw, 0, dvdr, 0, 0, 0, 0, 0};
}

}  // namespace

TEST(WriterQueues, CapabilityRuleAndTheMissingWriterText) {
    WriterQueues queues({writer(8, 4), writer(16, 0, 2)});
    // enqueue returns how many writers can do the job, those whose speed for the type is at least
    // the one asked. CD-R at 12x fits only the 16x writer, and CD-RW at 4x only the first.
    EXPECT_EQ(queues.enqueue(1, "", 0), 2) << "an empty type is CD-R, speed 0 is 1";
    EXPECT_EQ(queues.enqueue(2, "CD-RW", 4), 1);
    EXPECT_EQ(queues.enqueue(3, "CD-R", 12), 1);
    EXPECT_EQ(queues.capableWriters("DVD-R", 1), 1);
    EXPECT_EQ(queues.capableWriters("DVD+R DL", 1), 0);
    EXPECT_EQ(thrownMessage([&] { queues.enqueue(4, "CD-RW", 8); }), "No 8x CD-RW writer available!");
    EXPECT_EQ(thrownMessage([&] { queues.enqueue(5, "cd-r", 1); }), "No 1x cd-r writer available!")
        << "type names are exact";
    // A refused job must not be left behind in any queue.
    EXPECT_EQ(queues.rank(4), Queue::kAbsent);
}

TEST(WriterQueues, TakePrefersTheLowerWriterAndLeavesTheOtherQueues) {
    WriterQueues queues({writer(8, 4), writer(8, 4)});
    queues.enqueue(100, "CD-R", 1);
    queues.enqueue(200, "CD-R", 1);
    queues.enqueue(300, "CD-R", 1);
    // The rank counts the jobs ahead in the queue where the job stands best.
    EXPECT_EQ(queues.rank(200), 1);
    EXPECT_EQ(queues.take(200), -1) << "heads no queue yet";
    EXPECT_EQ(queues.take(100), 0) << "heads both: the lower writer";
    // A taken job stays at the head of its own writer's queue and leaves the others. The queues
    // are now 100, 200, 300 and 200, 300; after 200 takes the second writer, 300 waits behind 100
    // in the first until remove(100) frees it.
    EXPECT_EQ(queues.rank(200), 0) << "100 left writer 2's queue";
    EXPECT_EQ(queues.take(200), 1);
    EXPECT_EQ(queues.rank(300), 1);
    queues.remove(100);
    EXPECT_EQ(queues.rank(300), 0);
    EXPECT_EQ(queues.take(300), 0);
}

TEST(WriterQueues, FullQueuesRefuseTheNextJob) {
    WriterQueues queues({writer(8, 4)});
    for (int i = 0; i < Queue::kCapacity; ++i) queues.enqueue(i, "CD-R", 1);
    EXPECT_EQ(thrownMessage([&] { queues.enqueue(5000, "CD-R", 1); }), "too many users at the same time");
}

TEST(WriterReservation, StatusTexts) {
    // The time left is shown as hours, minutes and seconds: 3723 = 3600 + 2 * 60 + 3. Whole days
    // drop out, so 90061 seconds, 25:01:01, read 01:01:01, and a negative rest counts as zero. The
    // percentage replaces owner and time while writing or reading.
    struct Case {
        int state, percent;
        std::string owner;
        long left;
        std::string text;
    } cases[] = {
        {0, 0, "", 0, "free"},
        {1, 0, "alice@10.0.0.1", 3723, "reserved by alice@10.0.0.1 01:02:03"},
        {1, 0, "", 90061, "reserved 01:01:01"},
        {1, 0, "", -5, "reserved 00:00:00"},
        {4, 37, "alice@h", 0, "writing 37%"},
        {7, 100, "", 0, "reading 100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriterReservation::statusText(c.state, c.percent, c.owner, c.left), c.text) << c.text;
}

TEST(WriterReservation, MessageLines) {
    // Besides filling in the variables, messageLine drops the newline at the end of the template.
    EXPECT_EQ(WriterReservation::messageLine("The CD-writer No. $writerNo ($writerType) was reserved for "
                                             "$reservedMinutes minutes.\n",
                                             10, 2, "SPNDRK VIRTUAL", ""),
              "The CD-writer No. 2 (SPNDRK VIRTUAL) was reserved for 10 minutes.");
    EXPECT_EQ(
        WriterReservation::messageLine("Please insert a CD-R(W) ($writerNo/$writerNo, %d min)", 5, 1, "", "DVD+R"),
        "Please insert a DVD+R (1/1, 5 min)");
    EXPECT_EQ(WriterReservation::messageLine("Please insert a CD-R(W)!", 5, 1, "", "CD-RW"),
              "Please insert a CD-R(W)!");
}

// A job that takes the medium in the writer (setAcceptMedium) goes on with
// the name the queues know, also where the disc's identification spells it
// as its configuration key.
TEST(WriterQueues, TheMediumInAWriterIsNamedAsTheQueuesNameIt) {
    // Entry 0 belongs to a table shared by the whole process, so its type name is saved here and
    // put back at the end.
    WriterEntry& entry = WriterTable::entry(0);
    String before = entry.medium.typeName;
    WriterQueues queues({writer(8, 4), {1, 16, 8, 4, 16, 8, 8, 8, 8, 8, 4}});
    for (const char* identified : {"DVD+R_DL", "DVD+R DL", "CD-RW"}) {
        entry.medium.typeName = identified;
        // The queues compare names exactly, so DVD+R_DL passed on unchanged would be refused for
        // want of a writer. mediumIn has to return the spelling with the space.
        std::string medium = EngineWriterLink::instance().mediumIn(0);
        EXPECT_EQ(thrownMessage([&] { queues.enqueue(1, medium, 1); }), "<no exception>")
            << identified << " became " << medium;
        queues.remove(1);
    }
    entry.medium.typeName = before;
}
