/*
 * Turns asset names into paths, reads whole files under a size cap, and writes files by filling a
 * temporary beside the target and renaming it into place. A relative name is tried against the
 * download sets first and then against the search paths; readString and readValueMapFromPlist go
 * through readBytes, which chains fullPath, readFile and openRegular. Non-empty folders are stored
 * with a trailing slash, so joining is plain concatenation and containment is a string prefix
 * test. The writable folder's state is cached on the single instance and starts afresh when
 * setWritablePath changes the folder. Both writers share fillAndClose and syncFolderOf, in that
 * order around the rename.
 */
#include "engine/files/Files.h"
#include "engine/files/WebStorage.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/Log.h"

namespace engine {

namespace {

// An empty folder stays empty, so that folder + name is still relative to the working folder; a
// bare "/" in its place would point the name at the root.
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
    // The error_code overload keeps this from throwing; if the working folder cannot be read, the
    // relative spelling is kept. With /app as working folder, "./data" becomes "/app/data/".
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    return withSlash(ec ? dir : abs.lexically_normal().string());
}

// A plain byte comparison with no notion of folders: "/a/b" is a prefix of "/a/bc". Callers that
// mean "inside this folder" must pass a prefix ending in "/". An empty prefix matches everything.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    // Runs once more when i equals the size, which yields an empty piece that is dropped below.
    // "a//./b/" is cut into "a", "", ".", "b", "" and gives {a, b}. A ".." is kept, so callers
    // have to judge it themselves.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string c = path.substr(i, j - i);
        if (!c.empty() && c != ".") out.push_back(std::move(c));
        i = j + 1;
    }
    return out;
}

// Length of the strict UTF-8 sequence at s[i] (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there are not one.
size_t utf8SequenceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    // Number of continuation bytes still to come; cp gathers the payload bits, starting with those
    // of the lead byte.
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
        return 0;
    }
    for (int k = 1; k <= n; ++k) {
        // Checked before s[i + k] is touched, so a sequence cut off by the end of the text counts
        // as invalid instead of being read past.
        if (i + k >= s.size()) return 0;
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs n continuation bytes, indexed by n. The bytes C0 AF decode to
    // 0x2F, which is below kMin[1] = 0x80, so that overlong "/" is refused.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return static_cast<size_t>(n) + 1;
}

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8SequenceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool safeComponent(const std::string& c) {
    if (c.empty() || c.size() > NAME_MAX || c == "..") return false;
    for (char ch : c) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
        // hence below 0x20, and refuse every non-ASCII name.
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return validUtf8(c);
}

std::string absoluteOf(const std::string& p) {
    if (isAbsolute(p)) return p;
    char cwd[PATH_MAX];
    // The result has to be absolute even when the working folder cannot be read, so the name is
    // then hung under the root.
    if (!getcwd(cwd, sizeof cwd)) return "/" + p;
    return std::string(cwd) + "/" + p;
}

// realpath of the longest existing prefix, with the rest appended lexically.
std::string canonicalPrefix(const std::string& path) {
    std::vector<std::string> parts = components(Files::lexicallyNormal(absoluteOf(path)));
    // keep counts down from parts.size() to 0, and at 0 the prefix is "/" alone. For /srv/a/new/x
    // with /srv/a a link to /data and no "new" there, keep = 4 and 3 fail, keep = 2 resolves to
    // /data, and the answer is /data/new/x.
    for (size_t keep = parts.size() + 1; keep-- > 0;) {
        std::string prefix = "/";
        for (size_t i = 0; i < keep; ++i) prefix += (i ? "/" : "") + parts[i];
        char buf[PATH_MAX];
        if (realpath(prefix.c_str(), buf)) {
            std::string out = buf;
            for (size_t i = keep; i < parts.size(); ++i) {
                // realpath may answer "/", which already ends in the separator.
                if (out.back() != '/') out += "/";
                out += parts[i];
            }
            return out;
        }
    }
    return Files::lexicallyNormal(absoluteOf(path));
}

// Unlike the strict test in isInside, the root itself counts here. The added "/" keeps "/data2"
// from passing as part of "/data"; a root of "/" has its slash already.
bool isUnder(const std::string& p, const std::string& root) {
    if (p == root) return true;
    return startsWith(p, root == "/" ? root : root + "/");
}

std::string defaultWritablePath() {
    // A variable that is set but empty is treated as unset and the next choice is tried.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return withSlash(xdg) + "animal-puzzle/";
    if (const char* home = std::getenv("HOME"); home && *home)
        return withSlash(home) + ".local/share/animal-puzzle/";
    // The user id in the name keeps accounts that share /tmp in folders of their own.
    return "/tmp/animal-puzzle-" + std::to_string(getuid()) + "/";
}

}  // namespace

// Built on the first call, so the environment behind the default writable path is read then.
Files& Files::instance() {
    static Files files;
    return files;
}

Files::Files() : writablePath_(defaultWritablePath()) {}

void Files::addSearchPath(const std::string& dir) {
    searchPaths_.push_back(absoluteDir(dir));
}

// Replaces the whole list. Order is priority, since firstExisting stops at the first match.
void Files::setSearchPaths(const std::vector<std::string>& dirs) {
    searchPaths_.clear();
    for (const auto& d : dirs) addSearchPath(d);
}

void Files::setDownloadPath(const std::string& dir) {
    downloadPath_ = absoluteDir(dir);
}

void Files::setWritablePath(const std::string& dir) {
    writablePath_ = absoluteDir(dir.empty() ? defaultWritablePath() : dir);
    // Both cached answers belong to the previous folder. Left as they were, writablePath would
    // skip creating the new folder and the read-only verdict would be the old one's.
    writableReady_ = false;
    writableReadOnly_ = -1;
}

std::string Files::writablePath() {
    // Creation comes before the read-only check because isWritable answers false for a folder that
    // does not exist. If creation fails, writableReady_ stays false and the next call tries again;
    // the path is returned either way.
    if (!writableReady_) {
        writableReady_ = createDirectories(writablePath_);
        writableFolderIsReadOnly();
    }
    return writablePath_;
}

void Files::setDownloadScope(const std::string& prefix) {
    downloadScope_ = prefix;
}

bool Files::isDownloaded(const std::string& path) const {
    return !downloadPath_.empty() && startsWith(path, downloadPath_);
}

namespace {

// Only regular files match: a FIFO or device would block or never end when read, and a
// download that is not a file must not hide the shipped one.
std::string firstExisting(const std::vector<std::string>& dirs, const std::string& name) {
    struct stat st;
    for (const auto& dir : dirs) {
        std::string candidate = dir + name;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return "";
}

}  // namespace

void Files::setDownloads(const std::string& storage, const std::string& folder,
                         std::set<std::string> names) {
    // The key goes through absoluteDir exactly as in downloads(), so both find the same entry
    // however the caller spelled the folder. A second call for the same storage replaces its set;
    // whether the files exist is not looked at here.
    downloads_[absoluteDir(storage)] = DownloadSet{absoluteDir(folder), std::move(names)};
}

std::set<std::string> Files::downloads(const std::string& storage) const {
    auto it = downloads_.find(absoluteDir(storage));
    return it == downloads_.end() ? std::set<std::string>() : it->second.names;
}

void Files::clearDownloads() {
    downloads_.clear();
}

std::string Files::downloadedCandidate(const std::string& name) const {
    // The scope is compared with the relative name, not with the path built from it below.
    if (downloadPath_.empty() || !startsWith(name, downloadScope_)) return "";
    const std::string at = downloadPath_ + name;
    // The first storage that contains the path decides, even if its set lacks the name; for nested
    // storages that is the outer one, which sorts first. With download path /w/, storage /w/Home/
    // and folder /w/v2/, "Home/a.png" gives rel "a.png" and, if listed, /w/v2/a.png.
    for (const auto& [storage, set] : downloads_) {
        if (!startsWith(at, storage)) continue;
        const std::string rel = at.substr(storage.size());
        return set.names.count(rel) ? set.folder + rel : std::string();
    }
    return "";
}

bool Files::setAsideDownload(const std::string& path, const std::string& why) {
    for (auto& [storage, set] : downloads_) {
        // Matched by folder, not by storage: the path came from fullPath, where
        // downloadedCandidate had already swapped one for the other. A folder that fits but does
        // not list the file moves on to the next set, as folders may overlap.
        if (!startsWith(path, set.folder)) continue;
        auto it = set.names.find(path.substr(set.folder.size()));
        if (it == set.names.end()) continue;
        // Erased before the rename, so the file is out of use even if it cannot be moved.
        set.names.erase(it);
        const std::string aside = path + ".bad";
        if (::rename(path.c_str(), aside.c_str()) == 0)
            log("downloaded %s %s; set aside as %s", path.c_str(), why.c_str(), aside.c_str());
        else
            log("downloaded %s %s; no longer used (cannot set it aside: %s)", path.c_str(),
                why.c_str(), std::strerror(errno));
        return true;
    }
    return false;
}

std::string Files::fullPath(const std::string& name) const {
    // A name with a NUL would name a shorter file once it reaches the system.
    if (name.empty() || name.find('\0') != std::string::npos) return "";
    // Returned without a look at the disk; a missing absolute file shows up only when it is
    // opened.
    if (isAbsolute(name)) return name;
    // A set may name a file that is gone or is not a regular one. The lookup then falls through to
    // the search paths instead of failing.
    if (const std::string d = downloadedCandidate(name); !d.empty()) {
        struct stat st;
        if (::stat(d.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return d;
    }
    return firstExisting(searchPaths_, name);
}

std::string Files::shippedPath(const std::string& name) const {
    if (name.empty() || name.find('\0') != std::string::npos) return "";
    // An absolute path into the download folder is answered with "", as there is no relative name
    // left to look up among the search paths.
    if (isAbsolute(name)) return isDownloaded(name) ? "" : name;
    return firstExisting(searchPaths_, name);
}

bool Files::exists(const std::string& name) const {
    if (name.empty()) return false;
    // Anything at all under the name, so a reader of it says why it cannot be used.
    struct stat st;
    // stat follows links, so a link whose target is gone counts as absent.
    if (isAbsolute(name)) return ::stat(name.c_str(), &st) == 0;
    if (const std::string d = downloadedCandidate(name); !d.empty() && ::stat(d.c_str(), &st) == 0)
        return true;
    for (const auto& dir : searchPaths_)
        if (::stat((dir + name).c_str(), &st) == 0) return true;
    return false;
}

int Files::openRegular(const std::string& path, int flags, std::string& error, mode_t mode) {
    // O_NONBLOCK makes opening a FIFO without a peer return at once instead of waiting.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        // A FIFO opened for writing without a reader, or a folder opened for writing.
        error = err == ENXIO || err == EISDIR ? "not a regular file" : std::strerror(err);
        // Building the message may have changed errno, and readFile tells a missing file by ENOENT
        // after this returns.
        errno = err;
        return -1;
    }
    // The check is made on the open descriptor and not on the path, so the file judged is the file
    // that will be read or written.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // readFile compares against this exact text, so the two spellings must change together.
        error = "not a regular file";
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

Files::ReadStatus Files::readFile(const std::string& path, size_t maxBytes,
                                  std::vector<uint8_t>& out, std::string& error) {
    // Cleared here and again on each failure after reading has begun, so a caller finds either the
    // whole content or nothing.
    out.clear();
    const int fd = openRegular(path, O_RDONLY, error);
    if (fd < 0) {
        // The text is tested before errno, because openRegular can refuse a folder that opened
        // without error, and errno then says nothing about it.
        if (error == "not a regular file") return ReadStatus::NotRegular;
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    }
    struct stat st;
    // Refuses by the stated size before any memory is reserved. A file of exactly maxBytes is
    // accepted.
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return ReadStatus::TooLarge;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        // One read may return less than asked for; only 0 means the end.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Taken before close, which may overwrite errno.
            error = std::strerror(errno);
            ::close(fd);
            out.clear();
            return ReadStatus::Failed;
        }
        // A file that grows while it is read is held to the same cap.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            return ReadStatus::TooLarge;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return ReadStatus::Ok;
}

std::optional<std::vector<uint8_t>> Files::readBytes(const std::string& name,
                                                     size_t maxBytes) const {
    std::string path = fullPath(name);
    if (path.empty()) {
        // Say why when something that is not a file sits where the name was looked up.
        log("cannot read %s: %s", name.c_str(), exists(name) ? "not a regular file" : "not found");
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    std::string error;
    // Absolute names pass the check above even when nothing is there, so their absence is reported
    // from here.
    if (readFile(path, maxBytes, out, error) != ReadStatus::Ok) {
        log("cannot read %s: %s", name.c_str(), error.c_str());
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Files::readString(const std::string& name, size_t maxBytes) const {
    auto bytes = readBytes(name, maxBytes);
    if (!bytes) return std::nullopt;
    // The bytes are taken as they are: no UTF-8 check, and embedded NUL bytes are kept.
    return std::string(bytes->begin(), bytes->end());
}

bool Files::isValidUtf8(std::string_view s) {
    return validUtf8(s);
}

std::string Files::toValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8SequenceAt(s, i);
        // Only one byte is skipped, so decoding picks up again at the next byte that starts a
        // valid sequence. The cut-off pair E2 82 therefore becomes two replacement characters, and
        // the result can be longer than the input.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    return out;
}

bool Files::isWritable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // access() alone grants root a write to a folder of mode 0555, so the mode bits are asked as
    // well.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

bool Files::writableFolderIsReadOnly() {
    // Three states: -1 unknown, 0 writable, 1 read-only. A missing folder counts as read-only and
    // the answer is kept until setWritablePath, so writablePath, which creates the folder, should
    // have run first.
    if (writableReadOnly_ < 0) {
        writableReadOnly_ = isWritable(writablePath_) ? 0 : 1;
        if (writableReadOnly_)
            log("data folder %s cannot be written: settings and downloads will not be kept",
                writablePath_.c_str());
    }
    return writableReadOnly_ == 1;
}

ValueMap Files::readValueMapFromPlist(const std::string& name) const {
    auto bytes = readBytes(name, kMaxTextBytes);
    // readBytes has logged the reason already; the name is handed on below as the source for
    // messages about the content.
    if (!bytes) return {};
    return valueMapFromPlistData(*bytes, name);
}

// Views the same memory as bytes, without a copy and without adding a terminator.
bool Files::writeFileAtomic(const std::string& path, std::string_view text) {
    return writeFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

namespace {

// Writes every byte to the open temporary `fd`, makes them durable and closes it. Null on
// success, else the step that failed, with its errno in `err`.
const char* fillAndClose(int fd, std::span<const uint8_t> bytes, int& err) {
    // write may take only part of the data, so done marks where the next call resumes.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            return "write";
        }
        done += static_cast<size_t>(n);
    }
    // Must come before the caller's rename. Otherwise a crash could leave the final name pointing
    // at content that had not reached the disk.
    if (::fsync(fd) != 0) {
        err = errno;
        ::close(fd);
        return "fsync";
    }
    // Some file systems report a delayed write error only at close, so its result counts too. The
    // descriptor is given up on every path, and callers must not close it again.
    if (::close(fd) != 0) {
        err = errno;
        return "close";
    }
    return nullptr;
}

std::string folderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is durable only once the folder entry is on disk.
void syncFolderOf(const std::string& path) {
    const int dfd = ::open(folderOfPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        // EINVAL and EROFS come from file systems that cannot sync a folder. Other errors are only
        // logged, since the rename has already taken place.
        if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS)
            log("cannot sync folder of %s: %s", path.c_str(), std::strerror(errno));
        ::close(dfd);
    }
    // Reached even when the folder could not be opened, because its content has changed all the
    // same.
    webStorageChanged();
}

// rename() that fails with EEXIST instead of replacing an existing `to`.
int renameNoReplace(const char* from, const char* to) {
#ifdef __EMSCRIPTEN__
    // The browser's in-memory files have no hard links; a page runs one thread, so nothing can
    // come between the look and the rename.
    struct stat st;
    // lstat sees the link itself, so a dangling link at `to` also counts as existing.
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
#endif
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two codes say that the file system or the kernel lacks the flag, and only they lead to
    // the hard link. The rest, EEXIST included, are final answers.
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // Folders whose file system cannot rename that way: a hard link is just as exclusive.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    // By now `to` names the complete file, so removing the old name has no say in the result.
    return 0;
}

}  // namespace

namespace {

// A fresh temporary beside `path`: "<name>.XXXXXX.tmp", the name cut so the whole stays within
// a file name's 255 bytes.
constexpr size_t kTemporaryExtra = 11;  // ".XXXXXX.tmp"

std::string temporaryStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // At most 244 bytes of the name are kept: a 250-byte name is cut to 244, and the 11 added
    // bytes make 255. Shorter names are kept whole.
    return path.substr(0, start) + path.substr(start, 255 - kTemporaryExtra);
}

}  // namespace

bool Files::isTemporaryOf(const std::string& path, const std::string& name) {
    // Takes the stem from the same helper as writeFileAtomic, so names that were cut to fit are
    // recognized too.
    const std::string stem = temporaryStem(path);
    const size_t slash = stem.rfind('/');
    const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
    // The length test comes first and keeps the later positions in range. For "a.txt", the name
    // "a.txt.Qx81Zk.tmp" has 5 + 11 = 16 bytes and matches; the six characters in the middle are
    // not examined.
    return name.size() == base.size() + kTemporaryExtra &&
           name.compare(0, base.size(), base) == 0 && name[base.size()] == '.' &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

bool Files::writeFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
        log("cannot write %s: not a file name", path.c_str());
        return false;
    }
    // A name of its own, so writers of the same path (another copy of the program on the same
    // folder) never take or remove each other's temporaries; O_EXCL inside mkostemps keeps a
    // planted link from redirecting the write.
    std::string tmp = temporaryStem(path) + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp", which follows the six X's. They are overwritten in place, so
    // tmp then holds the real name. The file starts out private to its owner, and the fchmod below
    // opens it for reading by others whatever the umask.
    const int fd = ::mkostemps(tmp.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        log("cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0644);
    // Takes err by value, so neither the log nor the unlink can disturb the reported reason.
    auto fail = [&](const char* what, int err) {
        log("cannot write %s: %s: %s", path.c_str(), what, std::strerror(err));
        ::unlink(tmp.c_str());
        return false;
    };
    int err = 0;
    if (const char* what = fillAndClose(fd, bytes, err)) return fail(what, err);
    // Replaces the entry itself: if `path` is a symbolic link, the link gives way and its target
    // is left alone. After this step the write counts as done, even if syncing the folder fails.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno);
    syncFolderOf(path);
    return true;
}

bool Files::saveFile(const std::string& path, std::span<const uint8_t> bytes, bool replace,
                     std::string& error) {
    auto fail = [&](std::string why) {
        error = std::move(why);
        log("cannot write %s: %s", path.c_str(), error.c_str());
        return false;
    };
    if (path.find('\0') != std::string::npos) return fail("the name contains a NUL byte");
    if (path.empty() || path.back() == '/') return fail("not a file name");
    struct stat st;
    // lstat keeps a link from being judged by its target, so a link is refused as not a regular
    // file.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail("it exists and is not a regular file");
        // An early answer before any bytes are written. A file that appears later is still caught
        // by renameNoReplace.
        if (!replace) return fail(kExists);
    } else if (errno != ENOENT) {
        return fail(std::strerror(errno));
    }
    // A fresh, hidden temporary beside the target: nothing of the user's is touched until the
    // bytes are complete, and a failed write removes it.
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/p/shot.png" gives "/p/.shot.png.XXXXXX". The same folder means the same file system, which
    // rename requires.
    std::string tmp =
        (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    ::fchmod(fd, 0644);
    int err = 0;
    if (const char* what = fillAndClose(fd, bytes, err)) {
        ::unlink(tmp.c_str());
        return fail(std::string(what) + ": " + std::strerror(err));
    }
    const int rc =
        replace ? ::rename(tmp.c_str(), path.c_str()) : renameNoReplace(tmp.c_str(), path.c_str());
    if (rc != 0) {
        // Saved before unlink can change it. EEXIST then gives the same kExists text as the early
        // check, so callers see one reason for both cases.
        err = errno;
        ::unlink(tmp.c_str());
        return fail(err == EEXIST ? kExists : std::string("rename: ") + std::strerror(err));
    }
    syncFolderOf(path);
    return true;
}

std::string Files::lexicallyNormal(const std::string& path) {
    if (path.empty()) return "";
    std::string out = isAbsolute(path) ? "/" : "";
    // Keeps a separator from being put before the first component, which would turn "/a" into
    // "//a".
    bool first = true;
    for (const auto& c : components(path)) {
        if (!first) out += "/";
        out += c;
        first = false;
    }
    // Only a relative path made up of "." and slashes ends up here, such as "./."; "/." has given
    // "/" already.
    if (out.empty()) return ".";
    return out;
}

bool Files::isInside(const std::string& root, const std::string& path) {
    // PATH_MAX includes the terminating NUL, hence one byte less for the path.
    if (root.empty() || path.empty() || path.size() > PATH_MAX - 1) return false;
    if (path.find('\0') != std::string::npos || root.find('\0') != std::string::npos) return false;

    // Refused outright and not folded, because after a symbolic link ".." leads to the parent of
    // the link's target, which text alone cannot tell.
    for (const auto& c : components(path)) {
        if (c == "..") return false;
    }
    // The root need not exist yet; the part that does is resolved and the rest is appended.
    const std::string realRoot = canonicalPrefix(root);
    std::string rel;
    if (isAbsolute(path)) {
        const std::string p = lexicallyNormal(path);
        const std::string lexRoot = lexicallyNormal(absoluteOf(root));
        auto below = [&](const std::string& s, const std::string& r) {
            return s != r && startsWith(s, r == "/" ? "/" : r + "/");
        };
        // The root as spelled is tried first, then as resolved. With /w a link to /data/w, both
        // "/w/a" and "/data/w/a" give rel "/a".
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
    // Nothing is left for a path such as ".", which names the root itself and so is not below it.
    if (parts.empty()) return false;
    for (const auto& c : parts) {
        if (!safeComponent(c)) return false;
    }

    // cur holds a path without links, so each lstat below can meet a link only in its last
    // component. If root/a links to root/x, then "a/b" goes on to examine root/x/b.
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
            // st still describes the link; the folder test below needs what it points to.
            if (::stat(next.c_str(), &st) != 0) return false;
        }
        // Every component but the last has to be a folder; the last may be of any kind.
        if (i + 1 < parts.size() && !S_ISDIR(st.st_mode)) return false;
        cur = next;
    }
    // A link inside the root may lead back to the root, which isUnder accepts along the way, but a
    // path that ends there is not strictly below it.
    return cur != realRoot;
}

void Files::syncFolder(const std::string& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is passed over without a log line.
    if (dfd < 0) return;
    if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS)
        log("cannot sync folder %s: %s", dir.c_str(), std::strerror(errno));
    ::close(dfd);
    webStorageChanged();
}

bool Files::createDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    // The return value says only whether something was created and is false for a folder that was
    // there before, so the check below decides instead.
    std::filesystem::create_directories(dir, ec);
    if (std::filesystem::is_directory(dir, ec)) return true;
    log("cannot create folder %s: %s", dir.c_str(), ec ? ec.message().c_str() : "not a folder");
    return false;
}

}  // namespace engine
