// The parental gate and every way out of the game that waits behind it.
#include <functional>
#include <random>
#include <set>

#include "MenusFixture.h"
#include "engine/files/Files.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "localization/LanguageChoose.h"

namespace menustest {
namespace {

class ParentGateTest : public MenusFixture {
  protected:
    void SetUp() override {
        MenusFixture::SetUp();
        // Any running scene will do; the gate sits on top of it.
        engine::RefPtr<engine::Scene> scene = engine::Scene::create();
        driver->runScene(scene);
        driver->advance(0.02);
    }
    const std::vector<std::string>& opened() const { return driver->platform().openedUrls(); }
    // Host calls other than the connectivity checks.
    std::vector<services::analytics::HostCall> hostActions() const {
        std::vector<services::analytics::HostCall> out;
        // sendFaceBookEvent is left out too, so the checks for exactly one host call see only the
        // action under test.
        for (const auto& c : services::analytics::hostCalls())
            if (c.method != "isConnected" && c.method != "sendFaceBookEvent") out.push_back(c);
        return out;
    }
};

// One way of leaving the game and all that may be seen outside once the gate is passed. A row can
// expect several effects together: openFanpage has both a host call and an opened address.
struct WayOut {
    const char* name;
    std::function<void(GameManager&)> run;
    std::string url;                    // opened address, "" for none
    std::vector<std::string> hostCall;  // method then arguments, empty for none
    std::vector<std::string> event;     // name, parameter, value; empty for none
};

std::vector<WayOut> waysOut() {
    // The store page is built from the first id alone; the second, "555", shows up only in the App
    // Store row's address and event.
    const std::string details = "market://details?id=com.example.other&reviewId=0";
    return {
        {"openAppOnStore",
         [](GameManager& g) { g.openAppOnStore("com.example.other", "555"); },
         details,
         {},
         {"moreGameAND", "moregame", "com.example.other"}},
        {"openAppOnPlayStore",
         [](GameManager& g) { g.openAppOnPlayStore("com.example.other", "555"); },
         details,
         {},
         {"moreGameAND", "moregame", "com.example.other"}},
        {"openAppOnAppStore",
         [](GameManager& g) { g.openAppOnAppStore("com.example.other", "555"); },
         std::string(ap::settings::appStoreAppAddress) + "555",
         {},
         {"moreGameIOS", "moregame", "555"}},
        {"openMoreGame",
         [](GameManager& g) { g.openMoreGame(); },
         "market://search?q=" + std::string(ap::settings::publisherSearchTerm),
         {},
         {}},
        {"shareSocial",
         [](GameManager& g) { g.shareSocial("Look at this game"); },
         "",
         {"AndroidShareText", "Share via", "Look at this game"},
         {}},
        {"openFanpage",
         [](GameManager& g) { g.openFanpage(); },
         "https://www.facebook.com/" + std::string(ap::settings::fanpageName),
         {"openFacebookPage", ap::settings::fanpageName, ap::settings::fanpageId},
         {}},
        {"openWebsite",
         [](GameManager& g) { g.openWebsite(); },
         ap::settings::publisherWebsite,
         {},
         {}},
        {"runOpenStorePage",
         [](GameManager& g) {
             // The last three rows take the stored route: the action and its two arguments are set
             // first and run afterwards. This one must end exactly like a direct openAppOnStore
             // call.
             g.setActionAfterParentGate(OpenStorePage, "com.example.other", "555");
             g.runActionAfterParentGate();
         },
         details,
         {},
         {"moreGameAND", "moregame", "com.example.other"}},
        {"runOpenMoreGames",
         [](GameManager& g) {
             // "x" and "y" appear nowhere in the expected address, which shows that this action
             // ignores its arguments.
             g.setActionAfterParentGate(OpenMoreGames, "x", "y");
             g.runActionAfterParentGate();
         },
         "market://search?q=" + std::string(ap::settings::publisherSearchTerm),
         {},
         {}},
        {"runShareGame",
         [](GameManager& g) {
             // With empty arguments the shared text has to come from the settings' share link.
             g.setActionAfterParentGate(ShareGame, "", "");
             g.runActionAfterParentGate();
         },
         "",
         {"AndroidShareText", "Share via", ap::settings::shareLink},
         {}},
    };
}

class EveryWayOut : public ParentGateTest, public ::testing::WithParamInterface<WayOut> {};

// Checks each row twice, before and after the answer. A way out that acted at once and showed the
// gate as well would fail in the first half.
TEST_P(EveryWayOut, WaitsForTheGateAndThenLeavesExactlyAsDocumented) {
    const WayOut& w = GetParam();
    w.run(*gm);
    // Nothing has left the game yet: the gate asks first.
    ASSERT_NE(ParentGate::current(), nullptr);
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(hostActions().empty());
    EXPECT_TRUE(services::analytics::events().empty());

    // Taps only the digits of the sum. There is no confirming key, so the last right digit has to
    // close the gate and run the action.
    answerGate();
    EXPECT_EQ(ParentGate::current(), nullptr);
    if (w.url.empty()) {
        EXPECT_TRUE(opened().empty());
    } else {
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_EQ(opened()[0], w.url);
    }
    std::vector<services::analytics::HostCall> calls = hostActions();
    if (w.hostCall.empty()) {
        EXPECT_TRUE(calls.empty());
    } else {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, w.hostCall[0]);
        // The first entry of hostCall is the method, and the rest are its arguments in order; for
        // shareSocial that leaves "Share via" and the text.
        EXPECT_EQ(calls[0].args,
                  std::vector<std::string>(w.hostCall.begin() + 1, w.hostCall.end()));
    }
    auto events = services::analytics::events();
    if (w.event.empty()) {
        EXPECT_TRUE(events.empty());
    } else {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, w.event[0]);
        EXPECT_EQ(events[0].paramName, w.event[1]);
        EXPECT_EQ(events[0].paramValue, w.event[2]);
    }
}

TEST_P(EveryWayOut, ClosingTheGateCancelsIt) {
    GetParam().run(*gm);
    ASSERT_NE(ParentGate::current(), nullptr);
    tapKey("gateClose");
    EXPECT_EQ(ParentGate::current(), nullptr);
    // Gives anything put off to a later frame the chance to happen before the test says that
    // nothing did.
    driver->advance(0.1);
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(hostActions().empty());
    EXPECT_TRUE(services::analytics::events().empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, EveryWayOut, ::testing::ValuesIn(waysOut()),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                             // GoogleTest puts this name into the test's own, so each row's name
                             // must be unique and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(ParentGateTest, OfflineTheAddressStillOpensAndTheEventIsDropped) {
    // The connection is cut before the request, so only the event is lost; opening the address
    // doesn't depend on being online.
    setOnline(false);
    gm->openAppOnStore("com.example.other", "1");
    answerGate();
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "market://details?id=com.example.other&reviewId=0");
    EXPECT_TRUE(services::analytics::events().empty());
}

TEST_F(ParentGateTest, AnEmptyPublisherQueryOpensTheBareSearch) {
    // The fixture fills this key with the publisher's search term. Emptied here, it leaves the
    // address ending right after "q=".
    driver->prefs().setString("GMPlayPubKey", "");
    gm->setActionAfterParentGate(OpenMoreGames, "", "");
    gm->runActionAfterParentGate();
    answerGate();
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "market://search?q=");
}

// The action is set once and run twice. Before run 1 nothing is open and after it one address is;
// run 2 goes from one to two, so passing the gate neither clears the stored action nor spares the
// next question.
TEST_F(ParentGateTest, ASecondRunAsksAgainAndRepeatsTheStoredAction) {
    gm->setActionAfterParentGate(OpenStorePage, "com.example.a", "1");
    for (int run = 1; run <= 2; ++run) {
        gm->runActionAfterParentGate();
        ASSERT_NE(ParentGate::current(), nullptr);
        EXPECT_EQ(opened().size(), size_t(run - 1));
        answerGate();
        ASSERT_EQ(opened().size(), size_t(run));
        EXPECT_EQ(opened().back(), "market://details?id=com.example.a&reviewId=0");
    }
}

TEST_F(ParentGateTest, ThreeWrongAnswersCloseIt) {
    bool passed = false;
    // The gate is kept as a pointer to check that the first two wrong answers leave the same gate
    // up with a new question, instead of replacing it.
    ParentGate* gate = ParentGate::show([&] { passed = true; });
    ASSERT_NE(gate, nullptr);
    std::set<std::pair<int, int>> questions;
    for (int wrong = 1; wrong <= 3; ++wrong) {
        ASSERT_EQ(ParentGate::current(), gate);
        questions.insert({gate->firstNumber(), gate->secondNumber()});
        // Types the sum plus one, so 345 is entered as 346.
        answerGate(false);
        // The third wrong answer closes the gate, so the pointer isn't read after it.
        if (wrong < 3) {
            EXPECT_EQ(gate->wrongAnswers(), wrong);
            // The digits typed must be cleared after a wrong answer, or the next one would be
            // added to them.
            EXPECT_TRUE(gate->entered().empty());
        }
    }
    EXPECT_EQ(ParentGate::current(), nullptr);
    EXPECT_FALSE(passed);
    // Every wrong answer brings a new question.
    EXPECT_EQ(questions.size(), 3u);
}

TEST_F(ParentGateTest, AsksADifferentThreeDigitSumEachTime) {
    std::set<std::pair<int, int>> questions;
    for (int i = 0; i < 20; ++i) {
        ParentGate* gate = ParentGate::show([] {});
        ASSERT_NE(gate, nullptr);
        // The sum has three digits from 100 to 999, which is what keeps a guess unlikely; the
        // random tapping test below relies on it.
        EXPECT_GE(gate->answer(), 100);
        EXPECT_LE(gate->answer(), 999);
        questions.insert({gate->firstNumber(), gate->secondNumber()});
        // The question is shown in numerals.
        auto* label = dynamic_cast<engine::Label*>(driver->find("gateQuestion"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), std::to_string(gate->firstNumber()) + " + " +
                                          std::to_string(gate->secondNumber()) + " = ?");
        // Needed for a new question in the next round, since a gate still on screen would be
        // handed back by show().
        gate->close();
    }
    // The numbers are drawn at random, so up to two repeats among the 20 questions are allowed.
    EXPECT_GE(questions.size(), 18u);
}

TEST_F(ParentGateTest, WhileItShowsNothingUnderneathCanBeTouched) {
    int taps = 0;
    engine::RefPtr<engine::Layout> under = engine::Layout::create();
    // The layout fills the whole visible area, so a tap the gate let through would be counted
    // wherever it landed.
    under->setContentSize(engine::Stage::instance().getVisibleSize());
    under->setTouchEnabled(true);
    under->addClickEventListener([&](engine::Ref*) { ++taps; });
    driver->runningScene()->addChild(under, 50);
    ParentGate::show([] {});
    driver->tap(20, 20);                               // beside the panel
    driver->tap(centreOf(driver->find("gatePanel")));  // on the panel between its keys
    EXPECT_EQ(taps, 0);
    tapKey("gateClose");
    // The same spot now reaches the layout. Without this the zero above could just mean that the
    // layout never gets taps.
    driver->tap(20, 20);
    EXPECT_EQ(taps, 1);
}

// The gate opens over any scene: on a fresh home scene no string table is loaded yet, over the
// information popup (and after it) the information table is. Its words are the child's
// language's in every case, in that language's font.
TEST_F(ParentGateTest, ItsTitleIsInTheChildsLanguageWhateverTableIsLoaded) {
    struct Case {
        const char* name;
        const char* storedLanguage;  // "" for none: the system's "en"
        bool infoLoaded;
        const char* table;
        const char* font;
    };
    // The order of the rows matters: a language once stored stays stored for the rows after it, so
    // those with no stored language come first.
    for (const Case& c : {Case{"fresh", "", false, "Language/en.json", "font_latin_easy"},
                          Case{"overInfo", "", true, "Language/en.json", "font_latin_easy"},
                          Case{"russianFresh", "ru", false, "Language/ru.json", "font_ru_easy"},
                          Case{"russianOverInfo", "ru", true, "Language/ru.json", "font_ru_easy"},
                          Case{"thaiOverInfo", "th", true, "Language/th.json", "font_th_easy"}}) {
        if (*c.storedLanguage) driver->prefs().setString("LANGUAGE", c.storedLanguage);
        if (c.infoLoaded) LanguageManager::getInstance()->readInfo();
        // The expected words come straight from the language's own file, not through
        // LanguageManager, so a wrong table there can't hide itself.
        const engine::Value table = engine::Files::valueFromJson(
            engine::Files::instance().readString(c.table).value_or(""), c.table);
        // With the key missing, an empty title would equal an empty text and the comparison below
        // would prove nothing.
        ASSERT_FALSE(table["PARENT_GATE"].asString().empty()) << c.table;

        ASSERT_NE(ParentGate::show([] {}), nullptr);
        auto* title = dynamic_cast<engine::Label*>(driver->find("gateTitle"));
        ASSERT_NE(title, nullptr) << c.name;
        EXPECT_EQ(title->getString(), table["PARENT_GATE"].asString()) << c.name;
        // For Russian this makes fonts/NewFontEasy/font_ru_easy.fnt. A font of another script
        // might lack the letters even when the words are right.
        EXPECT_EQ(title->getFontFile(), std::string("fonts/NewFontEasy/") + c.font + ".fnt")
            << c.name;
        ParentGate::current()->close();
        if (c.infoLoaded) {
            // "KO CO" stands here for a key that has no text, so getting anything else means the
            // information table was not pushed out by the gate's own words.
            EXPECT_NE(LanguageManager::getInstance()->getStringForKey("COMPANY"), "KO CO")
                << c.name << ": the information texts stay loaded under the gate";
        }
    }
}

// In every language the chooser offers, the title stays clear of the padlock and the close key
// (the Russian one ran under both).
TEST_F(ParentGateTest, ItsTitleFitsBetweenThePadlockAndTheCloseKeyInEveryLanguage) {
    // Goes through the chooser's own rows, so a language added there is measured here without a
    // change to the test.
    for (const LanguageChoose::Row& row : LanguageChoose::rows()) {
        driver->prefs().setString("LANGUAGE", row.code);
        ASSERT_NE(ParentGate::show([] {}), nullptr);
        const engine::Rect title = driver->find("gateTitle")->getWorldBoundingBox();
        // An empty title overlaps nothing, so without this check a language with no text would
        // pass.
        EXPECT_GT(title.size.width, 0) << row.code;
        for (const char* other : {"gateLock", "gateClose"}) {
            EXPECT_FALSE(title.intersectsRect(driver->find(other)->getWorldBoundingBox()))
                << row.code << ": the title runs into " << other;
        }
        ParentGate::current()->close();
    }
}

TEST_F(ParentGateTest, ASecondRequestWhileItShowsIsDropped) {
    int first = 0, second = 0;
    ParentGate* gate = ParentGate::show([&] { ++first; });
    // While a gate is up, show() returns that gate and drops the new callback. The right answer
    // then runs the first one alone.
    EXPECT_EQ(ParentGate::show([&] { ++second; }), gate);
    answerGate();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// A child tapping the pad (and the close key) at random, over many gates: at most one gate in a
// hundred may let the child through.
TEST_F(ParentGateTest, RandomTappingPassesAtMostOnceInAHundredTries) {
    // The key centres are read once from a first gate and reused for all the tries, which holds as
    // long as every gate lays out its pad in the same way.
    std::vector<engine::Vec2> keys;
    ParentGate::show([] {});
    for (int d = 0; d < 10; ++d) keys.push_back(centreOf(driver->find(ParentGate::keyName(d))));
    keys.push_back(centreOf(driver->find("gateClose")));
    ParentGate::current()->close();

    // The fixed seed gives the generator the same sequence in every run, so a failure can be
    // repeated.
    std::mt19937 child(20240611u);
    // Eleven targets with equal chances: the ten digits and the close key.
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    const int tries = 2000;
    int passes = 0;
    for (int t = 0; t < tries; ++t) {
        ASSERT_NE(ParentGate::show([&] { ++passes; }), nullptr);
        // A gate ends by a right answer, the close key or the third wrong answer. With three
        // digits to an answer that takes at most nine taps, so the limit of 100 only stops a gate
        // that never closes.
        for (int taps = 0; ParentGate::current() && taps < 100; ++taps)
            driver->tap(keys[pick(child)]);
        ASSERT_EQ(ParentGate::current(), nullptr) << "try " << t;
    }
    // 2000 tries allow 20 passes. Three random taps match a given sum once in 11 x 11 x 11 = 1331
    // times, and a gate asks at most three questions, so fewer than 5 passes are expected and the
    // limit leaves room for chance.
    EXPECT_LE(passes, tries / 100);
}

}  // namespace
}  // namespace menustest
