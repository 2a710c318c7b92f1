// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <map>
#include <string>
#include <vector>

// A JSON document as the client reads the server's /status.json: null,
// truth values, numbers, strings (\u escapes written as UTF-8), arrays and
// objects. parse throws ClientError for text that is not JSON.
class JsonValue {
public:
    enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };

    static JsonValue parse(const std::string& text);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == NUL; }
    double number() const { return number_; }
    bool truth() const { return truth_; }
    const std::string& text() const { return text_; }
    const std::vector<JsonValue>& items() const { return items_; }
    // The member name, or a null value when there is none.
    const JsonValue& operator[](const std::string& name) const;
    // The number as an integer text, "" for anything else.
    std::string integerText() const;

private:
    class Reader;

    Kind kind_ = NUL;
    bool truth_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::map<std::string, JsonValue> members_;
};
