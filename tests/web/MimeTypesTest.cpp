// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>

#include "web/http/MimeTypes.h"

namespace {

// Holds the shapes a table can have: tabs or blanks as separators, several extensions for one
// type, a CR before the line end and a last line without one. The commented png line stands before
// the real one, so reading comments as entries would give the wrong type.
const std::string kTable =
    "# MIME type\textensions\n"
    "# image/bogus png\n"
    "application/pdf\t\t\t\tpdf\n"
    "image/png png\n"
    "text/plain txt\tasc text\r\n"
    "image/x-pngx pngx\n"
    "audio/ogg oga ogg spx";

}  // namespace

TEST(MimeTypes, TypesByTheEndOfThePath) {
    // "pngx" and "og" show that an extension must match a whole word of the table, and "site.d"
    // that a dot in a directory name starts no extension.
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/h/index.html", "text/html"},
        {"/h/default.css", "text/css"},
        {"/h/Fennecraft.jar", "application/x-jar"},
        {"/h/start.jnlp", "application/x-java-jnlp-file"},
        {"/h/Messages_de.properties", "text/plain"},
        {"/h/README", "text/plain"},
        {"/h/site.d/README", "text/plain"},
        {"/h/doc.pdf", "application/pdf"},
        {"/h/logo.png", "image/png"},
        {"/h/a.pngx", "image/x-pngx"},
        {"/h/notes.asc", "text/plain"},
        {"/h/notes.text", "text/plain"},
        {"/h/song.spx", "audio/ogg"},
        {"/h/song.og", MimeTypes::kDefault},
        {"/h/x.bogus", MimeTypes::kDefault},
        {"/h/x.", MimeTypes::kDefault},
        {"/h/x.extensions", MimeTypes::kDefault},
    };
    for (const Case& c : cases) EXPECT_EQ(MimeTypes::forPath(c.path, kTable), c.type) << c.path;
}

TEST(MimeTypes, AnEmptyTableKnowsOnlyTheFixedTypes) {
    EXPECT_EQ(MimeTypes::forPath("/h/logo.png", ""), MimeTypes::kDefault);
    EXPECT_EQ(MimeTypes::forPath("/h/a.css", ""), "text/css");
    // lookup reports an unknown extension as an empty string; forPath turns that into the default
    // type.
    EXPECT_EQ(MimeTypes::lookup("", "png"), "");
    EXPECT_EQ(MimeTypes::lookup(kTable, "ogg"), "audio/ogg");
    EXPECT_EQ(MimeTypes::lookup(kTable, "image/png"), "") << "a type is no extension";
}
