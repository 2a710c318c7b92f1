// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/editor/ServerTexts.h"

#include <sys/stat.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/HtmlText.h"
#include "core/TextReplace.h"
#include "web/http/RegularFile.h"

namespace {

// Carries the two editable texts between their files and the editor's page. The field name is the
// key throughout: pathOf turns it into a path from the configuration, fillPage puts the escaped
// file text where the name's marker stands, and write replaces the file. write does not call
// checked, so a posted text has to go through isField and checked first.
const char* const kGreeting = "greetingText";
const char* const kMediumRequest = "mediumRequestText";

}  // namespace

ServerTexts::ServerTexts(const Config& config) : config_(config) {}

bool ServerTexts::isField(const std::string& name) {
    return name == kGreeting || name == kMediumRequest;
}

// Every name but greetingText gives the medium request's file, so only a name that passed isField
// belongs here.
std::string ServerTexts::pathOf(const std::string& name) const {
    return (name == kGreeting ? config_.greetingFile() : config_.waitForCDFile()).path();
}

void ServerTexts::fillPage(std::string& page) const {
    for (const char* name : {kGreeting, kMediumRequest}) {
        std::string marker = std::string("<!-- ") + name + " -->";
        if (page.find(marker) == std::string::npos) continue;
        std::string text;
        try {
            text = RegularFile(pathOf(name)).readAll();
        } catch (Exception* e) {
            ExceptionPtr owned(e);  // a missing file shows an empty field
        }
        // Cut before escaping, so that no HTML entity is split at the limit.
        if (text.size() > kMaxBytes) text.resize(kMaxBytes);
        TextReplace::replace(page, marker, HtmlText::escape(text));
    }
}

std::string ServerTexts::checked(const std::string& name, const std::string& text) {
    if (text.size() > kMaxBytes) throw new Exception("Too long <%s>", name.c_str());
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) throw new Exception("control character in <%s>", name.c_str());
    // An empty text stays empty; the line end added here is not counted in the length check above.
    return text.empty() || text.back() == '\n' ? text : text + "\n";
}

void ServerTexts::write(const std::string& name, const std::string& text) const {
    std::string path = pathOf(name);
    struct stat st;
    bool old = ::stat(path.c_str(), &st) == 0;
    // A file that does not exist yet gets mode 0644 and the configured user and group.
    mode_t mode = old ? st.st_mode & 07777 : 0644;
    uid_t uid = old ? st.st_uid : static_cast<uid_t>(config_.uid());
    gid_t gid = old ? st.st_gid : static_cast<gid_t>(config_.gid());
    if (!FileText::replace(path, text, mode, uid, gid)) throw new Exception("Cannot write %s", path.c_str());
}
