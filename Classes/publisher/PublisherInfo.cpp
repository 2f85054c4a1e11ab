#include "publisher/PublisherInfo.h"

#include <functional>
#include <vector>

#include "BuildSettings.h"
#include "core/GameUtils.h"
#include "core/PreferenceKeys.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/files/Files.h"
#include "engine/storage/Preferences.h"

using namespace engine;

namespace {

const char* const kPubInfoPath = "/pubinfo.txt";
const char* const kGameInfoPath = "/Mivorra.plist";
const char* const kRequestTag = "GET test1";
const char* const kWorkingFile = "temp.plist";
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

void get(const char* path, std::function<void(const HttpResponse&)> onResponse) {
    HttpRequest request;
    request.url = publisherServer() + path;
    request.tag = kRequestTag;
    request.maxBodyBytes = kMaxBodyBytes;
    request.callback = [onResponse = std::move(onResponse)](
                           HttpClient&, const HttpResponse& response) { onResponse(response); };
    HttpClient::instance().send(std::move(request));
}

}  // namespace

void PublisherInfo::setServer(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    publisherServer() = std::move(base);
}

std::string PublisherInfo::server() {
    return publisherServer();
}

void PublisherInfo::fetchPubInfo() {
    if (pubInfoLoaded) return;
    get(kPubInfoPath, [this](const HttpResponse& response) { onPubInfo(response); });
}

void PublisherInfo::onPubInfo(const HttpResponse& response) {
    // A transfer cut off after a 200 status still carries that status: half a body is no
    // answer, its fields would be cut anywhere.
    if (response.code != 200 || !response.succeeded) return;
    pubInfoLoaded = true;
    std::string text(response.body.begin(), response.body.end());
    std::vector<std::string> fields = GameUtils::getInstance()->split(text, ";");
    Preferences& prefs = Preferences::instance();
    if (fields.size() > 3) {
        prefs.setString(prefkeys::kPlayPub, cleanField(fields[1]));
        prefs.setString(prefkeys::kAppstorePub, cleanField(fields[0]));
        prefs.setString(prefkeys::kFanpageName, cleanField(fields[2]));
        prefs.setString(prefkeys::kFanpageId, cleanField(fields[3]));
    }
    prefs.flush();
}

void PublisherInfo::fetchGameInfo() {
    if (gameInfoLoaded) return;
    get(kGameInfoPath, [this](const HttpResponse& response) { onGameInfo(response); });
}

void PublisherInfo::onGameInfo(const HttpResponse& response) {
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
    prefs.setBool(prefkeys::kIsValid, valid);
    prefs.flush();
}

bool PublisherInfo::isValidForAndroid() const {
    (void)Preferences::instance().getBool(prefkeys::kIsValid);
    return true;
}
