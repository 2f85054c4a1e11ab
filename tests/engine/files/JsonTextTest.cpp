#include "engine/files/JsonText.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

// The reader the game and the program use where RapidJSON must not show: the same answers as
// the document reader, as Values.
TEST(ParseJson, ReadsValuesAndSaysWhatItCouldNot) {
    struct Case {
        const char* what;
        std::string text;
        bool validateUtf8;
        const char* error;  // start of the error, or null when it parses
        const char* json;   // the Value written back, when it parses
    };
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const Case cases[] = {
        {"object", R"({"op":"tap","x":12,"y":3.5,"on":true,"list":[1,null]})", false, nullptr,
         R"({"list":[1,null],"on":true,"op":"tap","x":12,"y":3.5})"},
        {"repeated key: the first wins", R"({"k":"first","k":"second"})", false, nullptr,
         R"({"k":"first"})"},
        {"null is a value", "null", false, nullptr, "null"},
        {"malformed", R"({"CAT": "broken)", false, "Missing a closing quotation mark", nullptr},
        {"empty", "", false, "The document is empty", nullptr},
        {"too deep", deep, false, "nested deeper than 512 at offset", nullptr},
        {"after a NUL", std::string("{}\0{}", 5), false, "unexpected data at offset 2", nullptr},
        {"invalid UTF-8, unchecked", "[\"\xff\"]", false, nullptr, nullptr},
        {"invalid UTF-8, checked", "[\"\xff\"]", true, "Invalid encoding", nullptr},
    };
    for (const Case& c : cases) {
        std::string error = "left over";
        const Value v = parseJson(c.text, error, c.validateUtf8);
        if (c.error) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
            EXPECT_TRUE(v.isNull()) << c.what;
        } else {
            EXPECT_EQ(error, "") << c.what;
            if (c.json) {
                EXPECT_EQ(toJson(v), c.json) << c.what;
            }
        }
    }
}
