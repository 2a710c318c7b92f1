// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/ClientArguments.h"

#include <chrono>
#include <thread>

#include "core/HtmlText.h"
#include "core/Log.h"

ClientArguments::ClientArguments()
    : clock_([] { return ::time(nullptr); }),
      pause_([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }) {}

ClientArguments& ClientArguments::instance() {
    static ClientArguments slot;
    return slot;
}

void ClientArguments::setClock(std::function<time_t()> clock, std::function<void()> pause) {
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = std::move(clock);
    pause_ = std::move(pause);
}

time_t ClientArguments::now() const {
    return clock_();
}

std::string ClientArguments::storeClientArguments(const std::string& clientAddress, const std::string& uri) {
    size_t query = uri.find(".jnlp?");
    if (query == std::string::npos) return uri;
    std::string rest = uri.substr(query + 6);
    std::string arguments;
    for (size_t pos = 0;;) {
        size_t amp = rest.find('&', pos);
        // The launch file is XML: an argument is text, never markup.
        arguments += "<argument>" + HtmlText::escape(rest.substr(pos, amp - pos)) + "</argument>\n\t\t";
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    std::unique_lock<std::mutex> guard(lock_);
    while (!text_.empty() && now() - storedAt_ <= kHoldSeconds) {
        std::function<void()> pause = pause_;
        guard.unlock();
        pause();
        guard.lock();
    }
    text_ = arguments;
    client_ = clientAddress;
    storedAt_ = now();
    return uri.substr(0, query + 5);
}

bool ClientArguments::insertInto(std::string& page, const std::string& clientAddress) {
    std::string text;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (client_ != clientAddress || text_.empty() || now() - storedAt_ >= kValidSeconds) return false;
        text = text_;
    }
    size_t at = page.find("<argument>");
    if (at == std::string::npos) return false;
    page.insert(at, text);
    log(1, "Insert args: " + text);
    return true;
}
