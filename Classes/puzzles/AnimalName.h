#pragma once
// The upper-case animal name every puzzle derives from a subject name: the label's string-table
// key and the file name of its spoken name and its sound.
#include <string>

// "SeaTurtle_c" -> "SEATURTLE": up to the first "_" (a name without one whole), upper-cased.
std::string upperAnimalName(const std::string& subjectName);
