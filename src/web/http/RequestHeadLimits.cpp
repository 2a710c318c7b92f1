// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/RequestHeadLimits.h"

#include <algorithm>

#include "core/Exception.h"

RequestHeadLimits::RequestHeadLimits(ByteSource& in, int seconds)
    : in_(in), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}

int RequestHeadLimits::read() {
    awaitByte();
    int c = in_.read();
    count(c);
    return c;
}

int RequestHeadLimits::peek() {
    awaitByte();
    return in_.peek();
}

int RequestHeadLimits::status() const {
    switch (breach_) {
    case Breach::RequestLineTooLong: return 400;
    case Breach::HeadersTooLarge: return 431;
    default: return 0;
    }
}

void RequestHeadLimits::awaitByte() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (!in_.waitForInput(static_cast<int>(std::max<long long>(left.count(), 0))))
        fail(Breach::TimedOut, "the request did not arrive in time");
}

void RequestHeadLimits::count(int c) {
    if (c < 0) return;
    bool lineEnd = c == '\r' || (c == '\n' && !afterCR_);
    afterCR_ = c == '\r';
    if (++total_ > kMaxHead) fail(Breach::HeadersTooLarge, "request header too large");
    if (c == '\n' || c == '\r') {
        if (lineEnd && ++lines_ > kMaxHeaderLines + 2) fail(Breach::HeadersTooLarge, "too many header lines");
        line_ = 0;
        return;
    }
    if (++line_ > kMaxLine)
        fail(lines_ == 0 ? Breach::RequestLineTooLong : Breach::HeadersTooLarge, "request line too long");
}

void RequestHeadLimits::fail(Breach breach, const char* message) {
    breach_ = breach;
    throw new Exception(breach == Breach::TimedOut ? Exception::Kind::TIMEOUT : Exception::Kind::GENERAL, message);
}
