// libFuzzer target: arbitrary bytes as the cross-promotion list ("Mivorra/moreGame720.plist",
// the file the asset update replaces) in the download folder; the more-games panel is built
// on a running scene, turns its pages, and every page is tapped and its parental gate
// answered. Whatever the list says, a tap may only open a store page of a plain package name,
// and no stored weight goes below 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "core/GameManager.h"
#include "engine/files/Files.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Driver.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "publisher/MoreGamePanel.h"
#include "publisher/ParentGate.h"

namespace {

engine::Driver& driver() {
    static engine::Driver* d = [] {
        engine::DriverOptions o;
        // The shipped pictures and animations, when the assets were generated.
        const std::filesystem::path assets =
            std::filesystem::path(__FILE__).parent_path() / "../../build/assets";
        if (std::filesystem::exists(assets / "Mivorra")) o.assetsDir = assets.lexically_normal();
        o.dataDir = fuzz::scratchDir() + "data/";
        o.logToStderr = false;
        return new engine::Driver(o);
    }();
    return *d;
}

bool plainStoreAddress(const std::string& url) {
    const std::string head = "market://details?id=", tail = "&reviewId=0";
    if (url.size() < head.size() + tail.size() + 1 || url.rfind(head, 0) != 0 ||
        url.compare(url.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return MoreGamePanel::isUsablePackage(
        url.substr(head.size(), url.size() - head.size() - tail.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    engine::Driver& d = driver();
    const std::string list = d.dataDir() + MoreGamePanel::kListFile;
    engine::Files::createDirectories(d.dataDir() + "Mivorra");
    if (!fuzz::writeFile(list, data, size)) return 0;
    // A download in force, as the asset update leaves one.
    engine::Files::instance().setDownloads(d.dataDir() + "Mivorra/", d.dataDir() + "Mivorra/",
                                           {"moreGame720.plist"});
    d.prefs().clear();

    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    d.runScene(scene);
    engine::RefPtr<MoreGamePanel> panel = MoreGamePanel::create();
    if (!panel) std::abort();
    scene->addChild(panel);
    const auto& items = panel->getItems();
    if (panel->getPageCount() > 5 || panel->getPageCount() > int(items.size())) std::abort();
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i - 1].weigh < items[i].weigh) std::abort();

    for (int page = 0; page < panel->getPageCount(); ++page) {
        panel->getPageView()->scrollToPage(page);
        d.advance(0.04);
        for (engine::RadioButton* b : d.findAllOf<engine::RadioButton>()) {
            if (b->getTag() != page) continue;
            panel->onChangedRadioButtonSelect(b);
            if (ParentGate* gate = ParentGate::current()) {
                const std::string answer = std::to_string(gate->answer());
                for (char c : answer) gate->pressDigit(c - '0');
            }
        }
    }
    for (const std::string& url : d.platform().openedUrls())
        if (!plainStoreAddress(url)) std::abort();
    for (const auto& [key, value] : d.prefs().all())
        if (value.type() == engine::Value::Type::Int && value.asInt() < 0) std::abort();
    scene->removeAllChildren();
    d.runScene(engine::Scene::create());
    d.advance(0.02);
    return 0;
}
