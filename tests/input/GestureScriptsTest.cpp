// Every gesture script of docs/input-script.md, played through the scripted headset
// into an input hub: each raises the hub events its heading names.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "InputTestWorld.h"
#include "host/input/InputConfig.h"
#include "host/platform/scripted/ScriptedInput.h"

namespace {
// Keeps the documentation honest by running the JSON examples it contains. The parser walks the
// markdown section line by line and fills one Gesture per heading, with the event names, an
// optional detail and the script text. The test then plays each script in a fresh world, with a
// hub and the project's axis file, traces the raised events, and looks for the promised names and
// detail in that trace.
struct Gesture {
    std::string title;
    std::vector<std::string> events; // hub events the script must raise
    std::string detail;              // a button or swipe name one of them must carry ("" = none)
    std::string script;
};

std::vector<Gesture> documentedGestures() {
    std::ifstream in(std::string(BS_SOURCE_DIR) + "/docs/input-script.md");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t from = text.find("## One script per gesture");
    EXPECT_NE(from, std::string::npos);
    std::vector<Gesture> out;
    // The title ends at the first colon; the rest of the heading is searched for event names.
    std::regex heading(R"(^#### ([^:]+): (.*)$)");
    std::istringstream lines(text.substr(from));
    std::string line;
    Gesture* open = nullptr;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!inBlock && std::regex_match(line, m, heading)) {
            out.push_back({m[1], {}, "", ""});
            // A pointer into the vector, which push_back may reallocate, so it is set anew right
            // after each one.
            open = &out.back();
            std::string rest = m[2];
            std::regex tick("`(On_[A-Za-z]+)`");
            for (auto it = std::sregex_iterator(rest.begin(), rest.end(), tick); it != std::sregex_iterator(); ++it)
                open->events.push_back((*it)[1]);
            std::smatch d;
            // Takes a name in both parentheses and backticks. The pattern has no underscore, so an
            // On_ event name cannot match.
            if (std::regex_search(rest, d, std::regex(R"(\(`([A-Za-z]+)`\))"))) open->detail = d[1];
        } else if (open && line == "```json") {
            inBlock = true;
        } else if (inBlock && line == "```") {
            inBlock = false;
            // Further json blocks are ignored until the next heading.
            open = nullptr;
        } else if (inBlock) {
            open->script += line + "\n";
        }
    }
    return out;
}
} // namespace

TEST(GestureScripts, EveryDocumentedScriptRaisesItsEvents) {
    auto gestures = documentedGestures();
    // Guards against a changed heading format: with few or no matches the loop would pass without
    // testing much.
    ASSERT_GE(gestures.size(), 14u);
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.title);
        ASSERT_FALSE(g.events.empty());
        auto script = InputScript::parse(g.script, g.title);
        ASSERT_TRUE(script) << script.error().message();
        coretest::TestWorld w;
        w.engine.addSubsystem(std::make_unique<ScriptedInput>(std::move(script.value())));
        ASSERT_TRUE(loadInputConfig(std::string(BS_SOURCE_DIR) + "/content/input/axes.json"));
        w.add<TactoHelper>("Hub");
        w.start();
        TactoHelper::On_Motion.subscribe(&w, [](Motion&) {}); // motion is derived for listeners
        std::vector<std::pair<std::string, std::string>> raised; // (event, its args)
        // The sink refers to the local vector, so it is removed below before the vector goes out
        // of scope.
        EventBase::setTraceSink([&](const char* name, const json::Value& args) { raised.emplace_back(name, json::write(args)); });
        for (EventBase* e : EventBase::all()) e->setTraced(true);
        w.frames(150);
        for (EventBase* e : EventBase::all()) e->setTraced(false);
        EventBase::setTraceSink({});
        bool detailed = g.detail.empty();
        for (const std::string& ev : g.events) {
            bool seen = false;
            for (auto& [n, args] : raised)
                if (n == ev) {
                    seen = true;
                    // The quotes make this match a whole JSON string, not part of a longer name.
                    if (args.find("\"" + g.detail + "\"") != std::string::npos) detailed = true;
                }
            EXPECT_TRUE(seen) << ev;
        }
        EXPECT_TRUE(detailed) << "no event carried " << g.detail;
    }
}
