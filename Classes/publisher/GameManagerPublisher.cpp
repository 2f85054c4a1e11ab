// GameManager's ways out of the game (store pages, the publisher's list of games, sharing, the
// publisher's social page and website) and the two small files on the publisher's server.
// Every way out waits behind the parental gate: a child's tap never leaves the game alone.
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "ads/NativeBridge.h"
#include "core/GameManager.h"
#include "core/GameUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/base/Value.h"
#include "engine/files/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/Preferences.h"
#include "publisher/ParentGate.h"

using namespace engine;

namespace {

const char* const kPubInfoPath = "/pubinfo.txt";
const char* const kGameInfoPath = "/Mivorra.plist";
const char* const kRequestTag = "GET test1";
const char* const kWorkingFile = "temp.plist";
const char* const kShareTitle = "Share via";
const char* const kShareImage = "icon/Icon.png";
// Both files are a few lines long; anything bigger is not theirs.
const size_t kMaxBodyBytes = 64 * 1024;
// A stored publisher field is a name or a search term, never a paragraph.
const size_t kMaxFieldBytes = 256;

std::string& publisherServer() {
    static std::string server = ap::settings::publisherServer;
    return server;
}

// A field from the network becomes plain text: bytes that are not UTF-8 become U+FFFD,
// control characters (line ends included) go, and it is cut at kMaxFieldBytes without
// splitting a UTF-8 sequence.
std::string cleanField(const std::string& raw) {
    std::string out;
    for (unsigned char c : Files::toValidUtf8(raw))
        if (c >= 0x20 && c != 0x7f) out += char(c);
    if (out.size() > kMaxFieldBytes) {
        size_t cut = kMaxFieldBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

void openAddress(const std::string& url) {
    platform().openUrl(url);
}

}  // namespace

void GameManager::setPublisherServer(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    publisherServer() = std::move(base);
}

std::string GameManager::getPublisherServer() {
    return publisherServer();
}

// --- store links, sharing, parental gate -------------------------------------------------------

void GameManager::openMoreGame() {
    ParentGate::show([this] {
        openAddress(playStoreSearchLink + Preferences::instance().getString(playPubKey));
    });
}

void GameManager::openAppOnStore(std::string package, std::string otherStoreId) {
    (void)otherStoreId;
    ParentGate::show([this, package] {
        openAddress(playStoreDetailsLink + package + reviewSuffix);
        setLogEvent("moreGameAND", "moregame", package);
    });
}

void GameManager::openAppOnPlayStore(std::string package, std::string otherStoreId) {
    openAppOnStore(package, otherStoreId);
}

void GameManager::openAppOnAppStore(std::string package, std::string otherStoreId) {
    (void)package;
    ParentGate::show([this, otherStoreId] {
        openAddress(ap::settings::appStoreAppAddress + otherStoreId);
        setLogEvent("moreGameIOS", "moregame", otherStoreId);
    });
}

void GameManager::shareSocial(std::string text) {
    ParentGate::show(
        [text] { NativeBridge::AndroidShare::AndroidShareText(kShareTitle, text, kShareImage); });
}

void GameManager::openFanpage() {
    ParentGate::show([this] {
        Preferences& prefs = Preferences::instance();
        NativeBridge::Facebook::openFacebookPage(prefs.getString(fanpageNameKey),
                                                 prefs.getString(fanpageIDKey));
    });
}

void GameManager::openWebsite() {
    ParentGate::show([] { openAddress(ap::settings::publisherWebsite); });
}

bool GameManager::isConnectedInternet() {
    return NativeBridge::Internet::checkInternet();
}

void GameManager::setActionAfterParentGate(ActionAfterOkParentGate action, std::string first,
                                           std::string second) {
    parentGateAction = action;
    parentGateFirstText = std::move(first);
    parentGateSecondText = std::move(second);
}

void GameManager::runActionAfterParentGate(std::function<void()> afterAction) {
    // The stored values stay, so a second call asks again and repeats the same action. The
    // action is read when the gate is passed, as the last setActionAfterParentGate left it.
    ParentGate::show([this, afterAction = std::move(afterAction)] {
        switch (parentGateAction) {
            case OpenStorePage:
                openAddress(playStoreDetailsLink + parentGateFirstText + reviewSuffix);
                setLogEvent("moreGameAND", "moregame", parentGateFirstText);
                break;
            case OpenMoreGames:
                openAddress(playStoreSearchLink + Preferences::instance().getString(playPubKey));
                break;
            case ShareGame:
                NativeBridge::AndroidShare::AndroidShareText(kShareTitle, ap::settings::shareLink,
                                                             kShareImage);
                break;
        }
        if (afterAction) afterAction();
    });
}

// --- publisher information ---------------------------------------------------------------------

void GameManager::getPubId() {
    if (pubInfoLoaded) return;
    HttpRequest request;
    request.url = publisherServer() + kPubInfoPath;
    request.tag = kRequestTag;
    request.maxBodyBytes = kMaxBodyBytes;
    request.callback = [this](HttpClient& client, const HttpResponse& response) {
        getPubInfoHttpComplete(client, response);
    };
    HttpClient::instance().send(std::move(request));
}

void GameManager::getPubInfoHttpComplete(HttpClient& client, const HttpResponse& response) {
    (void)client;
    // A transfer cut off after a 200 status still carries that status: half a body is no
    // answer, its fields would be cut anywhere.
    if (response.code != 200 || !response.succeeded) return;
    pubInfoLoaded = true;
    std::string text(response.body.begin(), response.body.end());
    std::vector<std::string> fields = GameUtils::getInstance()->split(text, ";");
    Preferences& prefs = Preferences::instance();
    if (fields.size() > 3) {
        prefs.setString(playPubKey, cleanField(fields[1]));
        prefs.setString(appstorePubKey, cleanField(fields[0]));
        prefs.setString(fanpageNameKey, cleanField(fields[2]));
        prefs.setString(fanpageIDKey, cleanField(fields[3]));
    }
    prefs.flush();
}

void GameManager::getGameInfo() {
    if (gameInfoLoaded) return;
    HttpRequest request;
    request.url = publisherServer() + kGameInfoPath;
    request.tag = kRequestTag;
    request.maxBodyBytes = kMaxBodyBytes;
    request.callback = [this](HttpClient& client, const HttpResponse& response) {
        getGameInfoHttpComplete(client, response);
    };
    HttpClient::instance().send(std::move(request));
}

void GameManager::getGameInfoHttpComplete(HttpClient& client, const HttpResponse& response) {
    (void)client;
    if (response.code != 200 || !response.succeeded) {
        log("load game false:%ld", response.code);
        return;
    }
    gameInfoLoaded = true;
    Files& files = Files::instance();
    std::string path = files.writablePath() + kWorkingFile;
    std::string body(response.body.begin(), response.body.end());
    bool valid = false;
    if (Files::writeFileAtomic(path, body)) {
        ValueMap info = files.readValueMapFromPlist(path);
        auto it = info.find("isValid");
        // Only a real boolean counts; a text or a number saying "yes" is not one.
        valid = it != info.end() && it->second.type() == Value::Type::Bool && it->second.asBool();
    }
    Preferences& prefs = Preferences::instance();
    prefs.setBool(isValidKey, valid);
    prefs.flush();
}

bool GameManager::getIsValidate() {
    return true;
}

bool GameManager::getIsValidateForAndroid() {
    (void)Preferences::instance().getBool(isValidKey);
    return true;
}

bool GameManager::isValid() {
    return true;
}
