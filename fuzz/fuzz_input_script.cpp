// --input scripts: any text either parses or is refused with an error; a parsed script
// can be applied at any time without producing a value that is not finite.
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/core/Log.h"
#include "host/platform/scripted/ScriptedInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Log::setStderrEnabled(false);
        return true;
    }();
    (void)quiet;
    auto script = InputScript::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    if (!script.ok()) {
        if (script.error().message().empty()) std::abort();
        return 0;
    }
    for (double t : {0.0, 0.25, 1.0, 3.5, 1e9}) {
        Input::beginPoll();
        script.value().apply(t);
        Headset::sanitize();
        const HeadsetState& h = Headset::state();
        if (!math::isFinite(h.orientation) || !math::isFinite(h.position) ||
            !std::isfinite(h.touchPosition.x) || !std::isfinite(h.touchPosition.y))
            std::abort();
    }
    return 0;
}
