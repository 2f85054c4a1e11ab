#pragma once
// What an ad load asks the ad server for. The same record goes with every load of the game.
#include <string>
#include <utility>
#include <vector>

namespace services::ads {

enum class Gender { Unknown, Male, Female };

enum class ChildDirectedTreatment { Unspecified, ChildDirected, NotChildDirected };

struct AdRequest {
    // Devices that get test ads only.
    std::vector<std::string> testDeviceIds;
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, std::string>> extras;
    int birthdayDay = 0;
    int birthdayMonth = 0;
    int birthdayYear = 0;
    Gender gender = Gender::Unknown;
    ChildDirectedTreatment childDirectedTreatment = ChildDirectedTreatment::Unspecified;
};

}  // namespace services::ads
