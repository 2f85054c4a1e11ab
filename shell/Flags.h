#pragma once
// The program's command line. Every flag is optional; see usageText() for the list.
#include <cstdint>
#include <optional>
#include <string>

namespace shell {

struct ProgramOptions {
    int width = 1334;  // window or virtual screen, pixels
    int height = 750;
    bool headless = false;
    bool automation = false;
    bool window = false;    // --window given
    std::string start;      // scene to open after the loading scene, empty: the usual flow
    std::string lang;       // empty: from the environment, else "en"; a language code
    std::string dataDir;    // empty: the per-user folder
    std::string assetsDir;  // empty: build/assets beside the binary
    bool offline = false;
    std::string ads = "fill";  // fill, nofill, fail
    std::optional<uint32_t> seed;
    int dpi = 320;
    std::string screenshot;  // PNG to write, then exit
    double after = 0;        // seconds before the screenshot
    bool replace = false;    // the screenshot may replace an existing file outside the data folder
    bool openLinks = false;  // hand opened addresses to the system's handler too
    std::string server;      // empty: the built-in servers; else the base for every address
    bool help = false;
    bool version = false;

    // Window mode when asked for, or when nothing asks for a headless run.
    bool useWindow() const { return window || (!headless && !automation && screenshot.empty()); }
};

// Parses argv; on a bad flag returns false and sets `error` to a one-line message.
bool parseFlags(int argc, char** argv, ProgramOptions& out, std::string& error);
std::string usageText();
// "animal-puzzle <version>".
std::string versionText();

// Defaults that depend on the machine: the data folder ($XDG_DATA_HOME/animal-puzzle, else
// ~/.local/share/animal-puzzle), the assets folder (found from the program's own location:
// "assets" beside bin/ in a build folder, share/animal-puzzle beside the installed program's
// folder otherwise), the language.
std::string defaultDataDir();
std::string defaultAssetsDir();
std::string languageFromEnvironment();
// The language part of a locale name, lower case: "zh_TW.UTF-8" and "zh-TW" give "zh", "C" and
// "POSIX" give "en"; "" when it has no language code of two or three letters.
std::string languageOfLocale(const std::string& locale);

}  // namespace shell
