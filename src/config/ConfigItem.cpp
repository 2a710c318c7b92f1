// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ConfigItem.h"

#include "config/ValueParser.h"
#include "core/Boolean.h"
#include "core/Integer.h"

// The name and the empty note are primed here for the same reason as String values: readers may
// ask for their C text without a lock.
ConfigItem::ConfigItem(const char* name, Type type) : name_(name), type_(type) {
    name_.cText();
    note_.cText();
}

std::unique_ptr<ConfigItem> ConfigItem::newBoolean(const char* name, bool value) {
    std::unique_ptr<ConfigItem> item(new ConfigItem(name, BOOLEAN));
    // Each slot gets an object of its own; a shared one would let an edit in EDITOR change ACTIVE
    // as well.
    for (auto& v : item->values_) v = std::make_unique<Boolean>(value);
    return item;
}

std::unique_ptr<ConfigItem> ConfigItem::newInteger(const char* name, int value, int32_t minimum, int32_t maximum) {
    std::unique_ptr<ConfigItem> item(new ConfigItem(name, INTEGER));
    item->minimum_ = minimum;
    item->maximum_ = maximum;
    for (auto& v : item->values_) v = std::make_unique<Integer>(value);
    return item;
}

std::unique_ptr<ConfigItem> ConfigItem::newString(const char* name, const char* value) {
    std::unique_ptr<ConfigItem> item(new ConfigItem(name, STRING));
    // The loop relies on the Slot enumerators running without gaps from 0 to 3, which are also the
    // indexes of values_. A new slot needs a larger array.
    for (int s = DEFAULT; s <= ACTIVE; ++s) {
        item->values_[s] = std::make_unique<String>(value);
        item->prime(static_cast<Slot>(s));
    }
    return item;
}

const char* ConfigItem::typeName() const {
    switch (type_) {
    case BOOLEAN: return "Boolean";
    case INTEGER: return "Integer";
    default: return "String";
    }
}

// The cast is not checked at run time. The caller must know that the item is a Boolean, and the
// same rule holds for intValue and stringValue with their types.
bool ConfigItem::booleanValue(Slot slot) const {
    return static_cast<const Boolean&>(*values_[slot]).booleanValue();
}

int ConfigItem::intValue(Slot slot) const {
    return static_cast<const Integer&>(*values_[slot]).intValue();
}

const String& ConfigItem::stringValue(Slot slot) const {
    return static_cast<const String&>(*values_[slot]);
}

void ConfigItem::parseInto(Slot slot, const char* text) {
    switch (type_) {
    case BOOLEAN: static_cast<Boolean&>(*values_[slot]).set(ValueParser::parseBoolean(text)); break;
    case INTEGER: setInteger(slot, ValueParser::parseInteger(text, minimum_, maximum_)); break;
    case STRING:
        static_cast<String&>(*values_[slot]) = text;
        prime(slot);
        break;
    }
}

void ConfigItem::setInteger(Slot slot, int32_t value) {
    static_cast<Integer&>(*values_[slot]).set(value);
}

void ConfigItem::copy(Slot from, Slot to) {
    if (from == to) return;
    switch (type_) {
    case BOOLEAN: static_cast<Boolean&>(*values_[to]).set(booleanValue(from)); break;
    case INTEGER: static_cast<Integer&>(*values_[to]).set(intValue(from)); break;
    case STRING:
        static_cast<String&>(*values_[to]) = stringValue(from);
        prime(to);
        break;
    }
}

bool ConfigItem::same(Slot a, Slot b) const {
    switch (type_) {
    case BOOLEAN: return booleanValue(a) == booleanValue(b);
    case INTEGER: return intValue(a) == intValue(b);
    default: return stringValue(a).equals(stringValue(b));
    }
}

std::string ConfigItem::text(Slot slot) const {
    switch (type_) {
    case BOOLEAN: return booleanValue(slot) ? "true" : "false";
    case INTEGER: return std::to_string(intValue(slot));
    default: return stringValue(slot).str();
    }
}

// Differs from text only for Booleans: true gives "on" here and "true" there.
std::string ConfigItem::lineText(Slot slot) const {
    if (type_ == BOOLEAN) return ValueParser::onOff(booleanValue(slot));
    return text(slot);
}

void ConfigItem::setNote(const char* note) {
    note_ = note;
    note_.cText();
    refused_.clear();
    wasRefused_ = false;
}

void ConfigItem::refuse(const char* note, const std::string& text) {
    setNote(note);
    refused_ = text;
    wasRefused_ = true;
}

void ConfigItem::prime(Slot slot) {
    static_cast<const String&>(*values_[slot]).cText();
}
