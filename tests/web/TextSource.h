// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "web/http/ByteSource.h"

// A request held in memory, read like a connection.
class TextSource : public ByteSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    // The cast keeps bytes in the range 0 to 255, so a byte 0xFF is read as 255 and not as the -1
    // that marks the end.
    int read() override { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1; }
    int peek() override { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    // Nothing more can arrive, so the time to wait is ignored.
    bool waitForInput(int) override { return pos_ < text_.size(); }
    std::string rest() const { return text_.substr(pos_); }

private:
    std::string text_;
    size_t pos_ = 0;
};
