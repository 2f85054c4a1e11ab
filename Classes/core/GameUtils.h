#pragma once
// Stateless helper shared by the services; its one operation takes a delimited reply apart.
#include <string>
#include <vector>

class GameUtils {
  public:
    static GameUtils* getInstance();

    // Pieces of `text` between occurrences of `delimiter`, empty pieces kept: the result has
    // one more element than the text has delimiters. An empty delimiter gives the whole text.
    std::vector<std::string> split(std::string text, std::string delimiter);

  private:
    GameUtils() = default;
    static GameUtils* _instance;
};
