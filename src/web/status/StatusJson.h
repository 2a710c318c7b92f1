// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

struct StatusFacts;

// /status.json: the facts of the status page as one JSON object. The field
// names are documented in docs/status-json.md and kept stable; a figure
// the server does not know (no spool store yet) is null.
class StatusJson {
public:
    static std::string text(const StatusFacts& facts);
};
