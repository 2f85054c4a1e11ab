// The parental gate and every way out of the game that waits behind it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <set>

#include "MenusFixture.h"
#include "core/PreferenceKeys.h"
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
                         [](const ::testing::TestParamInfo<WayOut>& c) {
                             return std::string(c.param.name);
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

// Three wrong answers shut the gate for 30 s of the game's clock: the keys are dimmed and take
// nothing, the question gives way to the word to wait in the child's language over the
// seconds left; the close key still works, and the gate opened again is still shut. Once the
// time is up the gate asks a new question with three tries again.
TEST_F(ParentGateTest, ThreeWrongAnswersShutItFor30SecondsAlsoWhenOpenedAgain) {
    bool passed = false;
    ParentGate* gate = ParentGate::show([&] { passed = true; });
    ASSERT_NE(gate, nullptr);
    std::set<std::pair<int, int>> questions;
    for (int wrong = 1; wrong <= 3; ++wrong) {
        ASSERT_EQ(ParentGate::current(), gate);
        questions.insert({gate->firstNumber(), gate->secondNumber()});
        answerGate(false);
        EXPECT_EQ(gate->wrongAnswers(), wrong);
        EXPECT_TRUE(gate->entered().empty());
    }
    // Every wrong answer but the last brings a new question.
    EXPECT_EQ(questions.size(), 3u);
    ASSERT_EQ(ParentGate::current(), gate);
    EXPECT_TRUE(gate->isLocked());
    EXPECT_DOUBLE_EQ(ParentGate::lockedFor(), ParentGate::kLockSeconds);
    auto text = [this](const char* name) {
        auto* label = dynamic_cast<engine::Label*>(driver->find(name));
        return label ? label->getString() : std::string("(none)");
    };
    const std::string wait = LanguageManager::getInstance()->getLanguageString("PARENT_GATE_WAIT");
    ASSERT_NE(wait, "KO CO");
    EXPECT_EQ(text("gateQuestion"), wait);
    EXPECT_EQ(text("gateAnswer"), "0:30");
    for (int d = 0; d < 10; ++d) {
        auto* key = dynamic_cast<engine::Widget*>(driver->find(ParentGate::keyName(d)));
        ASSERT_NE(key, nullptr);
        EXPECT_FALSE(key->isEnabled());
        EXPECT_LT(key->getOpacity(), 255);
    }
    // Typing on the shut gate does nothing, the right answer neither.
    for (char c : std::to_string(gate->answer())) tapKey(ParentGate::keyName(c - '0'));
    EXPECT_TRUE(gate->entered().empty());
    EXPECT_FALSE(passed);

    driver->advance(10.0);
    EXPECT_EQ(text("gateAnswer"), "0:20");
    tapKey("gateClose");
    EXPECT_EQ(ParentGate::current(), nullptr);
    gate = ParentGate::show([&] { passed = true; });
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->isLocked()) << "opened again during the wait";
    EXPECT_EQ(text("gateQuestion"), wait);
    // 0.1 s of taps (the right answer, the close key) went by on top of the 10 s.
    driver->advance(19.7);
    EXPECT_TRUE(gate->isLocked());
    EXPECT_EQ(text("gateAnswer"), "0:01");
    driver->advance(0.3);
    EXPECT_FALSE(gate->isLocked());
    EXPECT_EQ(gate->wrongAnswers(), 0);
    EXPECT_EQ(text("gateQuestion"), std::to_string(gate->firstNumber()) + " + " +
                                        std::to_string(gate->secondNumber()) + " = ?");
    answerGate(false);
    answerGate(false);
    EXPECT_FALSE(gate->isLocked()) << "three tries again";
    answerGate();
    EXPECT_TRUE(passed);
    EXPECT_EQ(ParentGate::current(), nullptr);
}

// The wait is kept with the settings, so a restart does not end it; a clock set back does not
// make it longer than one wait.
TEST_F(ParentGateTest, TheWaitOutlastsARestartButNeverOneWait) {
    ASSERT_NE(ParentGate::show([] {}), nullptr);
    for (int i = 0; i < ParentGate::kMaxWrongAnswers; ++i) answerGate(false);
    ParentGate::current()->close();
    driver->advance(10.0);
    // The settings as the game leaves them when it ends, and as the next start reads them.
    driver->prefs().flush();
    engine::Preferences::openInstance(driver->dataDir() + "UserDefault.json");
    EXPECT_NEAR(ParentGate::lockedFor(), 20.0, 0.05);
    ParentGate* gate = ParentGate::show([] {});
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->isLocked());
    gate->close();
    driver->platform().setTime(driver->platform().now() - 3600);
    EXPECT_DOUBLE_EQ(ParentGate::lockedFor(), ParentGate::kLockSeconds);
}

// The Back key closes the gate and nothing under it hears it: neither the scene's own key
// listener nor, after the gate is gone, the second half of the press.
TEST_F(ParentGateTest, BackClosesItAndReachesNothingUnderIt) {
    int heard = 0;
    engine::RefPtr<engine::KeyListener> under = engine::KeyListener::create();
    under->onKeyPressed = [&](engine::KeyCode) { ++heard; };
    under->onKeyReleased = [&](engine::KeyCode) { ++heard; };
    engine::Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(
        under, driver->runningScene());
    bool passed = false;
    ASSERT_NE(ParentGate::show([&] { passed = true; }), nullptr);
    driver->key(engine::KeyCode::Back, true);
    EXPECT_NE(ParentGate::current(), nullptr) << "it closes when Back is let go";
    driver->key(engine::KeyCode::Back, false);
    EXPECT_EQ(ParentGate::current(), nullptr);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(passed);
    driver->key(engine::KeyCode::Back, true);
    driver->key(engine::KeyCode::Back, false);
    EXPECT_EQ(heard, 2) << "with the gate gone the scene hears Back again";
}

// The draw behind every question, over a million of them: every answer has four digits, every
// first digit comes about as often (a ninth of the time), and no answer is likely enough for a
// child typing it every time, nor random typing, to pass one opening in a thousand.
TEST(ParentGateQuestions, AnswersSpreadOverEveryFourDigitNumber) {
    std::mt19937 random(20270105u);
    const int draws = 1000000;
    std::vector<int> count(ParentGate::kLargestAnswer + 1, 0);
    std::vector<int> firstDigit(10, 0);
    ParentGate::Question last;
    double randomTyping = 0;
    for (int i = 0; i < draws; ++i) {
        const ParentGate::Question q = ParentGate::drawQuestion(random, last);
        ASSERT_NE(q, last) << "a question twice in a row";
        last = q;
        ASSERT_GE(q.first, 100);
        ASSERT_GE(q.second, 100);
        const std::string answer = std::to_string(q.answer());
        ASSERT_EQ(answer.size(), size_t(ParentGate::kAnswerDigits)) << answer;
        ++count[size_t(q.answer())];
        ++firstDigit[size_t(answer[0] - '0')];
        // Random keys type this answer with a chance of one in ten per digit.
        randomTyping += std::pow(0.1, double(answer.size()));
    }
    for (int d = 1; d <= 9; ++d) {
        EXPECT_NEAR(double(firstDigit[size_t(d)]) / draws, 1.0 / 9, 0.01) << "first digit " << d;
    }
    const int most = *std::max_element(count.begin(), count.end());
    const double perTry = double(most) / draws;
    const auto perOpening = [](double p) {
        return 1 - std::pow(1 - p, double(ParentGate::kMaxWrongAnswers));
    };
    std::printf(
        "parental gate questions: likeliest answer %.5f %% per try, %.4f %% per opening; "
        "random typing %.4f %% per opening\n",
        100 * perTry, 100 * perOpening(perTry), 100 * perOpening(randomTyping / draws));
    EXPECT_LE(perOpening(perTry), 0.001);
    EXPECT_LE(perOpening(randomTyping / draws), 0.001);
}

TEST_F(ParentGateTest, AsksADifferentFourDigitSumEachTime) {
    std::set<std::pair<int, int>> questions;
    for (int i = 0; i < 20; ++i) {
        ParentGate* gate = ParentGate::show([] {});
        ASSERT_NE(gate, nullptr);
        EXPECT_GE(gate->answer(), 1000);
        EXPECT_LE(gate->answer(), 9999);
        questions.insert({gate->firstNumber(), gate->secondNumber()});
        // The question is shown in numerals.
        auto* label = dynamic_cast<engine::Label*>(driver->find("gateQuestion"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), std::to_string(gate->firstNumber()) + " + " +
                                          std::to_string(gate->secondNumber()) + " = ?");
        gate->close();
    }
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
    std::vector<engine::Vec2> keys;
    ParentGate::show([] {});
    for (int d = 0; d < 10; ++d) keys.push_back(centreOf(driver->find(ParentGate::keyName(d))));
    keys.push_back(centreOf(driver->find("gateClose")));
    ParentGate::current()->close();

    std::mt19937 child(20240611u);
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    const int tries = 2000;
    int passes = 0;
    for (int t = 0; t < tries; ++t) {
        ASSERT_NE(ParentGate::show([&] { ++passes; }), nullptr);
        for (int taps = 0; ParentGate::current() && taps < 100; ++taps)
            driver->tap(keys[pick(child)]);
        ASSERT_EQ(ParentGate::current(), nullptr) << "try " << t;
        // Past the wait three wrong answers bring: every opening has its three tries.
        driver->frame(31);
    }
    EXPECT_LE(passes, tries / 100);
}

}  // namespace
}  // namespace menustest
