/*
 * Upper-cases byte by byte through unsigned char, since toupper is undefined for negative values.
 */
#include "puzzles/AnimalName.h"

#include <cctype>

std::string upperAnimalName(const std::string& subjectName) {
    std::string name = subjectName.substr(0, subjectName.find('_'));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}
