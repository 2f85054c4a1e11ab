#pragma once
// A scratch folder under /tmp, removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/ap-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp/ap-test-fallback";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }
    // Writes bytes to a file below the folder (creating sub-folders); returns its path.
    std::string write(const std::string& rel, const std::string& bytes) const {
        const std::string p = file(rel);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
        return write(rel, std::string(bytes.begin(), bytes.end()));
    }

  private:
    std::string path_;
};

}  // namespace testsupport
