// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstddef>

#include "web/http/ByteSource.h"

// The bytes of a request's line and headers, taken from the connection with
// limits: the whole head must arrive within a time, a line may not be
// longer than kMaxLine bytes, there may be no more than kMaxHeaderLines
// header lines and no more than kMaxHead bytes in all. A breach throws
// Exception* and is then told by breach(), so the server can answer it and
// close. Reads of the source after the head (a POST body) do not pass here.
class RequestHeadLimits : public ByteSource {
public:
    static constexpr size_t kMaxLine = 8 * 1024;
    static constexpr size_t kMaxHeaderLines = 100;
    static constexpr size_t kMaxHead = 64 * 1024;
    static constexpr int kSeconds = 30;

    enum class Breach { None, TimedOut, RequestLineTooLong, HeadersTooLarge };

    explicit RequestHeadLimits(ByteSource& in, int seconds = kSeconds);

    int read() override;
    int peek() override;
    bool waitForInput(int ms) override { return in_.waitForInput(ms); }

    Breach breach() const { return breach_; }
    // The status a breach is answered with: 400 or 431; 0 for none (a head
    // that did not arrive in time is not answered).
    int status() const;

private:
    // Waits for the next byte until the deadline.
    void awaitByte();
    // Counts a byte taken; the request line, the header lines and the empty
    // line that ends them each end in a line end.
    void count(int c);
    [[noreturn]] void fail(Breach breach, const char* message);

    ByteSource& in_;
    std::chrono::steady_clock::time_point deadline_;
    size_t total_ = 0;
    size_t line_ = 0;
    size_t lines_ = 0;
    bool afterCR_ = false;
    Breach breach_ = Breach::None;
};
