// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/DeviceRecord.h"
#include "core/Mutex.h"
#include "spool/Queue.h"

class Config;

// The waiting lines of the writers: one Queue per writer (device record),
// each in the order the jobs arrived. A job waits in the queue of every
// writer that can write its medium at its speed, and takes the first writer
// (lowest number) whose queue it heads; it then leaves the other queues.
// The writers' speeds are taken from the device records when the queues
// are built (at start, after every reload and when the server became idle
// after a connection ended).
//
// The queues' own lock is held while all queues are visited; each queue
// takes its own lock inside (order: this lock, then a queue's).
class WriterQueues : public Queue {
public:
    // Speeds of one writer, in the order of its device record's.
    using Speeds = std::array<int, DeviceRecord::kKeys>;

    explicit WriterQueues(const std::vector<Speeds>& writers);

    // The process's queues; rebuilt by initQueues.
    static std::shared_ptr<WriterQueues> instance();
    // New, empty queues for the device records of config.
    static void initQueues(Config& config);
    // The speeds of config's device records, one per writer.
    static std::vector<Speeds> speedsOf(Config& config);

    // Adds item to the queue of every writer that writes mediumType ("" is
    // "CD-R") at minSpeed (0 is 1) or faster; returns how many took it.
    // "No <minSpeed>x <type> writer available!" when none can.
    int enqueue(int item, const std::string& mediumType, int minSpeed);
    // How many writers could take such a job.
    int capableWriters(const std::string& mediumType, int minSpeed);
    // The best position of item over all writers (kAbsent when in none).
    int rank(int item) override;
    // The writer whose queue item heads (lowest number first), which keeps
    // it; the other queues lose it. -1 when it heads none.
    int take(int item);
    void remove(int item) override;
    int numOfQueues() const { return static_cast<int>(queues_.size()); }
    // The jobs waiting for writer (0 for a writer without a queue).
    int queueLength(int writer);

    // Who waits and for what medium, for the status pages; kept from
    // describe() until the item takes a writer or leaves the queues.
    struct Waiter {
        std::string user, host, medium;
        int item = 0;
        int rank = 0;     // the fewest waiters ahead of it in a queue, 0 is next
        int writers = 0;  // the queues it waits in
    };
    void describe(int item, const Waiter& waiter);
    // The waiting jobs described, in the order of their places.
    std::vector<Waiter> waiters();

    // The speed column of a medium type (the clients' name), -1 for a type
    // no writer writes.
    static int speedColumn(const std::string& mediumType);

private:
    bool qualifies(int writer, int column, int minSpeed) const;

    Mutex lock_;
    std::vector<Speeds> speeds_;
    std::vector<std::unique_ptr<Queue>> queues_;
    std::map<int, Waiter> waiters_ GUARDED_BY(lock_);
};
