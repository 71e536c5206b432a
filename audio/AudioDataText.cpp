// The stored text of a recording: reading (with positions in errors) and writing.
//
// Reading goes through simdjson's DOM parser directly, converting value texts straight
// into the frames: a 5-minute recording holds millions of value strings, and building
// a general JSON tree for them first would cost several times the parse. Only when
// something is wrong is the text parsed again with host/core/Json, whose tree keeps the
// byte offset of every value, to say at which line and column the fault sits.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <simdjson.h>

#include "audio/AudioData.h"
#include "host/core/Json.h"

namespace {

namespace dom = simdjson::dom;

// ---- writing ---------------------------------------------------------------------------

void appendFloat(std::string& out, float v) {
    // The check has to precede to_chars, which would write "inf" or "nan" for such values.
    if (!std::isfinite(v)) v = 0; // JSON has no NaN or infinity
    char buf[32];
    // Gives the shortest text that still identifies the float, such as 0.1 for 0.1f. to_chars
    // writes no terminating zero, so the append below depends on r.ptr for the end.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendCompressed(std::string& out, float v) {
    // The compressed text needs no escaping: digits, '-' and '.'. Same text as
    // compressValue, without a string per value.
    char buf[72];
    buf[0] = '"';
    char* end = buf + 1;
    if (std::isfinite(v)) {
        // Fixed notation with three decimals turns 1.23456 into "1.235". The limit stops one byte
        // before the end of buf, which keeps room for the closing quote. The largest float needs
        // 39 digits, a sign, the point and three decimals, 44 characters in all.
        auto r = std::to_chars(buf + 1, buf + sizeof buf - 1, v, std::chars_format::fixed, 3);
        end = r.ec == std::errc() ? r.ptr : nullptr;
    } else {
        end = nullptr;
    }
    // A value that cannot be written still takes its place in the list as zero. Leaving it out
    // would shift the values after it to the wrong index.
    if (!end) {
        out += "\"0.000\"";
        return;
    }
    *end++ = '"';
    out.append(buf, end);
}

// A stored text wins over the number, so a recording read without decoding is written back with
// the texts it came with. An empty text means there is none, and the number is formatted instead.
void appendText(std::string& out, const std::string& formatted, float value) {
    if (formatted.empty()) appendCompressed(out, value);
    else json::appendQuoted(out, formatted);
}

void appendFrames(std::string& out, const std::vector<Array>& list) {
    out += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        // The numeric list stays empty in the output: the values travel as texts in formattedData,
        // and readTexts turns them back into numbers when decoding.
        out += "{\"data\":[],\"formattedData\":[";
        const Array& a = list[i];
        // The choice is made per frame, not per value: one stored text is enough for the frame's
        // numbers to be ignored.
        if (!a.formattedData.empty()) {
            for (size_t j = 0; j < a.formattedData.size(); ++j) {
                if (j) out += ',';
                json::appendQuoted(out, a.formattedData[j]);
            }
        } else {
            for (size_t j = 0; j < a.data.size(); ++j) {
                if (j) out += ',';
                appendCompressed(out, a.data[j]);
            }
        }
        out += "]}";
    }
    out += ']';
}

// ---- reading ---------------------------------------------------------------------------

const char* kindOf(dom::element_type t) {
    // Each phrase carries its article because the messages put it straight after "found ".
    switch (t) {
    case dom::element_type::ARRAY: return "an array";
    case dom::element_type::OBJECT: return "an object";
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE: return "a number";
    case dom::element_type::STRING: return "a string";
    case dom::element_type::BOOL: return "a boolean";
    default: return "null";
    }
}

bool isNumber(dom::element_type t) {
    // simdjson types a number by its spelling and size: 3 is INT64, 3.0 is DOUBLE, and UINT64 is
    // for whole numbers above the signed 64-bit range. Testing one type alone would refuse valid
    // input.
    return t == dom::element_type::INT64 || t == dom::element_type::UINT64 ||
           t == dom::element_type::DOUBLE;
}

// The caller must have checked isNumber first. value_unsafe skips simdjson's error check, and the
// default branch takes whatever is left to be a double.
double numberOf(dom::element e) {
    switch (e.type()) {
    case dom::element_type::INT64: return static_cast<double>(e.get_int64().value_unsafe());
    case dom::element_type::UINT64: return static_cast<double>(e.get_uint64().value_unsafe());
    default: return e.get_double().value_unsafe();
    }
}

// A JSON number as a float: false when it lies beyond the float range (a float cast
// would make it infinite, and that would reach every query and beat time). Numbers too
// small for a float read as 0, as their texts do.
bool floatOf(dom::element e, float& out) {
    const double d = numberOf(e);
    // Written as a negated <= so that a NaN would fail too. 1e39 exceeds the largest float, about
    // 3.4e38, and returns false with `out` untouched, while 1e-60 passes and becomes 0.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    out = static_cast<float>(d);
    return true;
}

// A fault found while walking: what is wrong and the way to the value (member or item
// index at each level, in file order), so its offset can be found in the Json tree.
struct Fault {
    std::string what;
    // In {"clipLength":1,"beats":[{"time":true}]} the fault has the path 1, 0, 0: second member,
    // first beat, first member of that beat. An empty path stands for the root value.
    std::vector<uint32_t> path;
};

std::string quoted(std::string_view s) {
    std::string out;
    if (s.size() > 40) {
        json::appendQuoted(out, s.substr(0, 40));
        // The dots go in before the last character, the closing quote, so they appear inside the
        // quoted text.
        out.insert(out.size() - 1, "...");
    } else {
        json::appendQuoted(out, s);
    }
    return out;
}

// Walks the parsed document once and fills an AudioData. The first fault ends the walk: fail
// records it and returns false, and each caller passes that false up at once. After a false, `out`
// may be half filled and must be dropped, as read does.
class Walker {
public:
    // With `decode` set, texts become floats and are not kept; without it they are checked and
    // stored as they stand.
    explicit Walker(bool decode) : m_decode(decode) {}

    bool run(dom::element root, AudioData& out) {
        dom::object obj;
        if (root.get_object().get(obj) != simdjson::SUCCESS)
            return fail(std::string("expected a JSON object (a recording), found ") +
                            kindOf(root.type()),
                        {});
        bool sawClip = false;
        uint32_t clipIndex = 0;
        dom::element clipValue;
        uint32_t mi = 0;
        // The counter mi must advance for every member, ignored ones included, because locate uses
        // it as an index into the members of the other tree.
        for (dom::key_value_pair kv : obj) {
            const std::string_view key = kv.key;
            const dom::element v = kv.value;
            if (key == "clipLength") {
                if (!isNumber(v.type())) return wrongType("clipLength", "a number (seconds)", v, {mi});
                out.clipLength = static_cast<float>(numberOf(v));
                sawClip = true;
                clipIndex = mi;
                // The element is kept because the range check waits until after the loop, where
                // the message quotes the value as a JSON number rather than as the rounded float.
                clipValue = v;
            } else if (key == "bufferSize") {
                if (!isNumber(v.type()))
                    return wrongType("bufferSize", "a whole number (values per frame)", v, {mi});
                const double d = numberOf(v);
                // The type does not matter, only the value: 4.0 counts as whole and 4.5 does not.
                // The range has to be tested before the cast, since converting a double that does
                // not fit an int32_t is undefined.
                if (!(d >= 0 && d <= kMaxRecordedBufferSize && d == std::floor(d)))
                    return fail("bufferSize must be a whole number from 0 to " +
                                    std::to_string(kMaxRecordedBufferSize) + ", found " +
                                    simdjson::minify(v),
                                {mi});
                out.bufferSize = static_cast<int32_t>(d);
            } else if (key == "abs") {
                if (v.type() != dom::element_type::BOOL) return wrongType("abs", "true or false", v, {mi});
                out.abs = v.get_bool().value_unsafe();
            } else if (key == "beats") {
                if (!readBeats(v, out.beats, mi)) return false;
            } else {
                // The index r ties a list name to its FrequencyRange, so the name table and the
                // enum must keep the same order. A key that matches no name is skipped without an
                // error.
                for (int r = 0; r < kFrequencyRangeCount; ++r)
                    if (key == kAudioDataListNames[r]) {
                        if (!readFrames(v, kAudioDataListNames[r],
                                        out.GetSampleArray(static_cast<FrequencyRange>(r)), mi))
                            return false;
                        break;
                    }
            }
            ++mi;
        }
        if (!sawClip)
            return fail("clipLength is missing: a recording needs the length of its song "
                        "(a positive number of seconds)",
                        {});
        // The test is on the converted float, so 1e-60, positive in the file but 0 as a float, is
        // refused here as well.
        if (!(std::isfinite(out.clipLength) && out.clipLength > 0))
            return fail("clipLength must be a positive number of seconds, found " +
                            simdjson::minify(clipValue),
                        {clipIndex});
        return true;
    }

    Fault fault;

private:
    // Returns false so that a check can record its fault and leave in a single return statement.
    bool fail(std::string what, std::vector<uint32_t> path) {
        fault.what = std::move(what);
        fault.path = std::move(path);
        return false;
    }
    bool wrongType(const std::string& name, const char* expected, dom::element v,
                   std::vector<uint32_t> path) {
        return fail(name + " must be " + expected + ", found " + kindOf(v.type()), std::move(path));
    }

    bool readBeats(dom::element v, std::vector<Beat>& beats, uint32_t mi) {
        dom::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS)
            return wrongType("beats", "an array of beats", v, {mi});
        // A second "beats" member replaces the first instead of adding to it.
        beats.clear();
        beats.reserve(arr.size());
        uint32_t bi = 0;
        for (dom::element be : arr) {
            const std::string at = "beats[" + std::to_string(bi) + "]";
            dom::object bo;
            if (be.get_object().get(bo) != simdjson::SUCCESS)
                return wrongType(at, "an object", be, {mi, bi});
            Beat b;
            uint32_t fi = 0;
            for (dom::key_value_pair kv : bo) {
                const std::string_view key = kv.key;
                const dom::element fv = kv.value;
                if (key == "time" || key == "volume") {
                    if (!isNumber(fv.type()))
                        return wrongType(at + "." + std::string(key), "a number", fv, {mi, bi, fi});
                    // The key picks the destination, and floatOf writes there only when the number
                    // fits.
                    if (!floatOf(fv, key == "time" ? b.time : b.volume))
                        return fail(at + "." + std::string(key) + ": " + simdjson::minify(fv) +
                                        " is outside the range of a float",
                                    {mi, bi, fi});
                } else if (key == "formattedTime" || key == "formattedVolume") {
                    std::string_view s;
                    if (fv.get_string().get(s) != simdjson::SUCCESS)
                        return wrongType(at + "." + std::string(key), "a string (a compressed value)",
                                         fv, {mi, bi, fi});
                    // An empty text is accepted because it means "no text" for a beat, the same
                    // reading appendText gives it when writing.
                    if (!s.empty() && !readCompressedValue(s))
                        return fail(at + "." + std::string(key) + ": " + quoted(s) + " " +
                                        compressedValueFault(s),
                                    {mi, bi, fi});
                    (key == "formattedTime" ? b.formattedTime : b.formattedVolume).assign(s);
                }
                ++fi;
            }
            // Runs after the member loop because the texts and numbers of a beat may come in any
            // order in the file.
            if (m_decode) b.Decompress(); // texts checked above
            if (m_decode) {
                // Left in place, the texts would win over the numbers in appendText, and a later
                // change to time or volume would be lost on writing.
                b.formattedTime.clear();
                b.formattedVolume.clear();
            }
            beats.push_back(std::move(b));
            ++bi;
        }
        return true;
    }

    bool readFrames(dom::element v, const char* name, std::vector<Array>& frames, uint32_t mi) {
        dom::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS)
            return wrongType(name, "an array of frames", v, {mi});
        // As with beats, a repeated list replaces the earlier one.
        frames.clear();
        frames.reserve(arr.size());
        uint32_t ai = 0;
        for (dom::element fe : arr) {
            dom::object fo;
            if (fe.get_object().get(fo) != simdjson::SUCCESS)
                return wrongType(std::string(name) + "[" + std::to_string(ai) + "]", "an object", fe,
                                 {mi, ai});
            Array frame;
            bool haveTexts = false;
            uint32_t fi = 0;
            for (dom::key_value_pair kv : fo) {
                const std::string_view key = kv.key;
                if (key == "data") {
                    if (!readNumbers(kv.value, name, mi, ai, fi, frame.data)) return false;
                } else if (key == "formattedData") {
                    if (!readTexts(kv.value, name, mi, ai, fi, frame, haveTexts)) return false;
                }
                ++fi;
            }
            frames.push_back(std::move(frame));
            ++ai;
        }
        return true;
    }

    // Called on fault paths alone, so a well-formed recording never builds these names for its
    // values.
    std::string frameName(const char* list, uint32_t ai, const char* member) const {
        return std::string(list) + "[" + std::to_string(ai) + "]." + member;
    }

    bool readNumbers(dom::element v, const char* list, uint32_t mi, uint32_t ai, uint32_t fi,
                     std::vector<float>& out) {
        dom::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS)
            return wrongType(frameName(list, ai, "data"), "an array of numbers", v, {mi, ai, fi});
        // Collected apart from `out`, so every number is checked even when decoded texts already
        // fill the frame and these values are then dropped.
        std::vector<float> values;
        values.reserve(arr.size());
        uint32_t i = 0;
        for (dom::element e : arr) {
            if (!isNumber(e.type()))
                return wrongType(frameName(list, ai, "data") + "[" + std::to_string(i) + "]",
                                 "a number", e, {mi, ai, fi, i});
            float x = 0;
            if (!floatOf(e, x))
                return fail(frameName(list, ai, "data") + "[" + std::to_string(i) + "]: " + simdjson::minify(e) +
                                " is outside the range of a float",
                            {mi, ai, fi, i});
            values.push_back(x);
            ++i;
        }
        // Texts decide when both are present (see readTexts); keep the numbers otherwise.
        if (out.empty()) out = std::move(values);
        return true;
    }

    bool readTexts(dom::element v, const char* list, uint32_t mi, uint32_t ai, uint32_t fi,
                   Array& frame, bool& haveTexts) {
        dom::array arr;
        if (v.get_array().get(arr) != simdjson::SUCCESS)
            return wrongType(frameName(list, ai, "formattedData"), "an array of strings", v,
                             {mi, ai, fi});
        const size_t n = arr.size();
        if (n == 0) return true; // nothing to decode: the numbers (if any) stand
        std::vector<float> values;
        std::vector<std::string> texts;
        if (m_decode) values.resize(n);
        else texts.reserve(n);
        uint32_t i = 0;
        for (dom::element e : arr) {
            std::string_view s;
            if (e.get_string().get(s) != simdjson::SUCCESS)
                return wrongType(frameName(list, ai, "formattedData") + "[" + std::to_string(i) + "]",
                                 "a string (a compressed value)", e, {mi, ai, fi, i});
            // The text is parsed in both modes. Without decoding the number is thrown away, but a
            // malformed text is still refused on reading and not first when someone decodes it.
            auto x = readCompressedValue(s);
            if (!x)
                return fail(frameName(list, ai, "formattedData") + "[" + std::to_string(i) +
                                "]: " + quoted(s) + " " + compressedValueFault(s),
                            {mi, ai, fi, i});
            if (m_decode) values[i] = *x;
            else texts.emplace_back(s);
            ++i;
        }
        haveTexts = true;
        // Replaces numbers read earlier from "data", while readNumbers leaves a filled list alone.
        // When decoding, "data":[0.7] with "formattedData":["0.500"] therefore gives 0.5 in either
        // member order.
        if (m_decode) frame.data = std::move(values);
        else frame.formattedData = std::move(texts);
        return true;
    }

    bool m_decode;
};

// The offset-keeping tree. Some malformed literals make the host parser throw rather
// than report; either way the text is not JSON.
Result<json::Value> parseTree(std::string_view text, const std::string& where) {
    try {
        // An exception let through here would leave readAudioData, whose callers expect faults in
        // the Result.
        return json::parse(text, where);
    } catch (const std::exception& e) {
        return makeError(where, std::string("not valid JSON (") + e.what() + ")");
    }
}

// "where:line:column" of the value a path leads to, found in the offset-keeping tree.
std::string locate(std::string_view text, const std::string& where, const std::vector<uint32_t>& path) {
    auto tree = parseTree(text, where);
    // Without a tree there is no offset to look up, so the message names the source alone.
    if (!tree) return where;
    const json::Value* v = &tree.value();
    for (uint32_t step : path) {
        // The steps were counted in simdjson's tree and are applied to the Json tree, which works
        // as long as both list members in file order. The bounds checks fall back to the bare name
        // if they differ.
        if (v->isObject() && step < v->members.size()) v = &v->members[step].second;
        else if (v->isArray() && step < v->items.size()) v = &v->items[step];
        else return where;
    }
    auto [line, col] = json::lineColumn(text, v->offset);
    return where + ":" + std::to_string(line) + ":" + std::to_string(col);
}

Result<AudioData> read(std::string_view text, const std::string& where, bool decode) {
    // A UTF-8 byte-order mark (editors on some systems write one) is not part of the JSON,
    // as for scene files. Positions in errors still come from the whole text, whose
    // reader skips the mark and does not count it as a column.
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    // simdjson reads some bytes past the end of its input, so the text is copied into a buffer
    // with that padding.
    simdjson::padded_string padded(body);
    // The parser owns the document that root and the walker's elements point into, so it must live
    // until run has returned.
    dom::parser parser;
    dom::element root;
    if (auto e = parser.parse(padded).get(root)) {
        // The Json tree parser says where the text breaks.
        auto tree = parseTree(text, where);
        // If the Json parser refuses the text too, its error carries the position. If it accepts
        // what simdjson refused, the simdjson message is used without one.
        if (!tree) return tree.error();
        return makeError(where, std::string("not valid JSON: ") + simdjson::error_message(e));
    }
    AudioData out;
    Walker w(decode);
    if (!w.run(root, out)) return makeError(locate(text, where, w.fault.path), w.fault.what);
    return out;
}

} // namespace

std::string writeAudioData(const AudioData& data) {
    std::string out;
    size_t values = 0;
    for (int r = 0; r < kFrequencyRangeCount; ++r)
        for (const Array& a : data.GetSampleArray(static_cast<FrequencyRange>(r)))
            values += a.formattedData.empty() ? a.data.size() : a.formattedData.size();
    // An estimate to avoid regrowing: a value like "-0.123" with quotes and comma takes 9 bytes,
    // and a beat has 58 bytes of fixed text plus its two values. Longer values only cost a
    // reallocation.
    out.reserve(256 + data.beats.size() * 80 + values * 9);

    out += "{\"clipLength\":";
    // clipLength is a plain JSON number at full float precision, unlike the three-decimal texts
    // used for beats and frames.
    appendFloat(out, data.clipLength);
    out += ",\"bufferSize\":";
    out += std::to_string(data.bufferSize);
    out += ",\"abs\":";
    out += data.abs ? "true" : "false";
    out += ",\"beats\":[";
    for (size_t i = 0; i < data.beats.size(); ++i) {
        const Beat& b = data.beats[i];
        if (i) out += ',';
        // The numbers are written as 0 and the real values follow as texts, so a reader has to
        // decode the texts to get the beat's time and volume.
        out += "{\"time\":0,\"volume\":0,\"formattedTime\":";
        appendText(out, b.formattedTime, b.time);
        out += ",\"formattedVolume\":";
        appendText(out, b.formattedVolume, b.volume);
        out += '}';
    }
    out += ']';
    // Every list is written, an empty one as [], in the order of the enum.
    for (int r = 0; r < kFrequencyRangeCount; ++r) {
        out += ",\"";
        out += kAudioDataListNames[r];
        out += "\":";
        appendFrames(out, data.GetSampleArray(static_cast<FrequencyRange>(r)));
    }
    out += '}';
    return out;
}

Result<AudioData> readAudioData(std::string_view text, const std::string& where) {
    // Decoded form: beats and frames hold floats, and their texts are empty.
    return read(text, where, true);
}

Result<AudioData> readCompressedAudioData(std::string_view text, const std::string& where) {
    // Compressed form: for text made by writeAudioData, time and volume are 0 here until the beats
    // are decompressed.
    return read(text, where, false);
}
