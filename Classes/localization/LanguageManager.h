#pragma once
// Decides which of the fourteen languages is in use, applies its resource profile (speaker
// folder, fonts of the animal names and level captions) and holds its JSON string table for
// lookups by key. The same document can instead hold the information popup's table.
#include <string>

#include "engine/base/Value.h"

class LanguageManager {
  public:
    static LanguageManager* getInstance();
    virtual ~LanguageManager() = default;

    // Resolves the language from the stored "LANGUAGE" code (default: the system's), applies
    // its profile and loads its string table.
    void readFile();
    // Loads "Language/infoGame.json" in place of the language table.
    void readInfo();
    // The string member `key` of the loaded table, or "KO CO" when there is none.
    std::string getStringForKey(std::string key) const;

    // Texts for screens that can open over any scene (the parental gate): the string `key` of
    // the current language's table, and the name of that language's plain bitmap font, however
    // the document stands (it may hold the information table, or nothing yet). The document
    // and the profile are left as they are.
    std::string getLanguageString(const std::string& key) const;
    static std::string languageFontEasy();
    // The string table of the language the game shows now (the stored choice, else the
    // system's), e.g. "Language/fr.json", whether or not it is loaded.
    static std::string shownTablePath();

    // Sets the six font names to the Latin values (the language chooser does this before it
    // calls readFile for a Latin-script language).
    static void useLatinFonts();

    inline static LanguageManager* _instance = nullptr;
    inline static std::string fontHomeEasy = "latinHome/latin_easy";
    inline static std::string fontHomeNormal = "latinHome/latin_nomal";
    inline static std::string fontHomeHard = "latinHome/latin_hard";
    inline static std::string fontHomeHardest = "latinHome/latin_hardest";
    inline static std::string fontEasy = "font_latin_easy";
    inline static std::string fontColor = "font_latin_color";

    // Path of the table last chosen by readFile, and of the information table.
    const std::string& tablePath() const { return _tablePath; }
    const std::string& infoPath() const { return _infoPath; }

  private:
    LanguageManager() = default;
    // Reads and parses `path` into the document; keeps the old content on any failure.
    void loadTable(const std::string& path);
    // Reads and parses the table at `path` into `into`; false (logged) on any failure.
    static bool parseTable(const std::string& path, engine::Value& into);

    engine::Value _document;
    std::string _tablePath;
    std::string _infoPath;
};
