// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/SSLInputStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string>
#include <unistd.h>

#include "core/Exception.h"

// Supplies an InputStream with bytes from an SSL connection: receive() turns the result of
// SSL_read into a byte count, another try or an Exception*.
SSLInputStream::SSLInputStream(SSL* ssl, int fd, int capacity) : InputStream(fd, capacity), ssl_(ssl) {}

int SSLInputStream::receive(char* dest, int length) {
    for (;;) {
        int n = SSL_read(ssl_, dest, length);
        if (n > 0) return n;
        // SSL_get_error looks at the thread's error queue, so it has to come before the queue is
        // emptied.
        int code = SSL_get_error(ssl_, n);
        ERR_clear_error();
        if (n == 0) {
            std::string text = "SSL connection error " + std::to_string(code);
            throw new Exception(Exception::Kind::CONNECTION_CLOSED, text.c_str());
        }
        if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
            ::sleep(1);
            continue;
        }
        // n is negative here, as zero has already thrown above.
        if (code == SSL_ERROR_SYSCALL) return n;
        throw new Exception("SSL_read error %d", code);
    }
}
