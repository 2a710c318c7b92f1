// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Boolean.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Integer.h"
#include "core/Log.h"
#include "core/NoSuchElementException.h"
#include "core/String.h"
#include "core/StringTokenizer.h"
#include "core/TextMatch.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// Checks the core text, file and value classes by what callers can observe: edits, positions,
// messages, log lines and ownership. A String can be a temporary on the heap, which is used up
// when it is appended or passed to a String constructor and must otherwise be released with
// free(). Exceptions are thrown as pointers, so the handlers pass them to an ExceptionPtr that
// owns them. Larger groups run from a table of cases, with the failing case named in the output.
TEST(String, AppendingToTheSharedEmptyYieldsOneTemporary) {
    // The chain has to go on with the pointer append returns: the first append leaves the shared
    // empty string alone and hands back a different object, which the later appends extend.
    String* s = String::tmp()->append("Connection ")->append(12)->append(" accepted");
    ASSERT_NE(s, String::tmp());
    EXPECT_TRUE(s->isTemporary());
    EXPECT_STREQ(s->cText(), "Connection 12 accepted");
    EXPECT_EQ(String::tmp()->length(), 0) << "the shared empty string never changes";
    String kept(s);  // takes over the temporary and deletes it
    EXPECT_EQ(kept, "Connection 12 accepted");
    EXPECT_FALSE(kept.isTemporary());
}

TEST(String, AppendConsumesATemporaryButOnlyReadsAKeptString) {
    String kept("tail");
    // The inner "middle " temporary is used up by the outer append and must not be touched
    // afterwards, while &kept points to an object on the stack that is only read.
    String* s = String::tmp()->append("head ")->append(String::tmp()->append("middle "))->append(&kept);
    EXPECT_STREQ(s->cText(), "head middle tail");
    EXPECT_EQ(kept, "tail");
    // No constructor or append took this temporary over, so it is released by hand.
    s->free();
}

TEST(String, NullTextAppendsNullMarker) {
    String s;
    // append also accepts a String pointer, so the cast selects the overload for C text.
    s.append(static_cast<const char*>(nullptr));
    EXPECT_EQ(s, "<null>");
}

TEST(String, NumbersAndSixtyFourBitValues) {
    String s;
    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int; the result,
    // 1099511627776, shows that the 64-bit overload keeps the high bits.
    s.append(-5)->append(' ')->append(static_cast<long long>(1) << 40);
    EXPECT_EQ(s, "-5 1099511627776");
    EXPECT_EQ(String::valueOf(-12), "-12");
}

TEST(String, FreeingANonTemporaryKeepsItAndLogs) {
    LogCapture capture;
    String kept("stays");
    // kept lives on the stack and is destroyed at the end of the test, so free() may only log
    // here; deleting it would destroy it twice.
    kept.free();
    EXPECT_EQ(kept, "stays");
    EXPECT_NE(capture.text().find("String::free: non-tmp string: <stays>"), std::string::npos) << capture.text();
}

TEST(String, SearchingAndComparing) {
    String s("/var/spool/Spindrake");
    EXPECT_EQ(s.indexOf("spool"), 5);
    // The only match starts at 5, so a search from 6 finds nothing and gives -1.
    EXPECT_EQ(s.indexOf("spool", 6), -1);
    EXPECT_EQ(s.lastIndexOf("/"), 10);
    EXPECT_TRUE(s.startsWith("/var"));
    EXPECT_TRUE(s.endsWith("drake"));
    // A suffix longer than the string must give false and not lead to a comparison from a negative
    // position.
    EXPECT_FALSE(s.endsWith("a much longer text than the string"));
    EXPECT_TRUE(String("PortNo").equalsIgnoreCase("portno"));
    EXPECT_LT(String("a").compare("b"), 0);
    // The end index is exclusive: 5 to 10 yields the five characters at 5 to 9.
    EXPECT_EQ(s.substring(5, 10), "spool");
    EXPECT_EQ(s.substring(11), "Spindrake");
    EXPECT_EQ(s.replace('/', '_'), "_var_spool_Spindrake");
    EXPECT_EQ(String("MiXeD").toLowerCase(), "mixed");
}

TEST(String, CachedTextFollowsChanges) {
    String s("abc");
    EXPECT_STREQ(s.cText(), "abc");
    // The text handed out above is out of date after this append, so cText() has to be asked for
    // again; the assignment below needs the same.
    s.append("def");
    EXPECT_STREQ(s.cText(), "abcdef");
    s = "x";
    EXPECT_STREQ(s.cText(), "x");
}

TEST(String, BytesAreKeptSignExtended) {
    String s("\xe4");
    // Byte 0xE4 reads back as -28, not 228, so a caller that wants the unsigned value must convert
    // it. The C text still holds the original byte.
    EXPECT_EQ(s.charAt(0), static_cast<signed char>('\xe4'));
    EXPECT_STREQ(s.cText(), "\xe4");
}

TEST(StringBuffer, IndexErrorsNameIndexAndLength) {
    struct Case {
        // Each call runs on "hello", whose valid indexes are 0 to 4; 5 is therefore the first that
        // must throw.
        std::function<void(StringBuffer&)> call;
        const char* message;
    } cases[] = {
        {[](StringBuffer& b) { b.charAt(5); }, "StringBuffer::charAt: index = 5, len = 5"},
        {[](StringBuffer& b) { b.charAt(-1); }, "StringBuffer::charAt: index = -1, len = 5"},
        {[](StringBuffer& b) { b.setCharAt(7, 'x'); }, "StringBuffer::setCharAt: index = 7, len = 5"},
        {[](StringBuffer& b) { b.substring(2, 9); }, "StringBuffer::substring: beginIndex = 2, endIndex = 9, len = 5"},
    };
    for (const Case& c : cases) {
        // Every case gets a new buffer, so no call can change the length that the next message
        // reports.
        StringBuffer b;
        b.append("hello");
        try {
            c.call(b);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            EXPECT_STREQ(owned->message(), c.message);
        }
    }
}

TEST(StringBuffer, GrowsInStepsAndEditsInPlace) {
    StringBuffer b(0, 16);
    for (int i = 0; i < 40; ++i) b.append('x');
    EXPECT_EQ(b.length(), 40);
    // The second constructor argument is the growth step: 16 and 32 are too small for 40
    // characters, so the capacity ends at 48.
    EXPECT_EQ(b.capacity(), 48);
    StringBuffer c;
    c.append("held");
    c.insert(0, "<");
    c.append(">");
    // The end is exclusive here too: "<held>" loses the characters at 1 and 2 and becomes "<ld>".
    c.remove(1, 3);
    EXPECT_EQ(String(c), "<ld>");
}

TEST(StringBuffer, LeakWatchReportsWhenTheWatermarkIsPassed) {
    LogCapture capture;
    std::vector<std::unique_ptr<StringBuffer>> many;
    // The buffers are kept in the vector because the report depends on how many exist at once;
    // buffers destroyed in each round would not add up.
    for (int i = 0; i < 150; ++i) many.push_back(std::make_unique<StringBuffer>());
    EXPECT_NE(capture.text().find("StringBuffer: no = "), std::string::npos);
    EXPECT_NE(capture.text().find(" existing = "), std::string::npos);
}

TEST(File, PathsLoseTheirTrailingSlash) {
    struct Case {
        const char* in;
        const char* path;
        const char* name;
        const char* parent;
    } cases[] = {
        {"/var/spool/", "/var/spool", "spool", "/var"},
        {"/", "/", "", "/"},
        {"/top", "/top", "top", "/"},
        {"relative/name//", "relative/name", "name", "relative"},
        {"plain", "plain", "plain", ""},
    };
    // The root is the exception to the trimming: "/" stays as it is, has an empty name and is its
    // own parent. A path without a slash has an empty parent, not ".".
    for (const Case& c : cases) {
        File f(c.in);
        EXPECT_STREQ(f.path(), c.path) << c.in;
        EXPECT_EQ(f.getName(), c.name) << c.in;
        EXPECT_EQ(f.getParent(), c.parent) << c.in;
    }
    // The two-part constructor puts a slash between its arguments without trimming the first, so
    // the double slash stays.
    EXPECT_STREQ(File("/var/spool/", "Spindrake.info").path(), "/var/spool//Spindrake.info");
}

TEST(File, MakeParentDirsCreatesAllButTheLastComponent) {
    // mkdtemp writes the generated name into this array, so it must be writable and cannot be a
    // pointer to a literal.
    char base[] = "/tmp/spindrake-file-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string path = std::string(base) + "/a/b/c.txt";
    File::makeParentDirs(path.c_str());
    struct stat st;
    ASSERT_EQ(::stat((std::string(base) + "/a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    ::rmdir((std::string(base) + "/a/b").c_str());
    ::rmdir((std::string(base) + "/a").c_str());
    ::rmdir(base);
}

TEST(File, ExistsAndIsDirectoryFollowLinks) {
    TempDir dir("file");
    dir.mkdir("d");
    dir.write("f", "x");
    ::symlink((dir / "d").c_str(), (dir / "toDir").c_str());
    ::symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
    // A dangling link is an entry of the directory, yet it counts as missing because the check
    // follows it to its target. A path below a plain file is missing as well, not an error.
    struct Case {
        const char* name;
        bool exists, directory;
    } cases[] = {{"d", true, true},          {"f", true, false},     {"toDir", true, true},
                 {"dangling", false, false}, {"gone", false, false}, {"f/below", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(File::exists(dir / c.name), c.exists) << c.name;
        EXPECT_EQ(File::isDirectory(dir / c.name), c.directory) << c.name;
    }
}

TEST(TextMatch, BeginsAndEndsWithExactBytes) {
    struct Case {
        const char* text;
        const char* word;
        bool begins, ends;
    } cases[] = {{"track001.inf", "track", true, false},
                 {"track001.inf", ".inf", false, true},
                 {"x.INF", ".inf", false, false},
                 {"inf", ".inf", false, false},
                 {"", "", true, true},
                 {"abc", "abc", true, true}};
    // The comparison is case-sensitive, a word longer than the text never matches, and an empty
    // word matches even empty text.
    for (const Case& c : cases) {
        EXPECT_EQ(TextMatch::beginsWith(std::string(c.text), c.word), c.begins) << c.text << " " << c.word;
        EXPECT_EQ(TextMatch::endsWith(c.text, c.word), c.ends) << c.text << " " << c.word;
    }
}

TEST(TextMatch, ReplaceAllPutsTheValueForEveryOccurrenceOnce) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* value;
        const char* result;
    } cases[] = {{"$a and $a", "$a", "1", "1 and 1"},
                 {"$a$a", "$a", "$a$a", "$a$a$a$a"},
                 {"%d minutes", "%d", "", " minutes"},
                 {"none here", "$a", "x", "none here"},
                 {"abc", "", "x", "abc"},
                 {"", "$a", "x", ""}};
    // The search goes on behind each inserted value, so "$a$a" with the value "$a$a" ends at four
    // markers instead of growing without end. An empty pattern leaves the text alone.
    for (const Case& c : cases) {
        std::string text = c.text;
        TextMatch::replaceAll(text, c.pattern, c.value);
        EXPECT_EQ(text, c.result) << c.text << " " << c.pattern;
    }
}

TEST(StringTokenizer, TokensThenExhaustion) {
    // Runs of delimiters count as one and those at both ends yield no empty tokens, so the
    // trailing blanks do not make hasMoreTokens() true.
    StringTokenizer t("  -v\t -eject  ", " \t");
    EXPECT_EQ(t.nextToken(), "-v");
    EXPECT_EQ(t.nextToken(), "-eject");
    EXPECT_FALSE(t.hasMoreTokens());
    try {
        t.nextToken();
        ADD_FAILURE() << "no exception at the end";
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        EXPECT_TRUE(owned->instanceOf("NoSuchElementException"));
    }
}

TEST(StringTokenizer, BlanksOnlyThrowsAndDelimitersCanChange) {
    StringTokenizer blanks("    ", " ");
    EXPECT_THROW(
        {
            try {
                blanks.nextToken();
            } catch (NoSuchElementException* e) {
                // EXPECT_THROW only matches the pointer type and would drop the object, so it is
                // owned here before the pointer is thrown on.
                ExceptionPtr owned(e);
                throw;
            }
        },
        NoSuchElementException*);
    StringTokenizer t("key=value rest", "=");
    EXPECT_EQ(t.nextToken(), "key");
    // The new delimiter set replaces the old one before reading. The "=" that ended "key" has not
    // been consumed, so it now belongs to the next token.
    EXPECT_EQ(t.nextToken(" "), "=value");
}

TEST(ValueClasses, TypeTestsAndText) {
    Boolean b(true);
    Integer i(-7);
    String s("x");
    EXPECT_TRUE(b.instanceOf("Boolean"));
    EXPECT_TRUE(b.instanceOf("Object"));
    EXPECT_FALSE(b.instanceOf("Integer"));
    EXPECT_TRUE(i.instanceOf("Integer"));
    EXPECT_TRUE(s.instanceOf("String"));
    EXPECT_FALSE(s.instanceOf("Boolean"));
    // toString() returns a heap String that the caller must delete.
    std::unique_ptr<String> bt(b.toString()), it(i.toString());
    EXPECT_EQ(*bt, "true");
    EXPECT_EQ(*it, "-7");
}

TEST(Exception, FormatsItsMessageAndKeepsAHint) {
    ExceptionPtr e(new Exception("Process::addArg: %s %d", "to many args", 255));
    EXPECT_STREQ(e->message(), "Process::addArg: to many args 255");
    EXPECT_STREQ(e->hint(), "");
    ExceptionPtr h(new Exception(String("message"), String("/config/help.html")));
    EXPECT_STREQ(h->hint(), "/config/help.html");
    std::string longText(5000, 'x');
    ExceptionPtr cut(new Exception("%s", longText.c_str()));
    // The formatted message is cut at 4095 characters without an error, so longer texts lose their
    // end.
    EXPECT_EQ(cut->getMessage().length(), 4095);
}

// Threads that only read a String (a configuration value, a device record)
// may ask for its C text at the same time: all get the one same text.
TEST(StringThreads, ConcurrentReadersShareOneCText) {
    for (int round = 0; round < 50; ++round) {
        // A new String in each round makes the readers compete for the first building of the C
        // text; a String already asked once would not test that.
        String text("a device description");
        const char* seen[4] = {};
        std::thread readers[4];
        for (int t = 0; t < 4; ++t) readers[t] = std::thread([&, t] { seen[t] = text.cText(); });
        for (std::thread& r : readers) r.join();
        for (const char* s : seen) {
            // This compares addresses, not contents: a second copy of the same text would not
            // pass.
            EXPECT_EQ(s, seen[0]);
            EXPECT_STREQ(s, "a device description");
        }
    }
}
