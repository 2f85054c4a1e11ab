#pragma once
// The settings GameManager keeps in the stored preferences: the publisher defaults written on
// a start that finds no "GMLanguage", and the language and sound switch, each flushed when
// written. The language the game shows is another key ("LANGUAGE", the chooser's).
#include <string>

class StoredSettings {
  public:
    // Writes the publisher defaults (and flushes) when "GMLanguage" is empty.
    StoredSettings();

    void setLanguage(const std::string& code);
    std::string getLanguage() const;
    void setSoundOn(bool on);
    bool getSoundOn() const;
};
