/*
 * Parses JSON text by streaming the reader's events through a depth counter into the document, so
 * the tree is built while its nesting is being checked. JsonDocument::parse picks the flags,
 * parseWith runs a Generator through Document::Populate, and the Generator keeps the parse result,
 * the depth verdict and the bytes consumed for parseWith to turn into one error text. The document
 * is null after a failure.
 */
#include "engine/files/JsonDocument.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace engine {

namespace {

// Passes every parse event on to the document and refuses one container too many.
struct DepthLimit {
    rapidjson::Document& doc;
    size_t depth = 0;
    bool tooDeep = false;

    // Counts the container being opened: the 512th nested one passes, the 513th sets tooDeep and
    // returns false, which makes the reader stop. Scalars do not count.
    bool open() {
        if (++depth <= kMaxJsonDepth) return true;
        tooDeep = true;
        return false;
    }

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
        return doc.RawNumber(s, n, copy);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return open() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return open() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth;
        return doc.EndArray(n);
    }
};

template <unsigned Flags>
struct Generator {
    std::string_view text;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    size_t consumed = 0;

    bool operator()(rapidjson::Document& doc) {
        rapidjson::MemoryStream stream(text.data(), text.size());
        rapidjson::Reader reader;
        DepthLimit limit{doc};
        result = reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, limit);
        tooDeep = limit.tooDeep;
        consumed = stream.Tell();
        // Populate takes the root off the document's stack only when this returns true, so a
        // partly built tree is never handed over.
        return !result.IsError() && consumed >= text.size();
    }
};

template <unsigned Flags>
bool parseWith(rapidjson::Document& doc, std::string_view text, std::string& error) {
    Generator<Flags> g{text, {}};
    doc.SetNull();
    doc.Populate(g);
    // Tested first because a refused container also shows up in `result`, as a plain termination
    // error that would hide the real reason.
    if (g.tooDeep) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " at offset " +
                std::to_string(g.result.Offset());
    } else if (g.result.IsError()) {
        error = std::string(rapidjson::GetParseError_En(g.result.Code())) + " at offset " +
                std::to_string(g.result.Offset());
    } else if (g.consumed < text.size()) {
        // The memory stream reads a NUL byte as the end of the text.
        error = "unexpected data at offset " + std::to_string(g.consumed);
    } else {
        return true;
    }
    doc.SetNull();
    return false;
}

}  // namespace

bool JsonDocument::parse(rapidjson::Document& doc, std::string_view text, std::string& error,
                         bool validateUtf8) {
    return validateUtf8 ? parseWith<rapidjson::kParseValidateEncodingFlag>(doc, text, error)
                        : parseWith<rapidjson::kParseDefaultFlags>(doc, text, error);
}

}  // namespace engine
