/*
 * Scores estimated beat times against true ones and loads such lists from JSON. Scoring filters
 * and sorts both lists, then makes two independent passes over them: a two-pointer matching behind
 * precision, recall and F-measure, and a walk over the true intervals that counts phase flips.
 * Loading sends the accepted file shapes through one list reader that appends to a shared vector,
 * which is sorted at the end. simdjson's on-demand parser moves forward through the text, so
 * members are handled in the order the file has them and errors surface where reading has got to.
 */
#include "offline/Scoring.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <optional>

#include <simdjson.h>

#include "host/core/Json.h"

namespace offline {

BeatScore scoreBeats(std::span<const double> est, std::span<const double> ref, const ScoreOptions& opts) {
    // Input order does not matter, but non-finite times have to go before the sort: a NaN breaks
    // the ordering std::sort relies on.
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
    // Both lists ascend, so when two times are too far apart the smaller one cannot match anything
    // later and is passed over. With a window of 0.07, estimates 10.05 and 10.50 against beats
    // 10.00 and 11.00 give one match: 10.05 pairs with 10.00, then 10.50 is dropped and 11.00
    // stays unmatched.
    while (i < e.size() && j < r.size()) {
        // The tiny slack keeps a pair exactly one window apart a hit despite rounding in the
        // subtraction.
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
    // Phase flips: classify each estimate inside the truth's span by its place within
    // the enclosing true interval.
    {
        int settled = 0, run = 0, runClass = 0; // class: 1 on, 2 off, 0 neither
        size_t k = 0;
        for (double t : e) {
            while (k + 1 < r.size() && r[k + 1] <= t) ++k;
            // Estimates before the first true beat, or from the last one on, have no enclosing
            // interval and leave the run as it was. Past this test r[k] <= t < r[k + 1], so the
            // division below cannot be by zero, even with duplicate beats.
            if (k + 1 >= r.size() || t < r[k]) continue;
            const double phase = (t - r[k]) / (r[k + 1] - r[k]);
            // For true beats at 10.0 and 10.5, an estimate at 10.05 has phase 0.1 and is on, 10.25
            // has 0.5 and is off, and 10.125 has 0.25 and is neither.
            const int c = phase < 0.2 || phase > 0.8 ? 1 : std::abs(phase - 0.5) < 0.2 ? 2 : 0;
            run = c == runClass ? run + 1 : 1;
            runClass = c;
            // Testing for equality handles a long run once, at its fourth estimate. Classes 1111
            // 2222 1111 count two flips; 1111 222 1111 count none, as the middle run never
            // settles.
            if (c != 0 && run == BeatScore::kSettleBeats) {
                if (settled != 0 && settled != c) ++s.phaseFlips;
                settled = c;
            }
        }
    }
    if (e.empty() && r.empty()) {
        s.precision = s.recall = s.fMeasure = 1.0; // nothing to find and nothing claimed
        return s;
    }
    // If just one list is empty, the ratios become 0 instead of dividing by zero.
    s.precision = e.empty() ? 0 : double(s.matched) / double(e.size());
    s.recall = r.empty() ? 0 : double(s.matched) / double(r.size());
    s.fMeasure = s.precision + s.recall > 0 ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0;
    return s;
}

namespace {

// Reads a number written as JSON text ("1.250") the way the recorded-data reader does.
std::optional<double> numberText(std::string_view t) {
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed, so "1.25s" is refused, and so are "inf" and "nan", which
    // from_chars itself accepts.
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Gives an empty suffix when no position is known, so the message then carries the path alone.
std::string lineCol(std::string_view text, const char* at) {
    if (!at || at < text.data() || at > text.data() + text.size()) return "";
    auto [line, col] = json::lineColumn(text, size_t(at - text.data()));
    return ":" + std::to_string(line) + ":" + std::to_string(col);
}

} // namespace

// On-demand parsing: a recording is mostly frames, and only its beats are needed here,
// so the frames are skipped without being materialised (a tree of a 3-minute
// recording would take a gigabyte).
Result<std::vector<double>> readBeatTimes(const std::string& path) {
    // simdjson reads a little beyond the end of its input, hence the padded string. It has to
    // outlive the document and the string views taken from it.
    simdjson::padded_string text;
    if (auto err = simdjson::padded_string::load(path).get(text); err)
        return makeError(path, std::string("cannot read: ") + simdjson::error_message(err));
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (auto err = parser.iterate(text).get(doc); err) return makeError(path, simdjson::error_message(err));
    std::vector<double> out;
    const std::string_view view(text.data(), text.size());
    auto fail = [&](const std::string& what, simdjson::ondemand::document* d) {
        const char* at = nullptr;
        if (d && d->current_location().get(at) != simdjson::SUCCESS) at = nullptr;
        return makeError(path + lineCol(view, at), what);
    };
    // Appends to `out` and returns nothing on success. The simdjson getters return an error code
    // that is zero on success, so a true condition below means failure.
    auto readList = [&](simdjson::ondemand::array list) -> std::optional<Error> {
        size_t i = 0;
        for (auto item : list) {
            const std::string which = "beat " + std::to_string(i++) + ": ";
            simdjson::ondemand::json_type type;
            if (item.type().get(type)) return fail(which + "is not valid JSON", &doc);
            if (type == simdjson::ondemand::json_type::number) {
                double v = 0;
                if (item.get_double().get(v) || !std::isfinite(v)) return fail(which + "time is not a finite number", &doc);
                out.push_back(v);
            } else if (type == simdjson::ondemand::json_type::object) {
                // Members may come in either order, so both are collected and the choice waits
                // until the object is read.
                std::optional<double> formatted, plain;
                simdjson::ondemand::object obj;
                if (item.get_object().get(obj)) return fail(which + "is not an object", &doc);
                for (auto field : obj) {
                    std::string_view key;
                    if (field.unescaped_key().get(key)) return fail(which + "has a broken member name", &doc);
                    if (key == "formattedTime") {
                        std::string_view t;
                        if (field.value().get_string().get(t)) return fail(which + "formattedTime is not a string", &doc);
                        if (t.empty()) continue;
                        formatted = numberText(t);
                        if (!formatted) return fail(which + "formattedTime \"" + std::string(t) + "\" is not a number", &doc);
                    } else if (key == "time") {
                        double v = 0;
                        if (field.value().get_double().get(v)) return fail(which + "time is not a number", &doc);
                        plain = v;
                    }
                }
                if (!formatted && !plain) return fail(which + "has neither formattedTime nor time", &doc);
                // formattedTime has to win: the recording writer puts a constant 0 in "time" and
                // the real value in formattedTime.
                out.push_back(formatted ? *formatted : *plain);
            } else {
                return fail(which + "is neither a number nor an object", &doc);
            }
        }
        return std::nullopt;
    };

    simdjson::ondemand::json_type top;
    if (doc.type().get(top)) return fail("is not valid JSON", &doc);
    if (top == simdjson::ondemand::json_type::array) {
        simdjson::ondemand::array arr;
        if (doc.get_array().get(arr)) return fail("is not valid JSON", &doc);
        if (auto e = readList(arr)) return *e;
    } else if (top == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::object obj;
        if (doc.get_object().get(obj)) return fail("is not valid JSON", &doc);
        // Kept apart from `out` being empty: an empty "beats" list is valid, a missing one is an
        // error.
        bool found = false;
        for (auto field : obj) {
            std::string_view key;
            if (field.unescaped_key().get(key)) return fail("is not valid JSON", &doc);
            if (key != "beats") continue; // frames and the rest are skipped unread
            simdjson::ondemand::array arr;
            if (field.value().get_array().get(arr)) return fail("\"beats\" is not an array", &doc);
            if (auto e = readList(arr)) return *e;
            found = true;
        }
        if (!found) return makeError(path, "no \"beats\" member (expected a recording or a beat list)");
    } else {
        return fail("is neither a beat list nor a recording", &doc);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace offline
