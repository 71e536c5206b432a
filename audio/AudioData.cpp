#include "audio/AudioData.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "host/core/Log.h"

const char* const kAudioDataListNames[kFrequencyRangeCount] = {
    "subBassSamples", "bassSamples", "lowMidSamples", "midSamples",
    "upperMidSamples", "highSamples", "veryHighSamples", "decibalSamples",
};

std::string compressValue(float value) {
    if (!std::isfinite(value)) return "0.000";
    // to_chars formats the exact binary value, independent of the C locale.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    if (r.ec != std::errc()) return "0.000"; // cannot happen for a finite float in 64 chars
    return std::string(buf, r.ptr);
}

namespace {

// The power of ten of the leading digit of a decimal number text: "0.05" -> -2,
// "1e-50" -> -50, "123.4" -> 2, "12e3" -> 4. Only for texts from_chars read as numbers;
// used to tell an underflow from an overflow.
long long leadingPowerOfTen(std::string_view t) {
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    long long power = 0, intDigits = 0, fracZeros = 0;
    bool inFraction = false, found = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        const char c = t[i];
        if (c == '.') {
            inFraction = true;
        } else if (!inFraction) {
            if (found || c != '0') {
                found = true;
                ++intDigits;
            }
        } else if (!found) {
            if (c == '0') ++fracZeros;
            else found = true;
        }
    }
    power = intDigits > 0 ? intDigits - 1 : -(fracZeros + 1);
    long long exponent = 0;
    if (i < t.size()) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
        for (; i < t.size(); ++i)
            if (exponent < 1000000000) exponent = exponent * 10 + (t[i] - '0');
        if (negative) exponent = -exponent;
    }
    return power + exponent;
}

} // namespace

std::optional<float> readCompressedValue(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Fast path for what the writer produces: [-]digits[.d[d[d]]]. With at most three
    // decimals and a magnitude below 2^24 the double quotient rounds to the same float
    // as a correctly rounded parse (no such decimal lies on a float rounding midpoint,
    // and the double error is far smaller than its distance to one).
    {
        size_t i = 0;
        const bool neg = text[0] == '-';
        if (neg) i = 1;
        uint64_t n = 0;
        int intDigits = 0, fracDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && intDigits < 8) {
            n = n * 10 + static_cast<uint64_t>(text[i] - '0');
            ++i;
            ++intDigits;
        }
        bool simple = intDigits > 0;
        if (simple && i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9' && fracDigits < 3) {
                n = n * 10 + static_cast<uint64_t>(text[i] - '0');
                ++i;
                ++fracDigits;
            }
            if (fracDigits == 0) simple = false;
        }
        if (simple && i == text.size() && n < (uint64_t{1} << 24) * 1000) {
            static constexpr double kScale[4] = {1, 10, 100, 1000};
            const double v = static_cast<double>(n) / kScale[fracDigits];
            return static_cast<float>(neg ? -v : v);
        }
    }
    const char* end = text.data() + text.size();
    float v = 0;
    auto r = std::from_chars(text.data(), end, v);
    if (r.ptr != end) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // A number too small for a float is an underflow: it reads as zero. One too
        // large has no float and is refused.
        if (leadingPowerOfTen(text) >= 0) return std::nullopt;
        return text[0] == '-' ? -0.0f : 0.0f;
    }
    if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

const char* compressedValueFault(std::string_view text) {
    float v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ptr == text.data() + text.size() && r.ec == std::errc::result_out_of_range)
        return "is outside the range of a float";
    return "is not a number";
}

// ---- Beat ------------------------------------------------------------------------------

Beat::Beat(float beatTime, float beatVolume, bool compress) {
    if (compress) {
        formattedTime = compressValue(beatTime);
        formattedVolume = compressValue(beatVolume);
    } else {
        time = beatTime;
        volume = beatVolume;
    }
}

bool Beat::Decompress() {
    bool ok = true;
    auto decode = [&ok](const std::string& text, float& out) {
        if (text.empty()) return;
        auto v = readCompressedValue(text);
        if (!v) ok = false;
        out = v.value_or(0.0f);
    };
    decode(formattedTime, time);
    decode(formattedVolume, volume);
    return ok;
}

json::Value traceValue(const Beat& b) {
    // Through float's shortest text, so 0.1f shows as 0.1 rather than 0.100000001.
    auto num = [](float f) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        double d = 0;
        std::from_chars(buf, r.ptr, d);
        return json::Value::makeNumber(d);
    };
    json::Value v = json::Value::makeObject();
    v.set("time", num(b.time));
    v.set("volume", num(b.volume));
    return v;
}

// ---- Array -----------------------------------------------------------------------------

Array::Array(std::vector<float> input, bool compress) {
    if (compress) {
        formattedData.reserve(input.size());
        for (float v : input) formattedData.push_back(compressValue(v));
    } else {
        data = std::move(input);
    }
}

bool Array::Decompress() {
    if (formattedData.empty()) return true;
    bool ok = true;
    std::vector<float> out(formattedData.size());
    for (size_t i = 0; i < formattedData.size(); ++i) {
        auto v = readCompressedValue(formattedData[i]);
        if (!v) ok = false;
        out[i] = v.value_or(0.0f);
    }
    data = std::move(out);
    formattedData.clear();
    formattedData.shrink_to_fit();
    return ok;
}

// ---- AudioData -------------------------------------------------------------------------

AudioData::AudioData(const AudioRecorder*, float clipLength_) : clipLength(clipLength_) {}

void AudioData::RecordBeat(float time, float volume) { beats.emplace_back(time, volume, true); }

void AudioData::RecordSamples(FrequencyRange freqRange, std::vector<float> data) {
    GetSampleArray(freqRange).emplace_back(std::move(data), true);
}

std::vector<Array>& AudioData::GetSampleArray(FrequencyRange freqRange) {
    switch (freqRange) {
    case FrequencyRange::SubBase: return subBassSamples;
    case FrequencyRange::Bass: return bassSamples;
    case FrequencyRange::LowMidrange: return lowMidSamples;
    case FrequencyRange::Midrange: return midSamples;
    case FrequencyRange::UpperMidrange: return upperMidSamples;
    case FrequencyRange::High: return highSamples;
    case FrequencyRange::VeryHigh: return veryHighSamples;
    default: return decibalSamples;
    }
}

const std::vector<Array>& AudioData::GetSampleArray(FrequencyRange freqRange) const {
    return const_cast<AudioData*>(this)->GetSampleArray(freqRange);
}

void AudioData::DecompressArrayList(std::vector<Array>& list, bool& ok) {
    for (Array& a : list)
        if (!a.Decompress()) ok = false;
}

bool AudioData::Decompress() {
    bool ok = true;
    for (Beat& b : beats)
        if (!b.Decompress()) ok = false;
    DecompressArrayList(subBassSamples, ok);
    DecompressArrayList(bassSamples, ok);
    DecompressArrayList(lowMidSamples, ok);
    DecompressArrayList(midSamples, ok);
    DecompressArrayList(upperMidSamples, ok);
    DecompressArrayList(highSamples, ok);
    DecompressArrayList(veryHighSamples, ok);
    DecompressArrayList(decibalSamples, ok);
    return ok;
}

bool AudioData::hasValidTiming() const {
    return std::isfinite(clipLength) && clipLength > 0 && bufferSize >= 0 &&
           bufferSize <= kMaxRecordedBufferSize;
}

std::optional<std::span<const float>> AudioData::GetSamples(FrequencyRange freqRange,
                                                            double time) const {
    // One shared, read-only block of zeros serves every past-the-end frame.
    static const std::vector<float> zeros(kMaxRecordedBufferSize, 0.0f);
    // A record whose length cannot place a frame (only code can build one: the reader
    // rejects such texts) reads as silence rather than dividing by it.
    if (!hasValidTiming()) return std::span<const float>{};
    if (time > clipLength)
        return std::span<const float>(zeros.data(), static_cast<size_t>(bufferSize));
    const std::vector<Array>& list = GetSampleArray(freqRange);
    const size_t n = list.size();
    if (n == 0) {
        Log::error("Error: samples in the FrequencyRange: " + frequencyRangeName(freqRange) +
                   " were not recorded for this file");
        return std::nullopt;
    }
    // Truncation towards zero picks the last frame at or before the time; a negative or
    // NaN ratio reads frame 0, and the index never leaves the list. A clock summed from
    // frame steps reaches a grid point give or take rounding: a microsecond of slack puts
    // a time a hair short of a point on it (the frame division itself rounds too).
    constexpr double kGridSlack = 1e-6; // seconds
    const double r = (time + kGridSlack) / static_cast<double>(clipLength);
    size_t k = 0;
    if (r > 0) {
        const double kk = r * static_cast<double>(n - 1);
        k = kk >= static_cast<double>(n - 1) ? n - 1 : static_cast<size_t>(kk);
    }
    return std::span<const float>(list[k].data);
}

std::string AudioData::ArrayToString(std::span<const float> data) {
    std::string s = "[";
    for (float v : data) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        s.append(buf, r.ptr);
        s += ',';
    }
    s += ']';
    return s;
}
