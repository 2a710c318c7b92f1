// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The server's own certificate, used for SSL when the administrator has not
// installed "ssl.pem": a self-signed certificate and its private key,
// generated once per installation into one PEM file (mode 0600) and kept
// there, so no key is ever compiled into the program.
class InternalCertificate {
public:
    // Where the file is: the setting internalCertificateFile, or
    // configDir + "/ssl-internal.pem" while there is no such setting.
    static std::string path();
    // Makes sure path holds a certificate and key, generating them when the
    // file does not exist. Throws Exception* when they cannot be written.
    static void ensure(const std::string& path);
    // Writes a new self-signed certificate (RSA 2048, SHA-256, ten years)
    // for commonName and its key to path (created anew, mode 0600).
    static void generate(const std::string& path, const std::string& commonName);
};
