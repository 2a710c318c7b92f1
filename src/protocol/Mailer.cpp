// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/Mailer.h"

#include <cerrno>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Process.h"

// Runs the mail program as a child process and feeds it the body. send checks the address before
// anything is started, writes the body, closes the input, reads the output to its end and only
// then asks for the result. The program to run is the caller's choice; programPath supplies the
// configured one or the default.
std::string Mailer::programPath() {
    Config* config = Config::instance();
    if (config == nullptr) return kDefaultProgram;
    try {
        std::string path = config->copyActiveValue("mailPath");
        return path.empty() ? kDefaultProgram : path;
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return kDefaultProgram;
    }
}

bool Mailer::isAcceptedAddress(const std::string& address) {
    if (address.empty() || address[0] == '-') return false;
    // Bytes from 128 pass, being unsigned here; tabs and line breaks are refused.
    for (unsigned char c : address)
        if (c < 32 || c == 127) return false;
    return true;
}

int Mailer::send(const std::string& program, const std::string& address, const std::string& subject,
                 const std::string& body) {
    if (!isAcceptedAddress(address)) throw new Exception("invalid mail address <%s>", address.c_str());
    Process mail(program.c_str());
    mail.addPlainArg("-s");
    mail.addPlainArg(subject);
    mail.addPlainArg(address);
    mail.setOutputCopy(nullptr);
    mail.start(nullptr, false);
    size_t written = 0;
    while (written < body.size()) {
        ssize_t n = mail.writeStdin(body.data() + written, body.size() - written);
        if (n > 0) {
            // A write may take only part of the body, so the next one goes on from here.
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // a one-line body fits the pipe; this only waits for a slow reader
            mail.waitForIo();
        } else {
            break;
        }
    }
    // Gives the program its end of input; one that reads the body to the end would otherwise keep
    // waiting.
    mail.closeStdin();
    while (mail.readLine(kTimeoutSeconds) != nullptr) {
    }
    return mail.getResult();
}
