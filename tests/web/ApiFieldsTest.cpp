// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>

#include "web/api/ApiFields.h"

namespace {

using Fields = ApiFields::Fields;

}  // namespace

TEST(ApiFields, JsonObjectsOfStringsNumbersAndTruthValues) {
    Fields f;
    ASSERT_TRUE(
        ApiFields::parse(" { \"user\" : \"al\\\"ice\\\\\", \"copies\": 2, \"verify\":true,\"name\":\"M\\u00fcller "
                         "\\ud83d\\ude00\\n\" } ",
                         "application/json; charset=utf-8", f));
    EXPECT_EQ(f["user"], "al\"ice\\");
    EXPECT_EQ(f["copies"], "2");
    EXPECT_EQ(f["verify"], "true");
    EXPECT_EQ(f["name"], "M\xc3\xbcller \xf0\x9f\x98\x80\n");
    Fields empty;
    EXPECT_TRUE(ApiFields::parse("{}", "application/json", empty));
    EXPECT_TRUE(ApiFields::parse("", "application/json", empty));
    EXPECT_TRUE(empty.empty());
}

TEST(ApiFields, MalformedJsonIsRefused) {
    for (const char* text : {"{", "[]", "{\"a\"}", "{\"a\":}", "{\"a\":\"b\",}", "{\"a\":\"b\"} x", "{\"a\":\"\\x\"}",
                             "{\"a\":\"\\ud800\"}", "{\"a\":\"\\udc00\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"b}",
                             "{\"a\":\"tab\there\"}", "{a:1}"}) {
        SCOPED_TRACE(text);
        Fields f;
        EXPECT_FALSE(ApiFields::parse(text, "application/json", f));
    }
}

TEST(ApiFields, FormBodiesArePercentDecodedAndKeepTheirBytes) {
    Fields f;
    // An empty content type is read as a form. The empty piece in "&&" makes no field, "flag" gets
    // an empty value and the cut-off "%4" stays as it is, which leaves four fields.
    ASSERT_TRUE(ApiFields::parse("user=al+ice&password=a%26b%3d%C3%BC&flag&&x=%4", "", f));
    EXPECT_EQ(f["user"], "al ice");
    EXPECT_EQ(f["password"], "a&b=\xc3\xbc");
    EXPECT_EQ(f["flag"], "");
    EXPECT_EQ(f["x"], "%4");
    EXPECT_EQ(f.size(), 4u);
}

TEST(ApiFields, MoreFieldsThanTheLimitAreRefused) {
    std::string form, json = "{";
    // The "<=" is deliberate: it makes kMaxFields + 1 fields, one more than is taken.
    for (size_t i = 0; i <= ApiFields::kMaxFields; ++i) {
        form += "f" + std::to_string(i) + "=1&";
        json += std::string(i ? "," : "") + "\"f" + std::to_string(i) + "\":1";
    }
    Fields a, b;
    EXPECT_FALSE(ApiFields::parseForm(form, a));
    EXPECT_FALSE(ApiFields::parseJson(json + "}", b));
}
