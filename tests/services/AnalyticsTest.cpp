#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "services/analytics/Analytics.h"

namespace analytics = services::analytics;

namespace {

class AnalyticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs apart. A directory left under the
        // same name is removed first, so old lines cannot be counted.
        dir = std::filesystem::temp_directory_path() /
              ("analytics-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        engine::Files::instance().setWritablePath(dir.string());
        engine::setLogToStderr(false);
        analytics::reset();
    }
    void TearDown() override {
        analytics::reset();
        std::filesystem::remove_all(dir);
        engine::setLogToStderr(true);
    }
    // Gives an empty list when the file cannot be opened, so a missing log shows up as a wrong
    // line count.
    std::vector<std::string> fileLines() {
        std::ifstream in(analytics::logPath());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::filesystem::path dir;
};

TEST_F(AnalyticsTest, KeepsScreensAndEventsAndWritesOneLineEach) {
    analytics::setCurrentScreen("HomeScreen", "HomeScreenScene");
    analytics::logEvent("ads_next_btn_EasyScene", "", "");
    analytics::logEvent("moreGameAND", "moregame", "com.example.game");

    EXPECT_EQ(analytics::currentScreen(), "HomeScreen");
    ASSERT_EQ(analytics::events().size(), 2u);
    EXPECT_EQ(analytics::events()[0].name, "ads_next_btn_EasyScene");
    EXPECT_EQ(analytics::events()[0].paramName, "");
    EXPECT_EQ(analytics::events()[1].paramValue, "com.example.game");

    const std::vector<std::string> lines = fileLines();
    // One screen and two events make three lines in call order, although events() holds only two
    // entries.
    ASSERT_EQ(lines.size(), 3u);
    const engine::Value first = engine::Files::valueFromJson(lines[0]);
    EXPECT_EQ(first["kind"].asString(), "screen");
    EXPECT_EQ(first["class"].asString(), "HomeScreenScene");
    const engine::Value second = engine::Files::valueFromJson(lines[1]);
    EXPECT_EQ(second["kind"].asString(), "event");
    // An empty parameter name still gets its key in the line.
    EXPECT_TRUE(second.has("param"));
    EXPECT_EQ(second["param"].asString(), "");
}

TEST_F(AnalyticsTest, CollectionOffDropsReports) {
    analytics::setAnalyticsCollectionEnabled(false);
    analytics::setCurrentScreen("HomeScreen", "HomeScreenScene");
    analytics::logEvent("x", "y", "z");
    EXPECT_TRUE(analytics::events().empty());
    EXPECT_TRUE(analytics::screens().empty());
    analytics::setAnalyticsCollectionEnabled(true);
    analytics::logEvent("x", "y", "z");
    // Only the report made after switching back on is there: the earlier ones were dropped, not
    // held back.
    EXPECT_EQ(analytics::events().size(), 1u);
    // Both switches count, off and on, even though reports were being dropped in between.
    EXPECT_EQ(analytics::optionCalls(), 2);
}

TEST_F(AnalyticsTest, TakeSinceGivesEachReportOnce) {
    analytics::logEvent("a", "p", "v");
    analytics::recordHostCall("sendFaceBookEvent", {"a"});
    engine::Value first = analytics::takeSince();
    ASSERT_EQ(first["events"].asVector().size(), 1u);
    EXPECT_EQ(first["events"].asVector()[0]["value"].asString(), "v");
    ASSERT_EQ(first["host"].asVector().size(), 1u);
    EXPECT_EQ(first["host"].asVector()[0]["method"].asString(), "sendFaceBookEvent");
    EXPECT_EQ(first["host"].asVector()[0]["args"].asVector()[0].asString(), "a");
    // The second batch starts where the first ended, so both of its lists are empty.
    engine::Value second = analytics::takeSince();
    EXPECT_TRUE(second["events"].asVector().empty());
    EXPECT_TRUE(second["host"].asVector().empty());
    EXPECT_EQ(analytics::events().size(), 1u);  // still kept for the whole run
}

TEST_F(AnalyticsTest, OddTextsStayValidJsonLines) {
    // The quotes, the newline, the backslash and the control character all need escaping in JSON.
    // A raw newline would also split the record in two, which the count of one line rules out.
    analytics::logEvent("MGShow_a \"quoted\"\nname", "p\\", "\x01");
    const std::vector<std::string> lines = fileLines();
    ASSERT_EQ(lines.size(), 1u);
    const engine::Value v = engine::Files::valueFromJson(lines[0]);
    EXPECT_EQ(v["name"].asString(), "MGShow_a \"quoted\"\nname");
    EXPECT_EQ(v["param"].asString(), "p\\");
}

}  // namespace
