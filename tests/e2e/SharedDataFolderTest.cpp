// Several copies of the real program on one data folder at the same moment, as when a child
// starts the game twice or a test farm shares a folder: every setting any of them stored must
// be in the store afterwards, and the store must stay one readable file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramPipes.h"
#include "engine/files/Files.h"

using engine::Value;

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    engine::Files::readFile(path, 64u << 20, bytes, error);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SharedDataFolder, ProgramsStartedTogetherKeepEverySettingEachOfThemStored) {
    if (access(e2etest::kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
    testsupport::TempDir dir;
    const std::string data = dir.file("data");
    fs::create_directories(data);
    constexpr int kPrograms = 20;

    std::vector<std::unique_ptr<e2etest::ProgramPipes>> programs;
    for (int i = 0; i < kPrograms; ++i)
        programs.push_back(std::make_unique<e2etest::ProgramPipes>(
            std::vector<std::string>{"--automation", "--seed", std::to_string(i + 1), "--data",
                                     data, "--offline"},
            dir.file("stderr" + std::to_string(i) + ".txt")));
    // Every program gets its whole script at once, so their start-up writes, their own keys
    // and their flushes at quit overlap as much as they can.
    for (int i = 0; i < kPrograms; ++i) {
        ASSERT_TRUE(programs[i]->started());
        const std::string n = std::to_string(i);
        programs[i]->send(R"({"op":"prefs","set":{"own)" + n + R"(":)" + n + R"(,"shared":)" + n +
                          "}}");
        programs[i]->send(R"({"op":"advance","seconds":6})");
        programs[i]->send(R"({"op":"quit"})");
    }
    for (int i = 0; i < kPrograms; ++i) {
        SCOPED_TRACE("program " + std::to_string(i));
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(programs[i]->readLine(60000).rfind(R"({"ok":true)", 0), 0u);
        EXPECT_EQ(programs[i]->wait(60000), 0);
    }

    const std::string text = readAll(data + "/UserDefault.json");
    const Value store = engine::Files::valueFromJson(text, "store");
    ASSERT_EQ(store.type(), Value::Type::Map) << text;
    std::string lost;
    for (int i = 0; i < kPrograms; ++i) {
        const std::string key = "own" + std::to_string(i);
        if (!store.has(key))
            lost += " " + key;
        else
            EXPECT_EQ(store[key]["v"].asInt(), i);
    }
    EXPECT_EQ(lost, "") << "settings lost; the store: " << text;
    ASSERT_TRUE(store.has("shared")) << text;
    EXPECT_GE(store["shared"]["v"].asInt(), 0);
    EXPECT_LT(store["shared"]["v"].asInt(), kPrograms);
    // What the home scene stores is there too.
    EXPECT_TRUE(store["SETTING_DEFAULT"]["v"].asBool()) << text;

    int cannotWrite = 0;
    for (int i = 0; i < kPrograms; ++i) {
        const std::string log = readAll(dir.file("stderr" + std::to_string(i) + ".txt"));
        for (size_t at = log.find("cannot write"); at != std::string::npos;
             at = log.find("cannot write", at + 1))
            ++cannotWrite;
    }
    EXPECT_EQ(cannotWrite, 0) << "a program could not write the store";
    for (const auto& e : fs::directory_iterator(data)) {
        const std::string name = e.path().filename();
        EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            << "a temporary was left behind: " << name;
    }
}

}  // namespace
