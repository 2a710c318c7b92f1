// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The table fragments the status tables share. The colour is a phrase that
// the message files translate, so the colours come from there.
struct StatusCells {
    static constexpr const char* kCellStart = "<td bgcolor=\"<i18n>colorTableCellBackground</i18n>\">";
    static constexpr const char* kCellEnd = "</td>";
    static constexpr const char* kCellColour = "\"<i18n>colorTableCellBackground</i18n>\"";

    static std::string cell(const std::string& text) { return kCellStart + text + kCellEnd; }
    // A cell that names its column (a narrow screen shows the rows as
    // cards with these names), with further attributes when given.
    static std::string labelled(const char* label, const std::string& text, const std::string& attributes = "") {
        return std::string("<td bgcolor=") + kCellColour + " data-label=\"<i18n>" + label + "</i18n>\"" +
               (attributes.empty() ? "" : " " + attributes) + ">" + text + kCellEnd;
    }
};
