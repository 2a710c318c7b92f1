// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The notices a page's header can carry: the box of the configuration
// error (red for an error, yellow for a warning, with a link to the help
// page unless the page is a help page itself), the box of a refused or a
// saved configuration post and the box of a translation older than the page it
// translates.
class PageBoxes {
public:
    // The error box for errorState and errorMessage; with helpLink, its
    // link goes to errorHint when it is a path or an http address, else to
    // the default help page (a help page itself has no link).
    static std::string errorBox(int errorState, const std::string& errorMessage, const std::string& errorHint,
                                bool helpLink);
    // The box saying that a configuration post saved nothing, and why.
    static std::string refusalBox(const std::string& reason);
    // The box saying that a configuration post was saved (on the support
    // page: that its password was taken).
    static std::string savedBox(bool support);
    // The row of a writer table that has no writer, saying why: a fault of
    // the configuration stops the search for drives, else none was found.
    static std::string noWritersRow(bool configurationFault, int columns);
    // The box for the translated page file pagePath, linking to its "_en"
    // original; "" when the file name has no "." after its first character.
    static std::string translationBox(const std::string& pagePath);
};
