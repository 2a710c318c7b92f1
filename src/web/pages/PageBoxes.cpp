// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/PageBoxes.h"

#include "core/TextMatch.h"
#include "web/pages/Translation.h"

std::string PageBoxes::errorBox(int errorState, const std::string& errorMessage, const std::string& errorHint,
                                bool helpLink) {
    bool error = errorState >= 100;
    std::string link;
    if (helpLink) {
        bool direct = TextMatch::beginsWith(errorHint, "/") || TextMatch::beginsWith(errorHint, "http://");
        link = "&nbsp;&nbsp;<a href=\"" + (direct ? errorHint : std::string("/config/error/help.html")) +
               "\"><i18n>Solve</i18n>...</a>";
    }
    return std::string("<table bgcolor=") + (error ? "\"#FF8080\"" : "\"#FFFF80\"") +
           " cellspacing=5 width=\"100%\">\n<tr><td><b>" +
           (error ? "<i18n>Server Configuration Error</i18n>" : "<i18n>Server Configuration Warning</i18n>") +
           "</b></td></tr>\n<tr><td>" + Translation::marked(errorMessage) + link + "</td></tr>\n</table>\n<br>\n";
}

std::string PageBoxes::refusalBox(const std::string& reason) {
    return "<table bgcolor=\"#FF8080\" cellspacing=5 width=\"100%\" id=\"saveResult\">\n<tr><td>"
           "<b><i18n>Nothing was saved</i18n></b>: " +
           Translation::marked(reason) + "</td></tr>\n</table>\n<br>\n";
}

std::string PageBoxes::savedBox(bool support) {
    std::string what = support ? "<b><i18n>Password accepted</i18n></b>"
                               : "<b><i18n>Saved</i18n></b>: "
                                 "<i18n>The server reloads the configuration when no client is connected.</i18n>";
    return "<table bgcolor=\"#C0F0C0\" cellspacing=5 width=\"100%\" id=\"saveResult\">\n<tr><td>" + what +
           "</td></tr>\n</table>\n<br>\n";
}

std::string PageBoxes::translationBox(const std::string& pagePath) {
    size_t slash = pagePath.rfind('/');
    std::string name = slash == std::string::npos ? pagePath : pagePath.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return "<table bgcolor=\"#FFC0C0\" cellspacing=5 width=\"100%\">\n<tr><td><b><i18n>Translation outdated</i18n>"
           ". <i18n>Compare with the</i18n> <a href=\"" +
           name.substr(0, dot) + "_en" + name.substr(dot) + "\"><i18n>original</i18n></a></td></tr>\n</table>\n<br>\n";
}

std::string PageBoxes::noWritersRow(bool configurationFault, int columns) {
    std::string why =
        configurationFault
            ? "<i18n>No writers: the server looks for drives only when the configuration has no fault.</i18n> "
              "<a href=\"/config/error/help.html\"><i18n>Solve</i18n>...</a>"
            : "<i18n>No writers were found.</i18n> <a href=\"/config/writers.html\"><i18n>Set the drives</i18n></a>";
    return "<tr><td colspan=\"" + std::to_string(columns) + "\" class=\"empty\">" + why + "</td></tr>";
}
