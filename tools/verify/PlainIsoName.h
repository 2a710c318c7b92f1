// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The plain ISO 9660 name the image tool gives a file or directory of the
// source tree when the image has neither Rock Ridge nor Joliet names, with
// the options the server always passes (-full-iso9660-filenames: up to 31
// characters). Worked out from the names genisoimage actually writes:
// letters upper case, every byte other than A-Z, 0-9 and "_" becomes "_",
// the last dot (the one before it when the name ends in a dot; never a
// leading one) parts name and extension and the other dots become "_",
// ".tar.gz" and ".ps.gz" end as ".tgz" and ".psz", a file has a dot and
// the version ";1" and a name and extension of 30 characters together, a
// directory 31 characters in all. Names that end alike in one directory
// are told apart by the tool with three digits in place of the name's
// last characters (A_B.TXT, A_B000.TXT, ...).
class PlainIsoName {
public:
    // The identifier as the directory record holds it: "MY_FILE.TXT;1",
    // "NOEXT.;1", "SUB_DIR".
    static std::string of(const std::string& name, bool directory);
    // An identifier as a reader shows it: without the version and without
    // a dot at the end ("MY_FILE.TXT", "NOEXT").
    static std::string readable(const std::string& identifier);
    // Whether the readable name shown is mapped (readable) with three
    // digits in place of the end of its name part: a name the tool gave
    // instead of mapped because another source name gave mapped as well.
    static bool numberedForm(const std::string& shown, const std::string& mapped);
};
