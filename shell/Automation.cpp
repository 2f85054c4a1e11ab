/*
 * Takes one line of JSON, turns it into a call on the engine host or on a hook of AutomationHost,
 * and returns the outcome as one line of JSON. handle() first refuses lines that are too long,
 * blank, malformed or not an object; then "op" picks a branch, and the branch returns through ok()
 * or fail(). Arguments are read through the small typed helpers and checked before the host is
 * called, so a request refused for its arguments changes nothing. The server itself keeps only the
 * quit flag between requests; clock, preferences and recordings live behind the host.
 */
#include "shell/Automation.h"

#include <cmath>
#include <cstdint>

#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/base/Log.h"
#include "engine/files/JsonText.h"
#include "engine/storage/Preferences.h"

namespace shell {

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

// "ok" leads every answer, so a reader can tell the outcome from the first bytes.
std::string answer(bool success, ValueMap fields) {
    const std::string head = success ? "{\"ok\":true" : "{\"ok\":false";
    if (fields.empty()) return head + "}";
    // The serialised map brings its own "{", which substr(1) drops: {"path":"a.png"} after the
    // head becomes {"ok":true,"path":"a.png"}. An empty map has to return earlier, or the comma
    // would be left standing before "}".
    return head + "," + engine::toJson(Value(std::move(fields))).substr(1);
}

std::string fail(const std::string& error) {
    return answer(false, {{"error", Value(error)}});
}

std::string ok(ValueMap fields = {}) {
    return answer(true, std::move(fields));
}

// The three numeric types count alike, so a client need not care which one the parser picks for a
// number.
bool isNumber(const Value& v) {
    const Value::Type t = v.type();
    return t == Value::Type::Int || t == Value::Type::Float || t == Value::Type::Double;
}

// The member `key` of a request object, or null.
const Value* member(const Value& obj, const char* key) {
    // asMap() is used without a type check; handle() has already refused a document that is not a
    // Map.
    auto it = obj.asMap().find(key);
    return it == obj.asMap().end() ? nullptr : &it->second;
}

// False covers a missing member, a wrong type and a non-finite value. In the last case `out` has
// been written already, so use it only after true.
bool number(const Value& obj, const char* key, double& out) {
    const Value* v = member(obj, key);
    if (!v || !isNumber(*v)) return false;
    out = v->asDouble();
    return std::isfinite(out);
}

// Leaves `out` untouched on false. The "key" request relies on false to fill in its default phase.
bool text(const Value& obj, const char* key, std::string& out) {
    const Value* v = member(obj, key);
    if (!v || v->type() != Value::Type::String) return false;
    out = v->asString();
    return true;
}

// Accepts an array of exactly two finite numbers, such as [10, 20.5], and writes `out` only when
// both pass.
bool point(const Value& obj, const char* key, engine::Vec2& out) {
    const Value* v = member(obj, key);
    if (!v || v->type() != Value::Type::Vector || v->asVector().size() != 2 ||
        !isNumber(v->asVector()[0]) || !isNumber(v->asVector()[1]))
        return false;
    const double x = v->asVector()[0].asDouble(), y = v->asVector()[1].asDouble();
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    out = engine::Vec2(float(x), float(y));
    return true;
}

Value pair(float a, float b) {
    return Value(ValueVector{Value(a), Value(b)});
}

// The screen as the game sees it: the frame in pixels, the size a scene built now is laid out
// for, the area being drawn (the running scene's, or the cover's) and where in the frame it is
// drawn, [x, y, w, h] in pixels from the top-left corner.
ValueMap screenFields(const engine::Host& d) {
    const engine::Stage& stage = engine::Stage::instance();
    const engine::View* view = stage.getView();
    ValueMap m{{"frame", pair(float(d.frameWidth()), float(d.frameHeight()))}};
    // Without a view only "frame" is reported, so a reader must allow for the other fields being
    // absent.
    if (!view) return m;
    const engine::Size visible = view->getVisibleSize(), shown = view->getShownSize();
    // Design y grows upwards while pixel y grows downwards, so the top-left corner is (0,
    // shown.height) and the bottom-right is (shown.width, 0). If they map to pixels (0, 50) and
    // (1334, 700), "drawn" is [0, 50, 1334, 650].
    const engine::Vec2 tl = view->designToPixel(engine::Vec2(0, shown.height));
    const engine::Vec2 br = view->designToPixel(engine::Vec2(shown.width, 0));
    m["visible"] = pair(visible.width, visible.height);
    m["shown"] = pair(shown.width, shown.height);
    m["drawn"] =
        Value(ValueVector{Value(tl.x), Value(tl.y), Value(br.x - tl.x), Value(br.y - tl.y)});
    m["portrait"] = view->isPortrait();
    m["cover"] = stage.getCoverScene() != nullptr;
    return m;
}

}  // namespace

std::string AutomationServer::handle(std::string line) {
    // Measured before parsing, so an oversized line costs no parse. A trailing "\r" still counts
    // here; exactly kMaxLine bytes are accepted.
    if (line.size() > kMaxLine) return fail("request too long");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Every line is answered, so a client waiting for one answer per line never hangs.
    if (line.find_first_not_of(" \t") == std::string::npos) return fail("empty request");
    std::string error;
    const Value doc = engine::parseJson(line, error, true);
    // A parse failure is reported through `error`, so it is tested before the type of `doc` is
    // looked at.
    if (!error.empty()) return fail("malformed request: " + error);
    if (doc.type() != Value::Type::Map) return fail("request is not an object");
    std::string op;
    if (!text(doc, "op", op)) return fail("missing op");
    // The driver is required: it is dereferenced here for whatever op follows. The function hooks
    // and `services` may be empty and are tested where they are used.
    engine::Host& d = *host_.driver;

    if (op == "advance") {
        double s = 0;
        if (!number(doc, "seconds", s)) return fail("advance needs seconds");
        // Both ends are allowed, so 0 is valid. The 3600 in the message is typed by hand, here and
        // under "drag", and has to follow kMaxAdvance.
        if (s < 0 || s > kMaxAdvance) return fail("seconds must be 0..3600");
        d.advance(s);
        return ok({{"time", Value(d.time())}});
    }
    if (op == "tree") {
        ValueMap out{{"scene", d.tree()}};
        // What the screen shows in place of the scene, while it does.
        if (engine::Scene* cover = engine::Stage::instance().getCoverScene())
            out["cover"] = engine::Host::nodeTree(cover);
        return ok(std::move(out));
    }
    if (op == "resize") {
        double w = 0, h = 0;
        if (!number(doc, "width", w) || !number(doc, "height", h))
            return fail("resize needs width and height");
        // The sides --size accepts.
        if (w < 16 || h < 16 || w > 8192 || h > 8192 || w != std::floor(w) || h != std::floor(h))
            return fail("width and height must be whole pixels, 16..8192");
        // The checks above make the int casts below exact: 800 passes, while 800.5 differs from
        // its floor, 800, and is refused.
        if (!host_.resize) return fail("this program cannot resize its screen");
        std::string resizeError;
        if (!host_.resize(int(w), int(h), resizeError)) return fail(resizeError);
        // Read after the resize, so the answer describes the screen as the call left it.
        return ok(screenFields(d));
    }
    if (op == "screen") return ok(screenFields(d));
    if (op == "click") {
        double x = 0, y = 0;
        if (!number(doc, "x", x) || !number(doc, "y", y)) return fail("click needs x and y");
        // Preset for the case of an empty hook; a hook that runs and fails can put its own message
        // here.
        std::string clickError = "no window to click in";
        if (!host_.click || !host_.click(float(x), float(y), clickError)) return fail(clickError);
        return ok();
    }
    if (op == "touch") {
        std::string phase;
        double x = 0, y = 0;
        if (!text(doc, "phase", phase)) return fail("touch needs phase");
        if (!number(doc, "x", x) || !number(doc, "y", y)) return fail("touch needs x and y");
        // Has no initial value: a known phase sets it, and an unknown one returns before it is
        // read.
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
        // A phase that is missing or not a string counts as a press; a string must be one of the
        // two known words.
        if (!text(doc, "phase", phase)) phase = "pressed";
        if (phase != "pressed" && phase != "released") return fail("unknown phase " + phase);
        d.key(engine::KeyCode::Back, phase == "pressed");
        return ok();
    }
    if (op == "app") {
        std::string event;
        if (!text(doc, "event", event)) return fail("app needs event");
        if (event == "background")
            d.appEvent(engine::Host::AppEvent::Background);
        else if (event == "foreground")
            d.appEvent(engine::Host::AppEvent::Foreground);
        else
            return fail("unknown event " + event);
        return ok();
    }
    if (op == "ad") {
        std::string action;
        if (!text(doc, "action", action)) return fail("ad needs action");
        if (action != "close") return fail("unknown ad action " + action);
        ProgramServices* s = host_.services;
        // No services, no hook and a hook that closed nothing all give the same answer.
        if (!s || !s->closeAd || !s->closeAd()) return fail("no ad showing");
        return ok();
    }
    if (op == "screenshot") {
        std::string path, shotError;
        if (!text(doc, "path", path) || path.empty()) return fail("screenshot needs path");
        bool replace = false;
        if (const Value* v = member(doc, "replace")) {
            if (v->type() != Value::Type::Bool) return fail("replace must be true or false");
            replace = v->asBool();
        }
        // With no hook `shotError` stays empty, and the message then names the path instead.
        if (!host_.screenshot || !host_.screenshot(path, replace, shotError))
            return fail(shotError.empty() ? "cannot write " + path : shotError);
        return ok({{"path", Value(path)}});
    }
    if (op == "audio") {
        ValueVector calls;
        // The hook hands over what came since the last ask, so a client has to keep the answer:
        // asking again does not repeat it. Without a hook the list is empty, not an error.
        if (host_.takeAudio)
            for (const engine::AudioCall& c : host_.takeAudio()) calls.push_back(c.toValue());
        return ok({{"calls", Value(std::move(calls))}});
    }
    if (op == "analytics") {
        // The lists are preset to empty, so a client finds the three keys even with no hook or
        // when the hook leaves one out.
        ValueMap out{{"screens", Value(ValueVector{})},
                     {"events", Value(ValueVector{})},
                     {"host", Value(ValueVector{})}};
        if (host_.services && host_.services->analyticsSince) {
            // Called once and kept, because a second call would only give what was recorded after
            // the first.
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
    if (op == "prefs") {
        // "set" stores typed values as the game's setters do (a flush writes them).
        if (const Value* set = member(doc, "set")) {
            if (set->type() != Value::Type::Map) return fail("\"set\" is not an object");
            // The first pass only checks and the second stores, so one bad value leaves the
            // preferences as they were: {"a":1,"b":[2]} is refused without setting "a".
            for (const auto& [key, v] : set->asMap()) {
                if (v.type() != Value::Type::String && v.type() != Value::Type::Bool &&
                    !isNumber(v))
                    return fail("\"" + key + "\" is not a string, bool or number");
                if (v.type() == Value::Type::Int &&
                    (v.asInt64() < INT32_MIN || v.asInt64() > INT32_MAX))
                    return fail("\"" + key + "\" is out of int range");
                // Tested after narrowing to float: 1e39 is finite as a double but lies above the
                // largest float, about 3.4e38.
                if (v.type() != Value::Type::Int && isNumber(v) && !std::isfinite(v.asFloat()))
                    return fail("\"" + key + "\" is out of float range");
            }
            for (const auto& [key, v] : set->asMap()) {
                if (v.type() == Value::Type::String)
                    d.prefs().setString(key, v.asString());
                else if (v.type() == Value::Type::Bool)
                    d.prefs().setBool(key, v.asBool());
                else if (v.type() == Value::Type::Int)
                    d.prefs().setInt(key, v.asInt());
                else
                    d.prefs().setFloat(key, v.asFloat());
            }
        }
        // Without "set" the request is a plain read.
        return ok({{"prefs", Value(d.prefs().all())}});
    }
    if (op == "quit") {
        // Flushed before the flag is raised, so earlier "set" values are written out. The request
        // only marks the wish to quit; the caller still gets this answer to send and then sees
        // quitRequested().
        d.prefs().flush();
        quit_ = true;
        return ok();
    }
    return fail("unknown op " + op);
}

}  // namespace shell
