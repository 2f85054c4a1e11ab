/*
 * Turns one JSON request into one JSON answer and carries out what it asks in between. A request
 * is checked for size, syntax and an "op" string, and then a chain of ifs picks the branch for
 * that op. The branch reads its fields through small typed readers, acts on the engine's driver or
 * on a hook the host supplied, and returns through the success or failure builder. Arguments are
 * checked before the driver is touched, so a refused request leaves the game as it was. The only
 * state kept here between requests is the quit flag.
 */
#include "desktop/Automation.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/files/JsonDocument.h"
#include "engine/storage/Preferences.h"
#include "engine/testing/JsonText.h"

namespace desktop {

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

// "ok" leads every answer, so a reader can tell the outcome from the first bytes.
std::string answer(bool success, ValueMap fields) {
    const std::string head = success ? "{\"ok\":true" : "{\"ok\":false";
    // Without this case an answer with no fields would end in a stray comma, as in {"ok":true,}.
    if (fields.empty()) return head + "}";
    // Splices two objects by dropping the second one's opening brace: {"time":2} becomes "time":2}
    // and the whole reads {"ok":true,"time":2}.
    return head + "," + engine::toJson(Value(std::move(fields))).substr(1);
}

std::string fail(const std::string& error) {
    return answer(false, {{"error", Value(error)}});
}

std::string ok(ValueMap fields = {}) {
    return answer(true, std::move(fields));
}

// False when the key is absent, not a number or not finite. In the last case out has already been
// written, so callers use it only after a true result.
bool number(const rapidjson::Value& obj, const char* key, double& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsNumber()) return false;
    out = it->value.GetDouble();
    return std::isfinite(out);
}

bool text(const rapidjson::Value& obj, const char* key, std::string& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return false;
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// Accepts an array of exactly two finite numbers, such as [10,20.5]; on any failure out keeps its
// old value.
bool point(const rapidjson::Value& obj, const char* key, engine::Vec2& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsArray() || it->value.Size() != 2 ||
        !it->value[0].IsNumber() || !it->value[1].IsNumber())
        return false;
    const double x = it->value[0].GetDouble(), y = it->value[1].GetDouble();
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    out = engine::Vec2(float(x), float(y));
    return true;
}

}  // namespace

std::string AutomationServer::handle(std::string line) {
    // Tested before the carriage return is removed, so a line of exactly kMaxLine bytes plus "\r"
    // is refused. The stdin reader cuts overlong lines to kMaxLine + 1 bytes, which is just enough
    // to fail here.
    if (line.size() > kMaxLine) return fail("request too long");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Every line is answered, so a client waiting for one answer per line never hangs.
    if (line.find_first_not_of(" \t") == std::string::npos) return fail("empty request");
    rapidjson::Document doc;
    std::string error;
    if (!engine::JsonDocument::parse(doc, line, error, true))
        return fail("malformed request: " + error);
    if (!doc.IsObject()) return fail("request is not an object");
    std::string op;
    if (!text(doc, "op", op)) return fail("missing op");
    // Bound before the op is looked at, so the host must supply a driver whatever the request is.
    engine::Driver& d = *host_.driver;

    if (op == "advance") {
        double s = 0;
        if (!number(doc, "seconds", s)) return fail("advance needs seconds");
        // Both ends are allowed. The message spells out the upper limit as text, so a change to
        // kMaxAdvance has to be repeated here and under drag.
        if (s < 0 || s > kMaxAdvance) return fail("seconds must be 0..3600");
        d.advance(s);
        return ok({{"time", Value(d.time())}});
    }
    if (op == "tree") return ok({{"scene", d.tree()}});
    if (op == "touch") {
        std::string phase;
        double x = 0, y = 0;
        if (!text(doc, "phase", phase)) return fail("touch needs phase");
        if (!number(doc, "x", x) || !number(doc, "y", y)) return fail("touch needs x and y");
        engine::TouchPhase p;
        if (phase == "began")
            p = engine::TouchPhase::Began;
        else if (phase == "moved")
            p = engine::TouchPhase::Moved;
        else if (phase == "ended")
            p = engine::TouchPhase::Ended;
        else if (phase == "cancelled")
            p = engine::TouchPhase::Cancelled;
        else
            return fail("unknown phase " + phase);
        d.touch(p, float(x), float(y));
        return ok();
    }
    if (op == "tap") {
        double x = 0, y = 0;
        if (!number(doc, "x", x) || !number(doc, "y", y)) return fail("tap needs x and y");
        d.tap(float(x), float(y));
        return ok({{"time", Value(d.time())}});
    }
    if (op == "drag") {
        engine::Vec2 from, to;
        double s = 0;
        if (!point(doc, "from", from) || !point(doc, "to", to))
            return fail("drag needs from and to as [x,y]");
        if (!number(doc, "seconds", s)) return fail("drag needs seconds");
        if (s < 0 || s > kMaxAdvance) return fail("seconds must be 0..3600");
        d.drag(from, to, s);
        return ok({{"time", Value(d.time())}});
    }
    if (op == "key") {
        std::string key, phase;
        if (!text(doc, "key", key)) return fail("key needs key");
        if (key != "back") return fail("unknown key " + key);
        // A phase that is absent or not a string counts as pressed; only a string with another
        // word is refused below.
        if (!text(doc, "phase", phase)) phase = "pressed";
        if (phase != "pressed" && phase != "released") return fail("unknown phase " + phase);
        d.key(engine::KeyCode::Back, phase == "pressed");
        return ok();
    }
    if (op == "app") {
        std::string event;
        if (!text(doc, "event", event)) return fail("app needs event");
        if (event == "background")
            d.appEvent(engine::Driver::AppEvent::Background);
        else if (event == "foreground")
            d.appEvent(engine::Driver::AppEvent::Foreground);
        else
            return fail("unknown event " + event);
        return ok();
    }
    if (op == "ad") {
        std::string action;
        if (!text(doc, "action", action)) return fail("ad needs action");
        if (action != "close") return fail("unknown ad action " + action);
        DesktopServices* s = host_.services;
        // No services, an empty hook and a hook that returns false all give the client the same
        // answer.
        if (!s || !s->closeAd || !s->closeAd()) return fail("no ad showing");
        return ok();
    }
    if (op == "screenshot") {
        // This error hides the parser's one above and starts empty, so an empty value after a
        // failure means the hook gave no reason.
        std::string path, error;
        if (!text(doc, "path", path) || path.empty()) return fail("screenshot needs path");
        bool replace = false;
        if (auto it = doc.FindMember("replace"); it != doc.MemberEnd()) {
            // A wrong type is refused instead of being read as false, so "replace":"true" gets an
            // error that names the field.
            if (!it->value.IsBool()) return fail("replace must be true or false");
            replace = it->value.GetBool();
        }
        if (!host_.screenshot || !host_.screenshot(path, replace, error))
            return fail(error.empty() ? "cannot write " + path : error);
        return ok({{"path", Value(path)}});
    }
    if (op == "audio") {
        ValueVector calls;
        if (host_.takeAudio)
            for (const engine::AudioCall& c : host_.takeAudio()) calls.push_back(c.toValue());
        return ok({{"calls", Value(std::move(calls))}});
    }
    if (op == "analytics") {
        // The lists are filled in as empty first, so a client finds these keys even when no
        // analytics hook is set.
        ValueMap out{{"screens", Value(ValueVector{})},
                     {"events", Value(ValueVector{})},
                     {"host", Value(ValueVector{})}};
        if (host_.services && host_.services->analyticsSince) {
            // Asked once and kept, so the three lists come from the same call.
            const Value got = host_.services->analyticsSince();
            for (const char* k : {"screens", "events", "host"})
                if (got.has(k)) out[k] = got[k];
        }
        ValueVector urls;
        if (host_.takeUrls)
            for (const std::string& u : host_.takeUrls()) urls.push_back(Value(u));
        out["urls"] = Value(std::move(urls));
        return ok(std::move(out));
    }
    if (op == "log") {
        ValueVector lines;
        for (const std::string& l : d.logLines()) lines.push_back(Value(l));
        return ok({{"lines", Value(std::move(lines))}});
    }
    if (op == "prefs") return ok({{"prefs", Value(d.prefs().all())}});
    if (op == "quit") {
        d.prefs().flush();
        // Only raises a flag: the loop that called sends this answer first and then checks the
        // flag to stop.
        quit_ = true;
        return ok();
    }
    return fail("unknown op " + op);
}

}  // namespace desktop
