// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

struct StatusFacts;

// /metrics: the status in the Prometheus text exposition format (version
// 0.0.4): the writers' states, progress and queues, the jobs by result and
// the bytes written since start, the spool's use and the connections.
class StatusMetrics {
public:
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

    static std::string text(const StatusFacts& facts);
    // A label value with backslash, quote and line end escaped.
    static std::string labelValue(const std::string& text);
};
