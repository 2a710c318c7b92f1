// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/Object.h"
#include "core/String.h"

// One named, typed configuration item with its four values: the built-in
// default, the value being edited in the web editor, the value read from the
// configuration file and the value in force. All four are objects of one
// class (Boolean, Integer or String), fixed at creation; a value is changed
// in place, so a reference to a value object stays valid for the life of
// the item. An Integer item takes only numbers from its minimum to its
// maximum, fixed at creation. The item owns its values; the Config table
// owns the items and does the locking.
class ConfigItem {
public:
    enum Type { BOOLEAN, INTEGER, STRING };
    enum Slot { DEFAULT, EDITOR, CONFIGURED, ACTIVE };

    static std::unique_ptr<ConfigItem> newBoolean(const char* name, bool value);
    static std::unique_ptr<ConfigItem> newInteger(const char* name, int value,
                                                  int32_t minimum = std::numeric_limits<int32_t>::min(),
                                                  int32_t maximum = std::numeric_limits<int32_t>::max());
    static std::unique_ptr<ConfigItem> newString(const char* name, const char* value);

    ConfigItem(const ConfigItem&) = delete;
    ConfigItem& operator=(const ConfigItem&) = delete;

    const String& name() const { return name_; }
    Type type() const { return type_; }
    // "Boolean", "Integer" or "String".
    const char* typeName() const;

    const Object& value(Slot slot) const { return *values_[slot]; }
    bool booleanValue(Slot slot) const;
    int intValue(Slot slot) const;
    const String& stringValue(Slot slot) const;
    // The numbers an Integer item takes.
    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    // Sets an Integer slot to a value the program found (a detected
    // default), which no range check refuses.
    void setInteger(Slot slot, int32_t value);

    // Parses text by the item's type into the slot; throws the parse errors
    // (a number outside the item's range among them) and leaves the slot
    // as it was.
    void parseInto(Slot slot, const char* text);
    // Copies the truth value, number or text; the target keeps its object.
    void copy(Slot from, Slot to);
    // Compares two slots by type: truth value, number or exact text.
    bool same(Slot a, Slot b) const;
    // "true"/"false", the decimal number, or the text.
    std::string text(Slot slot) const;
    // As written in a configuration line: Booleans as "on"/"off".
    std::string lineText(Slot slot) const;

    const String& note() const { return note_; }
    // Sets the note; the refused text is cleared with it.
    void setNote(const char* note);
    // The note for a text of the editor that the item did not take, and
    // that text, which its field shows until the note is cleared.
    void refuse(const char* note, const std::string& text);
    bool wasRefused() const { return wasRefused_; }
    const std::string& refused() const { return refused_; }
    int lineNo() const { return lineNo_; }
    void setLineNo(int lineNo) { lineNo_ = lineNo; }

private:
    ConfigItem(const char* name, Type type);
    // Builds the C text of a String value at once: String builds it lazily,
    // which would race when two unlocked readers ask first.
    void prime(Slot slot);

    String name_;
    Type type_;
    std::unique_ptr<Object> values_[4];
    String note_;
    std::string refused_;
    bool wasRefused_ = false;
    int lineNo_ = -1;
    int32_t minimum_ = std::numeric_limits<int32_t>::min();
    int32_t maximum_ = std::numeric_limits<int32_t>::max();
};
