#include "shell/AssetCheck.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/files/Files.h"

namespace shell {

namespace {

constexpr const char* kIndex = "_assets.index";
constexpr size_t kMaxIndexBytes = 1 << 20;
constexpr size_t kNamesShown = 5;

// Whatever is there counts: a FIFO or a folder in a file's place is a hostile file, refused with
// a log line by the reader that opens it, not a missing one.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file as the user should hear of it: the outermost folder on its way that is gone
// ("EasyMode/"), or the file itself when its folder is there.
std::string missingPart(const std::string& folder, const std::string& name) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        const std::string part = name.substr(0, slash + 1);
        if (!isFolder(folder + "/" + part)) return part;
    }
    return name;
}

// The index's lines, or false when it is not a readable regular file of a sane size (a FIFO in
// its place is refused without blocking the start).
bool readIndex(const std::string& path, std::vector<std::string>& names) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (engine::Files::readFile(path, kMaxIndexBytes, bytes, error) !=
        engine::Files::ReadStatus::Ok)
        return false;
    const std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return !names.empty();
}

}  // namespace

std::string checkAssetsFolder(const std::string& dir) {
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "no assets folder at " + folder +
               " (reinstall the game, or give one with --assets DIR)";
    std::vector<std::string> names;
    if (!readIndex(folder + "/" + kIndex, names))
        return folder + " does not hold the game's assets: " + kIndex +
               " is missing or unreadable (reinstall the game, or give the right folder with "
               "--assets DIR)";
    size_t missing = 0;
    std::vector<std::string> parts;  // in index order, each once
    for (const std::string& name : names) {
        if (exists(folder + "/" + name)) continue;
        ++missing;
        const std::string part = missingPart(folder, name);
        if (parts.empty() || parts.back() != part) parts.push_back(part);
    }
    if (missing == 0) return "";
    std::string list;
    for (size_t i = 0; i < parts.size() && i < kNamesShown; ++i) list += (i ? ", " : "") + parts[i];
    if (parts.size() > kNamesShown)
        list += " and " + std::to_string(parts.size() - kNamesShown) + " more";
    return folder + " is missing " + std::to_string(missing) + " of " +
           std::to_string(names.size()) + " asset files: " + list + " (reinstall the game)";
}

}  // namespace shell
