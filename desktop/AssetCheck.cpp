#include "desktop/AssetCheck.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace desktop {

namespace {

constexpr const char* kIndex = "_assets.index";
constexpr long kMaxIndexBytes = 1 << 20;
constexpr size_t kNamesShown = 5;

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

// The index's lines, or false when it is not a readable regular file of a sane size. It is
// checked to be a regular file first, so a FIFO in its place cannot block the start.
bool readIndex(const std::string& path, std::vector<std::string>& names) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIndexBytes)
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text(size_t(st.st_size), '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(n);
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
        if (isRegularFile(folder + "/" + name)) continue;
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

}  // namespace desktop
