// SPDX-License-Identifier: GPL-2.0-or-later
#include <cctype>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "integration/CommandTableSupport.h"
#include "support/Child.h"
#include "support/HttpAsk.h"
#include "support/TestDaemon.h"

// The HTTP API of a real daemon, spoken as plain HTTP on loopback: logins
// through the same checks and back-off as the command protocol's, the
// session cookie and the token that every request that changes something
// must carry.

using httptest::ask;
using httptest::bodyOf;
using httptest::headerOf;

namespace {

// Each test starts a daemon of its own, sends it requests and checks the answers, and often the
// spool directory too, so that a refusal is shown to have changed nothing. Most requests are built
// by request(). login() posts the credentials and ApiLogin picks the cookie and the token out of
// the answer, which later requests send back through cookieHeader() and tokenHeader(). State
// builds up inside a test: accounts are given before the start, a session must exist before files
// go into it, and failed logins add up, so the order of the steps matters.
const std::string kAlice = "alice:9unWNl20wPo:\n";  // password "secret"

// Each line in headers must bring its own "\r\n", because Content-Length is appended straight
// after them; without it two headers would run into one. The Host line names the port as well, and
// the logout test repeats that same host and port in its Origin.
std::string request(int port, const std::string& method, const std::string& uri, const std::string& headers,
                    const std::string& body = "") {
    // The length is sent even for an empty body, so a GET or DELETE goes out with "Content-Length:
    // 0".
    return ask(port, method + " " + uri + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Works for directories as well as files, which the checks on whole session directories rely on. A
// path that cannot be reached for another reason also counts as missing.
bool exists(const TestDaemon& daemon, const std::string& name) {
    return ::access(daemon.path(name).c_str(), F_OK) == 0;
}

// An answer without a line end comes back whole, and an empty one as an empty string, so a
// connection that broke off fails the comparison instead of throwing.
std::string statusOf(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// A login's cookie and token, from the answer to POST /api/login.
struct ApiLogin {
    std::string cookie;
    std::string token;
    std::string answer;

    // Both patterns ask for at least one hex digit. A refused login, or the emptied cookie of a
    // logout, therefore leaves the field empty, and the tests that need the values check the
    // status or their length.
    explicit ApiLogin(const std::string& text) : answer(text) {
        std::smatch m;
        if (std::regex_search(text, m, std::regex("Set-Cookie: spindrakeSession=([0-9a-f]+);"))) cookie = m[1];
        if (std::regex_search(text, m, std::regex("\"token\":\"([0-9a-f]+)\""))) token = m[1];
    }
    // Another cookie goes first, so the server has to look for the name in the list and cannot
    // take whatever the header starts with.
    std::string cookieHeader() const { return "Cookie: other=1; spindrakeSession=" + cookie + "\r\n"; }
    std::string tokenHeader() const { return "X-Spindrake-Token: " + token + "\r\n"; }
};

// The type defaults to JSON, even with an empty body, which is how the tests ask for an anonymous
// login.
ApiLogin login(int port, const std::string& body, const std::string& type = "application/json") {
    return ApiLogin(request(port, "POST", "/api/login", "Content-Type: " + type + "\r\n", body));
}

}  // namespace

// A right login answers the cookie (HttpOnly, SameSite=Strict, limited in
// time, not Secure over plain HTTP) and a token; the cookie alone shows who
// is logged in, but a logout needs the token too and a page of another site
// is refused even with both. After the logout the cookie is worth nothing.
TEST(HttpApi, ALoginGivesACookieAndATokenThatALogoutNeeds) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAlice}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    int port = daemon.port();
    ApiLogin alice = login(port, "{\"user\": \"alice\", \"password\": \"secret\"}");
    ASSERT_EQ(statusOf(alice.answer), "HTTP/1.0 200 OK") << alice.answer;
    // 64 hex digits stand for 32 bytes.
    EXPECT_EQ(alice.cookie.size(), 64u) << alice.answer;
    EXPECT_EQ(alice.token.size(), 64u) << alice.answer;
    // The two must differ for the later check that sends the cookie's value as the token.
    EXPECT_NE(alice.cookie, alice.token);
    // 28800 seconds are 8 hours. The line end directly after SameSite=Strict is part of the
    // search, and that is what shows that no Secure follows.
    EXPECT_NE(headerOf(alice.answer).find("; Path=/; Max-Age=28800; HttpOnly; SameSite=Strict\r\n"), std::string::npos)
        << alice.answer;
    EXPECT_NE(bodyOf(alice.answer).find("\"user\":\"alice\",\"anonymous\":false"), std::string::npos);
    EXPECT_NE(ApiLogin(login(port, "user=alice&password=secret", "application/x-www-form-urlencoded")).cookie,
              alice.cookie)
        << "a form body logs in too, with a login of its own";

    // The cookie alone gets the same token again, so a page that was reloaded can go on without a
    // new login.
    std::string who = request(port, "GET", "/api/login", alice.cookieHeader());
    EXPECT_EQ(statusOf(who), "HTTP/1.0 200 OK") << who;
    EXPECT_NE(who.find("\"token\":\"" + alice.token + "\""), std::string::npos) << who;
    // Without a cookie the answer is 401, nobody being logged in; the 403 answers below are for a
    // known login whose request is refused.
    EXPECT_EQ(statusOf(request(port, "GET", "/api/login", "")), "HTTP/1.0 401 Unauthorized");

    std::string noToken = request(port, "POST", "/api/logout", alice.cookieHeader());
    EXPECT_EQ(statusOf(noToken), "HTTP/1.0 403 Forbidden") << noToken;
    // Looking for the word in the body tells this 403 from the one for a foreign page.
    EXPECT_NE(bodyOf(noToken).find("token"), std::string::npos) << noToken;
    // A well-formed value of the right length, but the wrong one: the token is compared, not just
    // looked for.
    std::string wrongToken = request(port, "POST", "/api/logout",
                                     alice.cookieHeader() + "X-Spindrake-Token: " + alice.cookie + "\r\n");
    EXPECT_EQ(statusOf(wrongToken), "HTTP/1.0 403 Forbidden") << wrongToken;
    // Cookie and token are both right here, so the Origin is the one thing left that can cause the
    // refusal.
    std::string crossSite = request(port, "POST", "/api/logout",
                                    alice.cookieHeader() + alice.tokenHeader() + "Origin: http://evil.example\r\n");
    EXPECT_EQ(statusOf(crossSite), "HTTP/1.0 403 Forbidden") << crossSite;
    EXPECT_EQ(statusOf(request(port, "GET", "/api/login", alice.cookieHeader())), "HTTP/1.0 200 OK")
        << "the refused requests changed nothing";

    // The Origin has the same host and port as the Host line from request(), so the request counts
    // as coming from this site.
    std::string out = request(
        port, "POST", "/api/logout",
        alice.cookieHeader() + alice.tokenHeader() + "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n");
    EXPECT_EQ(statusOf(out), "HTTP/1.0 200 OK") << out;
    // An empty value with Max-Age=0 makes a browser drop its cookie.
    EXPECT_NE(out.find("Set-Cookie: spindrakeSession=; Path=/; Max-Age=0;"), std::string::npos) << out;
    // The old cookie is sent again on purpose: the server itself must have forgotten the login,
    // whatever the client still keeps.
    EXPECT_EQ(statusOf(request(port, "GET", "/api/login", alice.cookieHeader())), "HTTP/1.0 401 Unauthorized");
}

// Wrong passwords over the API and over the command protocol count
// together: after five, even the right password is refused on both, while
// another address logs in. Without a user name the login is anonymous,
// refused while anonymous use is off.
TEST(HttpApi, WrongLoginsShareTheBackOffWithTheProtocolAndAnonymousUseCanBeOff) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAlice}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    int port = daemon.port();
    // Valid JSON without a user is taken as an anonymous login and not as a malformed request,
    // hence 403 and not 400.
    std::string anonymous = login(port, "{}").answer;
    EXPECT_EQ(statusOf(anonymous), "HTTP/1.0 403 Forbidden") << anonymous;
    EXPECT_NE(bodyOf(anonymous).find("{\"error\":\"Anonymous use is not permitted.\"}"), std::string::npos);
    EXPECT_EQ(anonymous.find("Set-Cookie"), std::string::npos);

    commandtest::Connection c(port);
    ASSERT_EQ(c.final("setProtocol 3"), "OK ");
    // These three, the unknown user and the wrong password over the command protocol make the five
    // failures: 3 + 1 + 1. Adding or removing an attempt here shifts the point at which the right
    // password is refused.
    for (int i = 0; i < 3; ++i) {
        std::string wrong = login(port, "{\"user\":\"alice\",\"password\":\"wrong\"}").answer;
        EXPECT_EQ(statusOf(wrong), "HTTP/1.0 401 Unauthorized") << wrong;
        EXPECT_NE(bodyOf(wrong).find("Invalid password."), std::string::npos) << wrong;
        EXPECT_EQ(wrong.find("Set-Cookie"), std::string::npos);
    }
    // This daemon has no account bob, and the attempt is needed to reach five, so a wrong name
    // counts like a wrong password.
    std::string unknown = login(port, "{\"user\":\"bob\",\"password\":\"secret\"}").answer;
    EXPECT_NE(bodyOf(unknown).find("Unknown user."), std::string::npos) << unknown;
    EXPECT_EQ(c.final("login alice wrong"), "ERR Invalid password.");
    // rfind with position 0 compares just the start of the line, because the waiting time that
    // follows varies.
    EXPECT_EQ(c.final("login alice secret").rfind("ERR Too many failed logins from your address; wait ", 0), 0u);
    std::string slowed = login(port, "{\"user\":\"alice\",\"password\":\"secret\"}").answer;
    // The status is the same as for a wrong password; the text in the body is what tells the two
    // apart.
    EXPECT_EQ(statusOf(slowed), "HTTP/1.0 401 Unauthorized") << slowed;
    EXPECT_NE(bodyOf(slowed).find("Too many failed logins from your address; wait "), std::string::npos) << slowed;

    commandtest::Connection other(port, "127.0.0.2");
    ASSERT_TRUE(other.connected());
    ASSERT_EQ(other.final("setProtocol 3"), "OK ");
    EXPECT_EQ(other.final("login alice secret"), "OK LOGIN completed");
}

// Over HTTPS the cookie is Secure.
TEST(HttpApi, AnAnonymousLoginWhereAnonymousUseIsOn) {
    TestDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // -k accepts the daemon's certificate unchecked and -i puts the header into the output, where
    // the cookie line is looked for. The port is the one that the plain requests below use, so TLS
    // and plain HTTP share it.
    Child curl({"/usr/bin/curl", "-sk", "-i", "-X", "POST",
                "https://127.0.0.1:" + std::to_string(daemon.port()) + "/api/login"});
    curl.closeStdin();
    std::string tls = curl.readAll(60);
    curl.wait();
    EXPECT_NE(tls.find("; HttpOnly; SameSite=Strict; Secure\r\n"), std::string::npos) << tls;
    EXPECT_NE(tls.find("\"anonymous\":true"), std::string::npos) << tls;
    // No body at all works like one without a user name: the login is anonymous but still gets a
    // token.
    ApiLogin anonymous = login(daemon.port(), "");
    EXPECT_EQ(statusOf(anonymous.answer), "HTTP/1.0 200 OK") << anonymous.answer;
    EXPECT_NE(bodyOf(anonymous.answer).find("\"user\":\"\",\"anonymous\":true"), std::string::npos);
    EXPECT_EQ(anonymous.token.size(), 64u);
    std::string broken = login(daemon.port(), "{\"user\": ").answer;
    EXPECT_EQ(statusOf(broken), "HTTP/1.0 400 Bad Request") << broken;
    // a password the root gate would read as two lines
    std::string lines = login(daemon.port(), "{\"user\":\"alice\",\"password\":\"x\\nsecret\"}").answer;
    // The C++ literal sends a backslash and an n, so the line break appears only once the JSON is
    // decoded. The check must therefore look at the decoded password, not at the raw body.
    EXPECT_EQ(statusOf(lines), "HTTP/1.0 400 Bad Request") << lines;
    EXPECT_NE(bodyOf(lines).find("control characters"), std::string::npos) << lines;
}

// A login sees the sessions of its own user and no other's, with their
// counts; without a login nothing.
TEST(HttpApi, ALoginListsOnlyItsOwnSessions) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAlice + "bob:9unWNl20wPo:\n"}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    int port = daemon.port();
    // The connection lives for one pass of the loop, so each user logs in on a fresh one. Both
    // have the same password, as the second account line repeats the first one's middle field.
    for (const char* user : {"alice", "bob"}) {
        commandtest::Connection c(port);
        ASSERT_EQ(c.final("setProtocol 3"), "OK ");
        ASSERT_EQ(c.final(std::string("login ") + user + " secret"), "OK LOGIN completed");
        ASSERT_EQ(c.final(std::string("newSession ") + user + "-disc"), "OK ");
        // The 2 is the length of the data "hi", which follows the command line directly and has no
        // line end of its own.
        c.client().send("putFile a.txt 2 644 0\nhi");
        ASSERT_EQ(c.client().readUntilFinal(30).back(), "OK file stored");
        // The session is let go of before the listing, and its directory stays: the API finds it
        // with one file and one track.
        ASSERT_EQ(c.final("closeSession"), "OK ");
    }
    ApiLogin alice = login(port, "{\"user\":\"alice\",\"password\":\"secret\"}");
    std::string listed = request(port, "GET", "/api/sessions", alice.cookieHeader());
    EXPECT_EQ(statusOf(listed), "HTTP/1.0 200 OK") << listed;
    // The whole body is compared, so an entry for bob's session would fail the test. The id was
    // asked for as "alice-disc"; the hyphen has become an underscore.
    EXPECT_EQ(bodyOf(listed), "{\"sessions\":[{\"id\":\"alice_disc\",\"files\":1,\"tracks\":1}]}\n") << listed;
    ApiLogin bob = login(port, "{\"user\":\"bob\",\"password\":\"secret\"}");
    EXPECT_EQ(bodyOf(request(port, "GET", "/api/sessions", bob.cookieHeader())),
              "{\"sessions\":[{\"id\":\"bob_disc\",\"files\":1,\"tracks\":1}]}\n");
    EXPECT_EQ(statusOf(request(port, "GET", "/api/sessions", "")), "HTTP/1.0 401 Unauthorized");
}

// A login with an account creates and deletes sessions of its own user;
// another user's session of the same id is another session, never
// reached. Creating and deleting need the token and this site's pages.
TEST(HttpApi, ALoginCreatesAndDeletesOnlyItsOwnSessions) {
    TestDaemon daemon("", {{"etc/accounts", kAlice + "bob:9unWNl20wPo:\n"}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    int port = daemon.port();
    ApiLogin alice = login(port, "{\"user\":\"alice\",\"password\":\"secret\"}");
    ApiLogin bob = login(port, "{\"user\":\"bob\",\"password\":\"secret\"}");
    std::string json = "Content-Type: application/json\r\n";
    // Sends the login's cookie and token with a JSON body; more adds header lines, such as a
    // foreign Origin. The id goes into the JSON unescaped, so it must not contain quotes or
    // backslashes.
    auto create = [&](const ApiLogin& who, const std::string& id, const std::string& more = "") {
        return request(port, "POST", "/api/sessions", who.cookieHeader() + who.tokenHeader() + json + more,
                       "{\"id\":\"" + id + "\"}");
    };
    // The hyphen and the slash become underscores while the accented letters stay. On disk the
    // directory is the user, a hyphen and the id, so an id without hyphens keeps the two parts
    // apart.
    std::string made = create(alice, "holi-day/\u00e9t\u00e9");
    EXPECT_EQ(statusOf(made), "HTTP/1.0 200 OK") << made;
    EXPECT_EQ(bodyOf(made), "{\"id\":\"holi_day_\u00e9t\u00e9\"}\n") << made;
    // The same id for another user is no conflict, because the user is part of the directory's
    // name.
    EXPECT_EQ(statusOf(create(bob, "holi-day/\u00e9t\u00e9")), "HTTP/1.0 200 OK");
    EXPECT_EQ(statusOf(create(alice, "")), "HTTP/1.0 400 Bad Request");
    EXPECT_EQ(statusOf(request(port, "POST", "/api/sessions", alice.cookieHeader() + json, "{\"id\":\"x\"}")),
              "HTTP/1.0 403 Forbidden")
        << "no token";
    EXPECT_EQ(statusOf(create(alice, "x", "Origin: http://evil.example\r\n")), "HTTP/1.0 403 Forbidden");
    // The single entry also shows that the refused requests, with the empty id and with "x", left
    // no session behind.
    EXPECT_EQ(bodyOf(request(port, "GET", "/api/sessions", alice.cookieHeader())),
              "{\"sessions\":[{\"id\":\"holi_day_\u00e9t\u00e9\",\"files\":0,\"tracks\":0}]}\n");
    EXPECT_TRUE(exists(daemon, "spool/alice-holi_day_\u00e9t\u00e9/Spindrake.info"));

    // The address uses the id as the daemon stored it, with underscores; %C3%A9 is the UTF-8 form
    // of the accented e.
    const std::string uri = "/api/sessions/holi_day_%C3%A9t%C3%A9";
    EXPECT_EQ(statusOf(request(port, "DELETE", uri, alice.cookieHeader())), "HTTP/1.0 403 Forbidden") << "no token";
    EXPECT_EQ(statusOf(request(port, "DELETE", uri,
                               alice.cookieHeader() + alice.tokenHeader() + "Origin: http://evil.example\r\n")),
              "HTTP/1.0 403 Forbidden");
    EXPECT_EQ(statusOf(request(port, "DELETE", uri, alice.cookieHeader() + alice.tokenHeader())), "HTTP/1.0 200 OK");
    EXPECT_FALSE(exists(daemon, "spool/alice-holi_day_\u00e9t\u00e9"));
    EXPECT_TRUE(exists(daemon, "spool/bob-holi_day_\u00e9t\u00e9/Spindrake.info")) << "bob's is another";
    // A repeated delete finds nothing and says so with 404; it is not reported as another success.
    std::string again = request(port, "DELETE", uri, alice.cookieHeader() + alice.tokenHeader());
    EXPECT_EQ(statusOf(again), "HTTP/1.0 404 Not Found") << again;
    // %2f decodes to a slash, which would make the id "../bob-x". It is answered like an unknown
    // session, and bob's directory is checked again below.
    EXPECT_EQ(statusOf(request(port, "DELETE", "/api/sessions/..%2fbob-x", alice.cookieHeader() + alice.tokenHeader())),
              "HTTP/1.0 404 Not Found");
    EXPECT_TRUE(exists(daemon, "spool/bob-holi_day_\u00e9t\u00e9/Spindrake.info"));

    // a session a command connection holds stays
    commandtest::Connection c(port);
    ASSERT_EQ(c.final("setProtocol 3"), "OK ");
    ASSERT_EQ(c.final("login alice secret"), "OK LOGIN completed");
    ASSERT_EQ(c.final("newSession held"), "OK ");
    // The connection c is still open and has not closed its session, which is what makes the
    // daemon answer 409. Letting c go out of scope earlier would take away the reason for the
    // refusal.
    std::string held = request(port, "DELETE", "/api/sessions/held", alice.cookieHeader() + alice.tokenHeader());
    EXPECT_EQ(statusOf(held), "HTTP/1.0 409 Conflict") << held;
    EXPECT_NE(bodyOf(held).find("Cannot remove an active session."), std::string::npos) << held;

    ApiLogin anonymous = login(port, "");
    // This login has a cookie and a token of its own, so the 403 is for the missing account.
    EXPECT_EQ(statusOf(create(anonymous, "x")), "HTTP/1.0 403 Forbidden");
}

namespace {

// "%" and two hex digits for every byte of path but letters, digits, ".",
// "_", "-" and "/".
std::string percentEncoded(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, since a negative char must not go to isalnum and would give
    // a wrong index into kHex. Byte 0xC3 has the halves 12 and 3 and becomes "%C3".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '/')
            out += static_cast<char>(c);
        else
            out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return out;
}

}  // namespace

// Files of a nested tree, with a long and a non-ASCII name, are stored by
// PUT into the session's data track as putFile stores them; a name that
// leads out, an upload beyond the session's limit, a session of another
// user and one that does not exist are refused.
TEST(HttpApi, APutStoresAFileByPathInTheSessionsTrack) {
    TestDaemon daemon("maxMBytesPerSession 1\n", {{"etc/accounts", kAlice + "bob:9unWNl20wPo:\n"}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    int port = daemon.port();
    ApiLogin alice = login(port, "{\"user\":\"alice\",\"password\":\"secret\"}");
    ApiLogin bob = login(port, "{\"user\":\"bob\",\"password\":\"secret\"}");
    // A form body creates a session as well; the other tests send JSON.
    ASSERT_EQ(statusOf(request(port, "POST", "/api/sessions", alice.cookieHeader() + alice.tokenHeader(), "id=disc")),
              "HTTP/1.0 200 OK");
    auto put = [&](const ApiLogin& who, const std::string& session, const std::string& path, const std::string& data,
                   const std::string& more = "") {
        return request(port, "PUT", "/api/sessions/" + session + "/files/" + percentEncoded(path),
                       who.cookieHeader() + who.tokenHeader() + more, data);
    };
    const std::string longName = "docs/" + std::string(150, 'l') + ".txt";
    // The literal is split before "e" because a hex escape takes in all hex digits that follow it:
    // "\x9fe" would be read as one escape.
    const std::string german =
        "Gr\xc3\xbc\xc3\x9f"
        "e/\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9t\xc3\xa9.txt";
    const std::string big(300000, 'b');
    for (const auto& file : std::vector<std::pair<std::string, std::string>>{{"readme.txt", "top\n"},
                                                                             {longName, "long\n"},
                                                                             {german,
                                                                              "gr\xc3\xbc\xc3\x9f"
                                                                              "e\n"},
                                                                             {"a/b/c/big.bin", big}}) {
        std::string stored = put(alice, "disc", file.first, file.second);
        EXPECT_EQ(statusOf(stored), "HTTP/1.0 200 OK") << stored;
        EXPECT_NE(bodyOf(stored).find("\"size\":" + std::to_string(file.second.size())), std::string::npos) << stored;
        // Compared inside EXPECT_TRUE, so a mismatch prints the name and not 300,000 bytes of
        // data.
        EXPECT_TRUE(daemon.read("spool/alice-disc/track001/" + file.first) == file.second) << file.first;
    }
    // The four uploads are counted, not the directories that were made for them.
    EXPECT_EQ(bodyOf(request(port, "GET", "/api/sessions", alice.cookieHeader())),
              "{\"sessions\":[{\"id\":\"disc\",\"files\":4,\"tracks\":1}]}\n");
    std::string tree = bodyOf(request(port, "GET", "/api/sessions/disc/files", alice.cookieHeader()));
    // Entries are looked up one by one, so their order is left open. Directories that were never
    // sent by themselves, such as a/b, are listed too. Sizes are in bytes: the German text has six
    // characters and a total of 8 bytes, as two of them take two bytes each.
    for (const std::string& entry :
         std::vector<std::string>{"{\"track\":1,\"path\":\"a/b/c/big.bin\",\"type\":\"file\",\"size\":300000}",
                                  "{\"track\":1,\"path\":\"a/b\",\"type\":\"directory\",\"size\":0}",
                                  "{\"track\":1,\"path\":\"" + german + "\",\"type\":\"file\",\"size\":8}",
                                  "{\"track\":1,\"path\":\"" + longName + "\",\"type\":\"file\",\"size\":5}"})
        EXPECT_NE(tree.find(entry), std::string::npos) << entry << "\n" << tree;
    EXPECT_NE(tree.find("],\"truncated\":false}\n"), std::string::npos) << tree;
    // Bob gets the same 404 as for a session that does not exist.
    EXPECT_EQ(statusOf(request(port, "GET", "/api/sessions/disc/files", bob.cookieHeader())), "HTTP/1.0 404 Not Found");

    std::string out = request(port, "PUT", "/api/sessions/disc/files/%2e%2e/escape",
                              alice.cookieHeader() + alice.tokenHeader(), "x");
    EXPECT_EQ(statusOf(out), "HTTP/1.0 400 Bad Request") << out;
    EXPECT_NE(bodyOf(out).find("file name contains /../"), std::string::npos) << out;
    // One step up from track001 is the session's own directory, so this is where the file would
    // have landed.
    EXPECT_FALSE(exists(daemon, "spool/alice-disc/escape"));
    // The limit is for the session's total. 800,000 bytes alone would fit into 1 MB, but with the
    // 300,017 already stored they come to 1,100,017.
    std::string tooBig = put(alice, "disc", "huge.bin", std::string(800000, 'h'));
    EXPECT_EQ(statusOf(tooBig), "HTTP/1.0 409 Conflict") << tooBig;
    EXPECT_NE(bodyOf(tooBig).find("session to big"), std::string::npos) << tooBig;
    EXPECT_FALSE(exists(daemon, "spool/alice-disc/track001/huge.bin"));
    EXPECT_EQ(statusOf(put(bob, "disc", "x.txt", "x")), "HTTP/1.0 404 Not Found") << "bob has no session disc";
    // A refused upload must not create the session on the way.
    EXPECT_FALSE(exists(daemon, "spool/bob-disc"));
    EXPECT_EQ(statusOf(put(alice, "disc", "x.txt", "x", "Origin: http://evil.example\r\n")), "HTTP/1.0 403 Forbidden");
    EXPECT_EQ(statusOf(request(port, "PUT", "/api/sessions/disc/files/x.txt", alice.cookieHeader(), "x")),
              "HTTP/1.0 403 Forbidden")
        << "no token";
    EXPECT_FALSE(exists(daemon, "spool/alice-disc/track001/x.txt"));
}

// The calls as docs/http-api.md shows them with curl: a login into a
// cookie jar, a session, a file sent with -T.
TEST(HttpApi, TheDocumentedCurlCallsWork) {
    TestDaemon daemon("", {{"etc/accounts", kAlice}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const std::string site = "http://127.0.0.1:" + std::to_string(daemon.port());
    const std::string jar = daemon.path("cookies");
    // args is taken by value because the program and -s are put in front of it. The result is what
    // curl wrote to its standard output.
    auto curl = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/curl", "-s"});
        Child tool(args);
        tool.closeStdin();
        std::string out = tool.readAll(60);
        tool.wait();
        return out;
    };
    // -c saves the cookie in the jar and -d sends a form by POST; the later calls read the jar
    // with -b.
    std::string in = curl({"-c", jar, "-d", "user=alice&password=secret", site + "/api/login"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(in, m, std::regex("\"token\":\"([0-9a-f]+)\""))) << in;
    // m points into in, so in has to stay unchanged until the token has been copied out here.
    std::string token = "X-Spindrake-Token: " + m[1].str();
    EXPECT_EQ(curl({"-b", jar, "-H", token, "-H", "Content-Type: application/json", "-d", "{\"id\":\"holiday-2026\"}",
                    site + "/api/sessions"}),
              "{\"id\":\"holiday_2026\"}\n");
    daemon.write("beach.jpg", std::string(1500000, 'j'));
    // -T makes the request a PUT. The empty "Expect:" keeps curl from announcing a large body and
    // waiting for a go-ahead. In the address the space is encoded while the accented letters are
    // sent as raw bytes, and the stored name has both in plain form.
    std::string put = curl({"-b", jar, "-H", token, "-H", "Expect:", "-T", daemon.path("beach.jpg"),
                            site + "/api/sessions/holiday_2026/files/photos/2026/beach%20" + "\xc3\xa9t\xc3\xa9.jpg"});
    EXPECT_EQ(put, "{\"stored\":\"photos/2026/beach \xc3\xa9t\xc3\xa9.jpg\",\"size\":1500000}\n");
    EXPECT_TRUE(daemon.read("spool/alice-holiday_2026/track001/photos/2026/beach \xc3\xa9t\xc3\xa9.jpg") ==
                std::string(1500000, 'j'));
    EXPECT_EQ(curl({"-b", jar, "-H", token, "-X", "POST", site + "/api/logout"}), "{}\n");
}
