/*
 * Turns the command line into ProgramOptions and works out the defaults that depend on the
 * machine. parseFlags() walks the arguments once from left to right, stops at the first bad one
 * with a message, and lets a later flag overwrite an earlier one. The small parsers above it only
 * say yes or no; the wording of the error is left to the branch that called them. Language, data
 * and assets folders stay empty when their flag is absent, and the default functions below are
 * separate calls for that case. languageOfLocale() serves both --lang and the environment.
 */
#include "shell/Flags.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace shell {

namespace {

bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // `end` must reach the terminator, which refuses "12px" as well as text with no digits. Both
    // limits are inclusive, and `out` is written only on success.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseSize(const std::string& s, int& w, int& h) {
    // Splits at the first x: "800x600" gives "800" and "600", while "800x600x2" leaves "600x2",
    // which parseInt() refuses.
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    long long a = 0, b = 0;
    if (!parseInt(s.substr(0, x), 16, 8192, a) || !parseInt(s.substr(x + 1), 16, 8192, b))
        return false;
    // Written only once both sides have parsed, so a bad size leaves the caller's values alone.
    w = int(a);
    h = int(b);
    return true;
}

// An http(s) address with a host and nothing after its path (no query, no fragment).
bool isServerBase(const std::string& s) {
    size_t start;
    if (s.rfind("http://", 0) == 0)
        start = 7;
    else if (s.rfind("https://", 0) == 0)
        start = 8;
    else
        return false;
    if (s.size() <= start || s[start] == '/' || s.size() > 512) return false;
    // Read as unsigned char so that bytes from 0x80 up compare as large numbers; as a signed char
    // they would be negative and be caught by the wrong test.
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7f || c == '?' || c == '#' || c == '\\') return false;
    return true;
}

// The names --start accepts. The usage text and the error message in parseFlags() repeat them by
// hand, so a new scene has to be added in three places.
const char* const kScenes[] = {"normal", "easy", "hard", "hardest", "list", "selection", "home"};

}  // namespace

// The defaults quoted here are plain text; 1334x750, for one, has to be kept in step with
// ProgramOptions.
std::string usageText() {
    return "Usage: animal-puzzle [FLAG]...\n"
           "Options:\n"
           "  --help                this list, then exit\n"
           "  --version             the program's version, then exit\n"
           "  --size WxH            window or virtual screen in pixels (default 1334x750)\n"
           "  --aspect A            16:9, 19.5:9 or 4:3 at width 1334\n"
           "  --headless            no window; virtual time\n"
           "  --automation          JSON lines on stdin/stdout (headless unless --window)\n"
           "  --window              open a window (also with --automation/--screenshot)\n"
           "  --start SCENE         normal, easy, hard, hardest, list, selection or home\n"
           "  --lang CODE           system language reported to the game\n"
           "  --data DIR            writable folder: preferences, downloads, screenshots\n"
           "                        (default $XDG_DATA_HOME/animal-puzzle)\n"
           "  --assets DIR          assets folder (default found from the program's location)\n"
           "  --offline             report no connectivity\n"
           "  --ads MODE            fill, nofill or fail\n"
           "  --seed N              fixed random-device sequence and clock start\n"
           "  --dpi N               screen density reported to the game\n"
           "  --screenshot FILE     write one frame after --after SECONDS, then exit\n"
           "  --after SECONDS       time before the screenshot (default 0)\n"
           "  --replace             let --screenshot replace an existing FILE\n"
           "  --open-links          hand opened addresses to the system (default: log only)\n"
           "  --server URL          one base address for the publisher files and the update\n";
}

// On false, `o` may already hold values from the flags before the bad one.
bool parseFlags(int argc, char** argv, ProgramOptions& o, std::string& error) {
    // Skips the program name, so argc must be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::string value;
        bool hasInline = false;
        if (flag.rfind("--", 0) == 0) {
            // Only the first "=" splits: "--data=a=b" gives the flag "--data" and the value "a=b".
            const size_t eq = flag.find('=');
            if (eq != std::string::npos) {
                value = flag.substr(eq + 1);
                flag = flag.substr(0, eq);
                hasInline = true;
            }
        }
        // Takes the inline value if there is one, else the next argument, and moves `i` past it so
        // that the loop does not read it as a flag. "--data=" counts as a value, an empty one, so
        // a branch that cannot use that has to refuse it itself.
        auto needValue = [&](std::string& v) {
            if (hasInline) {
                v = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = flag + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Refuses "--headless=1" instead of quietly dropping the "=1".
        auto noValue = [&]() {
            if (hasInline) error = flag + " takes no value";
            return !hasInline;
        };
        std::string v;
        if (flag == "--help" || flag == "-h") {
            o.help = true;
        } else if (flag == "--version") {
            if (!noValue()) return false;
            o.version = true;
        } else if (flag == "--size") {
            if (!needValue(v)) return false;
            if (!parseSize(v, o.width, o.height)) {
                error = "--size wants WxH with sides 16..8192, got \"" + v + "\"";
                return false;
            }
        } else if (flag == "--aspect") {
            if (!needValue(v)) return false;
            // The heights follow from this width: 1334 * 9 / 16 is 750.4, 1334 * 9 / 19.5 is 615.7
            // and 1334 * 3 / 4 is 1000.5, stored as 750, 616 and 1000. --size writes the same two
            // fields, so the later flag wins.
            o.width = 1334;
            if (v == "16:9")
                o.height = 750;
            else if (v == "19.5:9")
                o.height = 616;
            else if (v == "4:3")
                o.height = 1000;
            else {
                error = "--aspect wants 16:9, 19.5:9 or 4:3, got \"" + v + "\"";
                return false;
            }
        } else if (flag == "--headless") {
            if (!noValue()) return false;
            o.headless = true;
        } else if (flag == "--automation") {
            if (!noValue()) return false;
            o.automation = true;
        } else if (flag == "--window") {
            if (!noValue()) return false;
            o.window = true;
        } else if (flag == "--offline") {
            if (!noValue()) return false;
            o.offline = true;
        } else if (flag == "--open-links") {
            if (!noValue()) return false;
            o.openLinks = true;
        } else if (flag == "--replace") {
            if (!noValue()) return false;
            o.replace = true;
        } else if (flag == "--start") {
            if (!needValue(v)) return false;
            bool known = false;
            for (const char* s : kScenes) known = known || v == s;
            if (!known) {
                error =
                    "--start wants normal, easy, hard, hardest, list, selection or home, "
                    "got \"" +
                    v + "\"";
                return false;
            }
            o.start = v;
        } else if (flag == "--lang") {
            if (!needValue(v)) return false;
            bool ok = !v.empty() && v.size() <= 32;
            // The cast matters: isalnum() is undefined for a negative char, which a non-ASCII byte
            // can be.
            for (char c : v)
                ok = ok && (std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.' ||
                            c == '@');
            // A locale such as "zh_TW" or "pt-BR" reaches the game as its language, "zh";
            // anything else goes as it is (the game answers an unknown code with English).
            std::string code = ok ? languageOfLocale(v) : "";
            // "klingon" has no two- or three-letter code, so it passes unchanged. "english.UTF-8"
            // has none either, but its "." marks it as a locale name, so it is refused.
            if (code.empty() && ok && v.find_first_of(".@") == std::string::npos) code = v;
            if (code.empty()) {
                error = "--lang wants a language code such as en or zh_TW, got \"" + v + "\"";
                return false;
            }
            o.lang = code;
        } else if (flag == "--server") {
            if (!needValue(v)) return false;
            if (!isServerBase(v)) {
                error = "--server wants an http:// or https:// address, got \"" + v + "\"";
                return false;
            }
            while (v.back() == '/') v.pop_back();
            o.server = v;
        } else if (flag == "--data") {
            if (!needValue(o.dataDir)) return false;
            // An empty folder would read as "flag not given" later on, since an empty field stands
            // for the default. --assets is checked for the same reason.
            if (o.dataDir.empty()) {
                error = "--data needs a folder";
                return false;
            }
        } else if (flag == "--assets") {
            if (!needValue(o.assetsDir)) return false;
            if (o.assetsDir.empty()) {
                error = "--assets needs a folder";
                return false;
            }
        } else if (flag == "--ads") {
            if (!needValue(v)) return false;
            if (v != "fill" && v != "nofill" && v != "fail") {
                error = "--ads wants fill, nofill or fail, got \"" + v + "\"";
                return false;
            }
            o.ads = v;
        } else if (flag == "--seed") {
            if (!needValue(v)) return false;
            long long n = 0;
            // The upper limit is the largest uint32_t, so the cast below loses nothing. A seed of
            // 0 still differs from no seed, because the field is optional.
            if (!parseInt(v, 0, 4294967295LL, n)) {
                error = "--seed wants a number 0..4294967295, got \"" + v + "\"";
                return false;
            }
            o.seed = uint32_t(n);
        } else if (flag == "--dpi") {
            if (!needValue(v)) return false;
            long long n = 0;
            if (!parseInt(v, 1, 10000, n)) {
                error = "--dpi wants a number 1..10000, got \"" + v + "\"";
                return false;
            }
            o.dpi = int(n);
        } else if (flag == "--screenshot") {
            if (!needValue(o.screenshot)) return false;
            if (o.screenshot.empty()) {
                error = "--screenshot needs a file";
                return false;
            }
        } else if (flag == "--after") {
            if (!needValue(v)) return false;
            char* end = nullptr;
            const double s = std::strtod(v.c_str(), &end);
            // The empty test is needed because strtod leaves `end` at the terminator for "".
            // strtod also accepts "inf" and "nan"; nan would pass both range tests, as comparisons
            // with it are false.
            if (v.empty() || *end != '\0' || !std::isfinite(s) || s < 0 || s > 86400) {
                error = "--after wants seconds 0..86400, got \"" + v + "\"";
                return false;
            }
            o.after = s;
        } else {
            // Quotes the argument as typed, with any "=value" that was cut from `flag`.
            error = "unknown flag \"" + args[i] + "\" (see --help)";
            return false;
        }
    }
    return true;
}

std::string defaultDataDir() {
    std::string base;
    // Only absolute paths are taken, here and below; an empty or relative value falls through to
    // the next source.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
        base = std::string(h) + "/.local/share";
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
        // No HOME (a service, a bare environment): the account's home, not a shared /tmp.
        base = std::string(pw->pw_dir) + "/.local/share";
    } else {
        base = "/tmp";
    }
    // Ends in "/", as do the paths from defaultAssetsDir().
    return base + "/animal-puzzle/";
}

std::string versionText() {
    return std::string("animal-puzzle ") + AP_VERSION + "\n";
}

std::string defaultAssetsDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The link names the running program itself, so the result does not depend on the working
    // folder or on argv[0]. The error_code form reports failure without throwing, and the fallback
    // is then relative to the working folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "build/assets/";
    const fs::path bin = exe.parent_path();
    // A build folder has its cache beside bin/; anything else is an install, wherever its
    // prefix is, with the assets at the same place relative to the program.
    if (fs::exists(bin.parent_path() / "CMakeCache.txt", ec))
        return (bin.parent_path() / "assets").string() + "/";
    // Normalising works on the text alone, so the folder need not exist: "/usr/bin" joined with
    // "../share/x" becomes "/usr/share/x".
    return (bin / AP_ASSETS_FROM_PROGRAM).lexically_normal().string() + "/";
}

std::string languageOfLocale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        // Stops at the first character that is not a letter, so "zh_TW.UTF-8" yields "zh" and
        // "C.UTF-8" yields "c", which is mapped to "en" below.
        if (!std::isalpha((unsigned char)c)) break;
        code += char(std::tolower((unsigned char)c));
    }
    if (code.size() == 2 || code.size() == 3) return code;
    if (code == "c" || code == "posix") return "en";
    return "";
}

std::string languageFromEnvironment() {
    // The first variable that yields a code wins, in the order gettext uses. A value without one
    // is passed over: LC_ALL=123 with LANG=de_DE gives "de". "C" does count, so LC_ALL=C with the
    // same LANG gives "en". A LANGUAGE list such as "de:fr" gives its first entry, since reading
    // stops at the colon.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string code = languageOfLocale(v);
        if (!code.empty()) return code;
    }
    return "en";
}

}  // namespace shell
