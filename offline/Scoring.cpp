#include "offline/Scoring.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "host/core/Json.h"

namespace offline {

BeatScore scoreBeats(std::span<const double> est, std::span<const double> ref, const ScoreOptions& opts) {
    auto keep = [&](std::span<const double> in) {
        std::vector<double> out;
        for (double t : in)
            if (std::isfinite(t) && t >= opts.skip) out.push_back(t);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<double> e = keep(est), r = keep(ref);
    BeatScore s;
    s.estimated = int(e.size());
    s.reference = int(r.size());
    // On a line with one tolerance, matching each reference beat to the earliest
    // unused estimate within reach gives a maximum one-to-one matching.
    size_t i = 0, j = 0;
    while (i < e.size() && j < r.size()) {
        if (std::abs(e[i] - r[j]) <= opts.window + 1e-9) {
            ++s.matched;
            ++i;
            ++j;
        } else if (e[i] < r[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    if (e.empty() && r.empty()) {
        s.precision = s.recall = s.fMeasure = 1.0; // nothing to find and nothing claimed
        return s;
    }
    s.precision = e.empty() ? 0 : double(s.matched) / double(e.size());
    s.recall = r.empty() ? 0 : double(s.matched) / double(r.size());
    s.fMeasure = s.precision + s.recall > 0 ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0;
    return s;
}

Result<std::vector<double>> readBeatTimes(const std::string& path) {
    auto doc = json::parseFile(path);
    if (!doc) return doc.error();
    const json::Value* list = &doc.value();
    if (list->isObject()) {
        list = list->find("beats");
        if (!list) return makeError(path, "no \"beats\" member (expected a recording or a beat list)");
    }
    if (!list->isArray()) return makeError(path, "\"beats\" is not an array");
    std::vector<double> out;
    out.reserve(list->items.size());
    for (size_t i = 0; i < list->items.size(); ++i) {
        const json::Value& b = list->items[i];
        auto at = [&](const std::string& what) {
            return makeError(path, "beat " + std::to_string(i) + ": " + what);
        };
        if (b.isNumber()) {
            out.push_back(b.number);
        } else if (b.isObject()) {
            if (const json::Value* ft = b.find("formattedTime"); ft && ft->isString() && !ft->string.empty()) {
                double v = 0;
                const char* first = ft->string.data();
                const char* last = first + ft->string.size();
                auto [p, ec] = std::from_chars(first, last, v);
                if (ec != std::errc() || p != last) return at("formattedTime \"" + ft->string + "\" is not a number");
                out.push_back(v);
            } else if (const json::Value* t = b.find("time"); t && t->isNumber()) {
                out.push_back(t->number);
            } else {
                return at("has neither formattedTime nor time");
            }
        } else {
            return at(std::string("is a ") + json::kindName(b.kind) + ", expected a number or an object");
        }
        if (!std::isfinite(out.back())) return at("time is not finite");
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace offline
