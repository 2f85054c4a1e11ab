/*
 * Gives a test a temporary folder that lasts as long as its ScratchDir object, and whole-file text
 * helpers that make missing parent folders when writing.
 */
#pragma once
// Scratch folders and log capture for the file and preference tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "tests/support/LogCapture.h"

namespace filestest {

class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/ap-files-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp/ap-files-fallback";
    }
    ~ScratchDir() {
        // With an error_code remove_all reports failure instead of throwing, and an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    // Binary mode keeps line ends as written; a file that can't be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using testsupport::LogCapture;

}  // namespace filestest
