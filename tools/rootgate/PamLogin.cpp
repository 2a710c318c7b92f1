// SPDX-License-Identifier: GPL-2.0-or-later
#include "PamLogin.h"

#include <cstdlib>
#include <cstring>
#include <security/pam_appl.h>

#include "GateSettings.h"
#include "HelperError.h"
#include "SecretLine.h"

// Runs one PAM login from two input lines. authenticate() reads both into wiping buffers and
// passes pointers to them through check() to libpam, which calls converse() back for its prompts.
// The answers are copied from those buffers, so they must outlive check(). A refused login leaves
// as an exception worded by refusal(). The settings are held by reference and must outlive the
// object.
PamLogin::PamLogin(const GateSettings& settings) : settings_(settings) {}

std::string PamLogin::authenticate(int inputFd) const {
    SecretLine user;
    SecretLine password;
    if (!user.readFrom(inputFd) || !password.readFrom(inputFd))
        throw HelperError(HelperError::kUsage, "PAM: expected a user line and a password line");
    checkUserName(user.text(), user.length());
    int status = check(Credentials{user.text(), password.text()});
    if (status != PAM_SUCCESS) throw HelperError(HelperError::kFailed, refusal(pam_strerror(nullptr, status)));
    return "PAM: user authenticated";
}

int PamLogin::check(const Credentials& credentials) const {
    // PAM's data pointer is not const; converse() turns it back into a const pointer and only
    // reads through it.
    struct pam_conv conversation = {converse, const_cast<Credentials*>(&credentials)};
    pam_handle_t* handle = nullptr;
    std::string confDir = settings_.pamConfDir();
    int status = confDir.empty() ? pam_start(settings_.pamService().c_str(), credentials.user, &conversation, &handle)
                                 : pam_start_confdir(settings_.pamService().c_str(), credentials.user, &conversation,
                                                     confDir.c_str(), &handle);
    if (status != PAM_SUCCESS)
        throw HelperError(HelperError::kFailed, refusal("cannot start PAM service " + settings_.pamService()));
    const int flags = PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK;
    status = pam_authenticate(handle, flags);
    // A correct password is not enough: an expired account, for example, fails here, and that
    // status replaces the first.
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, flags);
    // Runs after a failed login too, since it frees the handle; the modules' cleanup is told the
    // last status.
    pam_end(handle, status);
    return status;
}

void PamLogin::checkUserName(const char* user, size_t length) {
    if (length == 0) throw HelperError(HelperError::kUsage, "PAM: empty user name");
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(user[i]);
        if (c < 32 || c == 127) throw HelperError(HelperError::kUsage, "PAM: control character in the user name");
    }
}

std::string PamLogin::refusal(const std::string& reason) {
    // A module's or the library's text could contain the success word.
    std::string lower = reason;
    // Lower-cased so that "Not Authenticated" is caught as well; the reason is then dropped and
    // only "PAM: login refused" remains.
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    bool safe = lower.find("authenticated") == std::string::npos;
    return "PAM: login refused" + (safe ? " (" + reason + ")" : std::string());
}

int PamLogin::converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    const Credentials* credentials = static_cast<const Credentials*>(data);
    // Zeroed, so messages that need no answer keep a null resp and the cleanup can tell which
    // entries were filled. libpam releases the array and its strings with free(), hence calloc()
    // and strdup().
    pam_response* answers = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    int status = PAM_SUCCESS;
    for (int i = 0; i < count && status == PAM_SUCCESS; ++i) {
        int style = messages[i]->msg_style;
        if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) continue;
        // Hidden prompts get the password and echoed ones the user name, whatever the prompt's
        // text says.
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON)
            status = PAM_CONV_ERR;
        else if (!(answers[i].resp = strdup(style == PAM_PROMPT_ECHO_OFF ? credentials->password : credentials->user)))
            status = PAM_BUF_ERR;
    }
    if (status == PAM_SUCCESS) {
        *responses = answers;
        return status;
    }
    // After a failure the answers are not handed to libpam, so the copies made so far are wiped
    // and freed here.
    for (int i = 0; i < count; ++i) {
        if (answers[i].resp) {
            explicit_bzero(answers[i].resp, strlen(answers[i].resp));
            free(answers[i].resp);
        }
    }
    free(answers);
    return status;
}
