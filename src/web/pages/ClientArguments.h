// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <functional>
#include <mutex>
#include <string>

// The hand-over of arguments to the client application's launch file: a
// request for "x.jnlp?a&b" stores "a" and "b" for its client, and the
// launch file served to that client within 20 seconds (the launcher fetches
// it again without the query) carries them as "<argument>" entries. One
// slot for the whole server, guarded by its lock; a second client waits up
// to 10 seconds for the slot before it takes it over.
class ClientArguments {
public:
    static constexpr int kHoldSeconds = 10;
    static constexpr int kValidSeconds = 20;

    static ClientArguments& instance();

    // For a URI that contains ".jnlp?": stores its arguments for client and
    // returns the URI without the query; any other URI comes back as it is.
    std::string storeClientArguments(const std::string& clientAddress, const std::string& uri);
    // Inserts the stored arguments before the first "<argument>" of page
    // when they belong to client and are recent; true when it did.
    bool insertInto(std::string& page, const std::string& clientAddress);

    // Tests: the clock and the pause between looks at a taken slot.
    void setClock(std::function<time_t()> clock, std::function<void()> pause);

private:
    ClientArguments();
    time_t now() const;

    std::mutex lock_;
    std::string text_;
    std::string client_;
    time_t storedAt_ = 0;
    std::function<time_t()> clock_;
    std::function<void()> pause_;
};
