#include "engine/files/Files.h"
#include "engine/files/WebStorage.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/Log.h"

namespace engine {

namespace {

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

bool isAbsolute(const std::string& p) {
    return !p.empty() && p.front() == '/';
}

// Folders are kept absolute so a full path handed back into the lookup stays the same file.
std::string absoluteDir(const std::string& dir) {
    if (dir.empty() || isAbsolute(dir)) return withSlash(dir);
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    return withSlash(ec ? dir : abs.lexically_normal().string());
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string c = path.substr(i, j - i);
        if (!c.empty() && c != ".") out.push_back(std::move(c));
        i = j + 1;
    }
    return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int n;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

bool safeComponent(const std::string& c) {
    if (c.empty() || c.size() > NAME_MAX || c == "..") return false;
    for (char ch : c) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return validUtf8(c);
}

std::string absoluteOf(const std::string& p) {
    if (isAbsolute(p)) return p;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return "/" + p;
    return std::string(cwd) + "/" + p;
}

// realpath of the longest existing prefix, with the rest appended lexically.
std::string canonicalPrefix(const std::string& path) {
    std::vector<std::string> parts = components(Files::lexicallyNormal(absoluteOf(path)));
    for (size_t keep = parts.size() + 1; keep-- > 0;) {
        std::string prefix = "/";
        for (size_t i = 0; i < keep; ++i) prefix += (i ? "/" : "") + parts[i];
        char buf[PATH_MAX];
        if (realpath(prefix.c_str(), buf)) {
            std::string out = buf;
            for (size_t i = keep; i < parts.size(); ++i) {
                if (out.back() != '/') out += "/";
                out += parts[i];
            }
            return out;
        }
    }
    return Files::lexicallyNormal(absoluteOf(path));
}

bool isUnder(const std::string& p, const std::string& root) {
    if (p == root) return true;
    return startsWith(p, root == "/" ? root : root + "/");
}

std::string defaultWritablePath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return withSlash(xdg) + "animal-puzzle/";
    if (const char* home = std::getenv("HOME"); home && *home)
        return withSlash(home) + ".local/share/animal-puzzle/";
    return "/tmp/animal-puzzle-" + std::to_string(getuid()) + "/";
}

}  // namespace

Files& Files::instance() {
    static Files files;
    return files;
}

Files::Files() : writablePath_(defaultWritablePath()) {}

void Files::addSearchPath(const std::string& dir) {
    searchPaths_.push_back(absoluteDir(dir));
}

void Files::setSearchPaths(const std::vector<std::string>& dirs) {
    searchPaths_.clear();
    for (const auto& d : dirs) addSearchPath(d);
}

void Files::setDownloadPath(const std::string& dir) {
    downloadPath_ = absoluteDir(dir);
}

void Files::setWritablePath(const std::string& dir) {
    writablePath_ = absoluteDir(dir.empty() ? defaultWritablePath() : dir);
    writableReady_ = false;
}

std::string Files::writablePath() {
    if (!writableReady_) writableReady_ = createDirectories(writablePath_);
    return writablePath_;
}

std::string Files::fullPath(const std::string& name) const {
    if (name.empty()) return "";
    if (isAbsolute(name)) return name;
    struct stat st;
    auto tryDir = [&](const std::string& dir) -> std::string {
        std::string candidate = dir + name;
        return ::stat(candidate.c_str(), &st) == 0 ? candidate : std::string();
    };
    if (!downloadPath_.empty()) {
        if (auto p = tryDir(downloadPath_); !p.empty()) return p;
    }
    for (const auto& dir : searchPaths_) {
        if (auto p = tryDir(dir); !p.empty()) return p;
    }
    return "";
}

bool Files::exists(const std::string& name) const {
    const std::string p = fullPath(name);
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

std::optional<std::vector<uint8_t>> Files::readBytes(const std::string& name) const {
    const std::string path = fullPath(name);
    if (path.empty()) {
        log("cannot read %s: not found", name.c_str());
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log("cannot read %s: %s", name.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        log("cannot read %s: not a regular file", name.c_str());
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            log("cannot read %s: %s", name.c_str(), std::strerror(err));
            return std::nullopt;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

std::optional<std::string> Files::readString(const std::string& name) const {
    auto bytes = readBytes(name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

ValueMap Files::readValueMapFromPlist(const std::string& name) const {
    auto bytes = readBytes(name);
    if (!bytes) return {};
    return valueMapFromPlistData(*bytes, name);
}

bool Files::writeFileAtomic(const std::string& path, std::string_view text) {
    return writeFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool Files::writeFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
    if (path.empty() || path.back() == '/') {
        log("cannot write %s: not a file name", path.c_str());
        return false;
    }
    const std::string tmp = path + ".tmp";
    // A temporary left by a crash is replaced; O_EXCL|O_NOFOLLOW keeps a planted link from
    // redirecting the write.
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        log("cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    auto fail = [&](const char* what, int err) {
        log("cannot write %s: %s: %s", path.c_str(), what, std::strerror(err));
        ::unlink(tmp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail("write", err);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("fsync", err);
    }
    if (::close(fd) != 0) return fail("close", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno);

    // The rename is durable only once the folder entry is on disk.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS)
            log("cannot sync folder of %s: %s", path.c_str(), std::strerror(errno));
        ::close(dfd);
    }
    webStorageChanged();
    return true;
}

std::string Files::lexicallyNormal(const std::string& path) {
    if (path.empty()) return "";
    std::string out = isAbsolute(path) ? "/" : "";
    bool first = true;
    for (const auto& c : components(path)) {
        if (!first) out += "/";
        out += c;
        first = false;
    }
    if (out.empty()) return ".";
    return out;
}

bool Files::isInside(const std::string& root, const std::string& path) {
    if (root.empty() || path.empty() || path.size() > PATH_MAX - 1) return false;
    if (path.find('\0') != std::string::npos || root.find('\0') != std::string::npos) return false;

    for (const auto& c : components(path)) {
        if (c == "..") return false;
    }
    const std::string realRoot = canonicalPrefix(root);
    std::string rel;
    if (isAbsolute(path)) {
        const std::string p = lexicallyNormal(path);
        const std::string lexRoot = lexicallyNormal(absoluteOf(root));
        auto below = [&](const std::string& s, const std::string& r) {
            return s != r && startsWith(s, r == "/" ? "/" : r + "/");
        };
        if (below(p, lexRoot)) {
            rel = p.substr(lexRoot.size());
        } else if (below(p, realRoot)) {
            rel = p.substr(realRoot.size());
        } else {
            // Named through links from elsewhere: judge where it really leads.
            const std::string real = canonicalPrefix(p);
            if (!below(real, realRoot)) return false;
            rel = real.substr(realRoot.size());
        }
    } else {
        rel = path;
    }

    const std::vector<std::string> parts = components(rel);
    if (parts.empty()) return false;
    for (const auto& c : parts) {
        if (!safeComponent(c)) return false;
    }

    std::string cur = realRoot;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next = (cur == "/" ? "/" : cur + "/") + parts[i];
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            // The rest does not exist yet, so it holds no links; the names were checked.
            return errno == ENOENT;
        }
        if (S_ISLNK(st.st_mode)) {
            char buf[PATH_MAX];
            if (!realpath(next.c_str(), buf)) return false;  // dangling or looping
            next = buf;
            if (!isUnder(next, realRoot)) return false;
            if (::stat(next.c_str(), &st) != 0) return false;
        }
        if (i + 1 < parts.size() && !S_ISDIR(st.st_mode)) return false;
        cur = next;
    }
    return cur != realRoot;
}

bool Files::createDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (std::filesystem::is_directory(dir, ec)) return true;
    log("cannot create folder %s: %s", dir.c_str(), ec ? ec.message().c_str() : "not a folder");
    return false;
}

}  // namespace engine
