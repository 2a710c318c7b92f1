// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Text from clients made safe for the pages: user and host names, project
// and result texts, session names and request headers are shown as text,
// never as markup.
class HtmlText {
public:
    // "&", "<", ">", "\"" and "'" as character references.
    static std::string escape(const std::string& text);
};
