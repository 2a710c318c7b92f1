// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdlib>
#include <iostream>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/Config.h"
#include "core/Log.h"
#include "net/ConnectionHandlers.h"
#include "net/InputStream.h"
#include "net/InternalCertificate.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"
#include "net/SocketReader.h"
#include "net/Spindrake.h"
#include "support/Reap.h"
#include "support/TempDir.h"
#include "support/TestClient.h"
#include "support/TestDaemon.h"

// The SSL switch of a connection with a real TLS client. The server side
// runs in a child process of its own for each case, because the SSL context
// is made once per process, with the certificate of its first connection.
namespace {

// Stands in for the web server: the first word of the request line picks
// the switch, the tokenizer's way (the byte after the word stays unread).
void webStandIn(Socket& socket) {
    SocketReader* reader = socket.getReader();
    std::string word;
    for (;;) {
        reader->mark(1);
        int c = reader->read();
        if (c <= 32) {
            reader->reset();
            break;
        }
        word += static_cast<char>(c);
    }
    if (::strcasecmp(word.c_str(), "KVXPS") == 0)
        Spindrake::switchToSSL(socket);
    else if (::strcasecmp(word.c_str(), "KVXP") == 0)
        Spindrake::startCommandProtocol(socket);
}

// Stands in for the command session: a greeting, then an echo per line.
void echoSession(Socket& socket) {
    socket.write("INFO hello\n");
    char line[256];
    while (socket.getInputStream()->readLine(line, sizeof line) != nullptr) {
        if (std::string(line) == "quit") return;
        socket.write("OK " + std::string(line) + "\n");
    }
}

// A server for `connections` connections, one after the other, over the
// configuration in root; its log goes to root/log/log.
class ServerProcess {
public:
    static constexpr int kServerLimitSeconds = 120;

    ServerProcess(const TempDir& root, int connections) : server_(0) {
        pid_ = ::fork();
        if (pid_ == 0) serve(root, connections);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    int port() const { return server_.getPort(); }
    // A server still waiting for a connection that never came (a client
    // that gave up) is killed after the limit.
    int wait() {
        int status = testwait::reapWithin(pid_, kServerLimitSeconds);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

private:
    [[noreturn]] void serve(const TempDir& root, int connections) {
        ::setenv("CONFIGDIR", (root / "etc").c_str(), 1);
        ::setenv("LOGDIR", (root / "log").c_str(), 1);
        ::setenv("SPOOLDIR", (root / "spool").c_str(), 1);
        ::setenv("PROJECTSDIR", (root / "projects").c_str(), 1);
        static Log log;
        std::string logDir = root / "log";
        log.setLogDirSource([logDir] { return logDir; });
        log.setSupportForm(false);
        log.open(false);
        Log::setDefault(&log);
        Config::load(root / "etc/config");
        ConnectionHandlers::setHttp(webStandIn);
        ConnectionHandlers::setCommand(echoSession);
        for (int i = 0; i < connections; ++i) {
            std::unique_ptr<Socket> connection = server_.accept();
            Spindrake::serve(*connection);
        }
        ::_exit(0);
    }

    ServerSocket server_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

struct CtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

Certificate certificateIn(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return nullptr;
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return Certificate(cert);
}

// A command-protocol client that asks for SSL: the request line and the
// status line in clear, then TLS between maxVersion's limits.
class TlsClient {
public:
    // Every read and write on the connection has a limit (a server that
    // never answers), so the status line, the handshake and SSL_read end.
    explicit TlsClient(int port) : plain_(port) {
        struct timeval limit = {kReadLimitSeconds, 0};
        ::setsockopt(plain_.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(plain_.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    static constexpr int kReadLimitSeconds = 60;

    // Sends the request line and returns the server's status line.
    std::string request(const std::string& line) {
        plain_.send(line);
        std::string status;
        char c;
        while (::read(plain_.fd(), &c, 1) == 1 && c != '\n') status += c;
        return status;
    }
    bool handshake(int minVersion, int maxVersion) {
        ctx_.reset(SSL_CTX_new(TLS_client_method()));
        SSL_CTX_set_min_proto_version(ctx_.get(), minVersion);
        SSL_CTX_set_max_proto_version(ctx_.get(), maxVersion);
        if (maxVersion < TLS1_2_VERSION) {
            // let this side offer the old protocol: the server must refuse it
            SSL_CTX_set_security_level(ctx_.get(), 0);
            SSL_CTX_set_cipher_list(ctx_.get(), "DEFAULT:@SECLEVEL=0");
        }
        ssl_.reset(SSL_new(ctx_.get()));
        SSL_set_fd(ssl_.get(), plain_.fd());
        bool ok = SSL_connect(ssl_.get()) == 1;
        ERR_clear_error();
        return ok;
    }
    std::string readLine() {
        std::string line;
        char c;
        while (SSL_read(ssl_.get(), &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void write(const std::string& text) { SSL_write(ssl_.get(), text.data(), static_cast<int>(text.size())); }
    Certificate peerCertificate() {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
        return Certificate(SSL_get1_peer_certificate(ssl_.get()));
#else
        return Certificate(SSL_get_peer_certificate(ssl_.get()));
#endif
    }
    // Ends the session the orderly TLS way and closes the connection.
    void close() {
        SSL_shutdown(ssl_.get());
        plain_.close();
    }

private:
    daemontest::Client plain_;
    std::unique_ptr<SSL_CTX, CtxFree> ctx_;
    std::unique_ptr<SSL, SslFree> ssl_;
};

class SslSwitch : public ::testing::Test {
protected:
    SslSwitch() : root_("ssl") {
        for (const char* d : {"etc", "log", "spool", "projects"}) root_.mkdir(d);
    }
    void configure(const std::string& lines) { root_.write("etc/config", "logLevel 5\n" + lines); }
    std::string log() const { return root_.read("log/log"); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

    TempDir root_;
};

}  // namespace

TEST_F(SslSwitch, InternalCertificateIsMadeOnceAndOldProtocolsAreRefused) {
    configure("");
    ServerProcess server(root_, 2);
    {
        TlsClient client(server.port());
        EXPECT_EQ(client.request("KVXPS\r\n"), "SSL: internal");
        ASSERT_TRUE(client.handshake(TLS1_2_VERSION, 0));
        EXPECT_EQ(client.readLine(), "INFO hello");
        client.write("ping\n");
        EXPECT_EQ(client.readLine(), "OK ping");
        Certificate served = client.peerCertificate();
        Certificate stored = certificateIn(root_ / "etc/ssl-internal.pem");
        ASSERT_TRUE(served && stored);
        EXPECT_EQ(X509_cmp(served.get(), stored.get()), 0);
        client.close();
    }
    {
        TlsClient client(server.port());
        EXPECT_EQ(client.request("kvxps\n"), "SSL: internal");
        EXPECT_FALSE(client.handshake(TLS1_VERSION, TLS1_VERSION));
    }
    EXPECT_EQ(server.wait(), 0);
    struct stat st;
    ASSERT_EQ(::stat((root_ / "etc/ssl-internal.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(logHas("Switching to SSL...")) << log();
    EXPECT_TRUE(logHas(" SSL_accept OK")) << log();
    EXPECT_TRUE(logHas("Exception: SSL_accept failed (")) << log();
    EXPECT_FALSE(logHas("SSL_read")) << "the client's close ends the session quietly\n" << log();
}

TEST_F(SslSwitch, InstalledCertificateServesEveryLaterConnection) {
    configure("");
    InternalCertificate::generate(root_ / "etc/ssl.pem", "installed");
    Certificate installed = certificateIn(root_ / "etc/ssl.pem");
    ASSERT_TRUE(installed);
    ServerProcess server(root_, 2);
    {
        TlsClient client(server.port());
        EXPECT_EQ(client.request("KVXPS\n"), "SSL: JRE");
        ASSERT_TRUE(client.handshake(TLS1_2_VERSION, 0));
        EXPECT_EQ(client.readLine(), "INFO hello");
        EXPECT_EQ(X509_cmp(client.peerCertificate().get(), installed.get()), 0);
        client.write("quit\n");
        client.close();
    }
    ::unlink((root_ / "etc/ssl.pem").c_str());
    {
        // the status line follows the file; the context keeps its certificate
        TlsClient client(server.port());
        EXPECT_EQ(client.request("KVXPS\n"), "SSL: internal");
        ASSERT_TRUE(client.handshake(TLS1_2_VERSION, 0));
        EXPECT_EQ(client.readLine(), "INFO hello");
        EXPECT_EQ(X509_cmp(client.peerCertificate().get(), installed.get()), 0);
        client.close();
    }
    EXPECT_EQ(server.wait(), 0);
    EXPECT_TRUE(logHas("JRE SSL_accept OK")) << log();
    struct stat st;
    EXPECT_NE(::stat((root_ / "etc/ssl-internal.pem").c_str(), &st), 0);
}

TEST_F(SslSwitch, SwitchedOffContinuesInClear) {
    configure("SSL off\n");
    ServerProcess server(root_, 2);
    {
        daemontest::Client client(server.port());
        client.send("KVXPS\n");
        EXPECT_EQ(client.readLine(), "SSL: not available");
        EXPECT_EQ(client.readLine(), "INFO hello");
        client.send("ping\n");
        EXPECT_EQ(client.readLine(), "OK ping");
    }
    {
        // the lines after the request line are the session's
        daemontest::Client client(server.port());
        client.send("kvxp HTTP/1.0\r\nping\nquit\n");
        EXPECT_EQ(client.readLine(), "INFO hello");
        EXPECT_EQ(client.readLine(), "OK ping");
        EXPECT_EQ(client.readLine(), "<eof>");
    }
    EXPECT_EQ(server.wait(), 0);
    EXPECT_FALSE(logHas("Switching to SSL...")) << log();
}

TEST(InternalCertificate, KeyFileIsPrivateAndHoldsAMatchingPair) {
    TempDir dir("cert");
    std::string path = dir / "ssl-internal.pem";
    InternalCertificate::generate(path, "spindrake.test");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(ctx.get(), path.c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(ctx.get(), path.c_str(), SSL_FILETYPE_PEM), 1);
    EXPECT_EQ(SSL_CTX_check_private_key(ctx.get()), 1);
    Certificate cert = certificateIn(path);
    char name[256] = "";
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, name, sizeof name);
    EXPECT_STREQ(name, "spindrake.test");

    // an existing file is kept
    InternalCertificate::ensure(path);
    EXPECT_EQ(X509_cmp(certificateIn(path).get(), cert.get()), 0);
}

// The same switch through the real daemon, whose web server hands "KVXPS"
// over. Needs the web server as the daemon's HTTP handler.
TEST(SslDaemon, KvxpsIsGreetedOverTlsOrInClear) {
    TestDaemon on("", {}, TestDaemon::Simulation);
    TestDaemon off("SSL off\n", {}, TestDaemon::Simulation);
    on.launch();
    off.launch();
    ASSERT_TRUE(on.start()) << on.log();
    ASSERT_TRUE(off.start()) << off.log();

    TlsClient secure(on.port());
    EXPECT_EQ(secure.request("KVXPS\r\n"), "SSL: internal");
    ASSERT_TRUE(secure.handshake(TLS1_2_VERSION, 0));
    EXPECT_EQ(secure.readLine(), daemontest::kVersionLine);
    std::string line;
    while (line.rfind("OK ", 0) != 0 && line.rfind("ERR ", 0) != 0) line = secure.readLine();
    EXPECT_EQ(line, "OK connected");
    secure.write("noop\n");
    EXPECT_EQ(secure.readLine(), "OK ");
    secure.close();

    daemontest::Client clear(off.port());
    clear.send("KVXPS\n");
    EXPECT_EQ(clear.readLine(), "SSL: not available");
    std::vector<std::string> greeting = clear.readUntilFinal();
    EXPECT_EQ(greeting.front(), daemontest::kVersionLine);
    EXPECT_EQ(greeting.back(), "OK connected");
}

namespace {

// openssl s_client over a command connection that asked for SSL: s_client
// connects to a loopback listener of the test, and its one connection is
// relayed byte for byte to the daemon's, from the handshake on.
class SClient {
public:
    static constexpr int kConnectLimitMs = 30000;

    // True when the local openssl can offer this TLS 1.2 suite at all.
    static bool canOffer(const std::string& suite) {
        Child probe({"/usr/bin/openssl", "ciphers", "-tls1_2", suite});
        probe.readAll();
        return probe.wait() == 0;
    }

    // True when s_client completed the handshake with these options.
    static bool handshake(int daemonPort, const std::vector<std::string>& options, std::string* output) {
        daemontest::Client plain(daemonPort);
        plain.send("KVXPS\n");
        if (plain.readLine() != "SSL: internal") return false;
        ServerSocket relay(0);
        std::vector<std::string> argv = {"/usr/bin/openssl", "s_client", "-connect",
                                         "127.0.0.1:" + std::to_string(relay.getPort())};
        argv.insert(argv.end(), options.begin(), options.end());
        Child client(argv);
        client.closeStdin();
        // s_client that gives up before connecting (a suite its library
        // refuses to offer) never arrives: a bounded wait, then refused.
        pollfd waiting = {relay.getFd(), POLLIN, 0};
        if (::poll(&waiting, 1, kConnectLimitMs) <= 0) {
            *output = client.readAll();
            client.wait();
            return false;
        }
        std::unique_ptr<Socket> accepted = relay.accept();
        relayUntilClosed(accepted->getFd(), plain.fd());
        *output = client.readAll();
        return client.wait() == 0;
    }

private:
    static void relayUntilClosed(int a, int b) {
        for (;;) {
            pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(fds, 2, 30000) <= 0) return;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].revents == 0) continue;
                char buffer[16384];
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || ::write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) != n) return;
            }
        }
    }
};

}  // namespace

// TLS 1.2 is offered with forward-secret AEAD suites alone; TLS 1.3 as it is.
TEST(SslDaemon, OnlyForwardSecretAeadSuitesAreOffered) {
    if (::access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl is not installed";
    TestDaemon daemon("", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    struct Case {
        std::vector<std::string> options;
        bool accepted;
    };
    const Case cases[] = {
        {{"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false},  // RSA key exchange
        {{"-tls1_2", "-cipher", "AES256-SHA256"}, false},      // neither
        {{"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"}, false},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false},  // not AEAD
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, true},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, true},
        {{"-tls1_3"}, true},
    };
    for (const Case& c : cases) {
        if (c.options.size() == 3 && !SClient::canOffer(c.options.back())) {
            // the library of this machine cannot even offer it: refused by
            // nature, and an accepted case cannot be checked here
            std::cout << "case " << c.options.back() << ": skipped, the local openssl cannot offer it\n";
            EXPECT_FALSE(c.accepted) << c.options.back() << " cannot be offered by the local openssl";
            continue;
        }
        std::string output;
        EXPECT_EQ(SClient::handshake(daemon.port(), c.options, &output), c.accepted) << c.options.back() << "\n"
                                                                                     << output;
    }
}

// An installed key file that group or others may read is not used.
TEST(SslDaemon, KeyFileReadableByOthersIsRefused) {
    TestDaemon daemon("", {}, TestDaemon::Simulation);
    InternalCertificate::generate(daemon.path("etc/ssl.pem"), "installed");
    ASSERT_EQ(::chmod(daemon.path("etc/ssl.pem").c_str(), 0640), 0);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        TlsClient client(daemon.port());
        EXPECT_EQ(client.request("KVXPS\n"), "SSL: JRE");
        EXPECT_FALSE(client.handshake(TLS1_2_VERSION, 0));
    }
    std::string refusal = "SSL: the private key in " + daemon.path("etc/ssl.pem") +
                          " is accessible by group or others (mode 0640)";
    EXPECT_TRUE(daemon.waitForLog(refusal)) << daemon.log();

    // once only its owner may read it, the next connection uses it
    ASSERT_EQ(::chmod(daemon.path("etc/ssl.pem").c_str(), 0600), 0);
    TlsClient client(daemon.port());
    EXPECT_EQ(client.request("KVXPS\n"), "SSL: JRE");
    ASSERT_TRUE(client.handshake(TLS1_2_VERSION, 0));
    EXPECT_EQ(client.readLine(), daemontest::kVersionLine);
    client.close();
}
