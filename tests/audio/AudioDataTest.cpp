// Recorded analysis data: compressed values, the time -> frame lookup, and the stored
// text (write, read, and every way a text can be wrong).
#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "audio/AudioData.h"
#include "host/core/Log.h"

namespace {

// Shorthand that gives a frame as a std::vector<float>, so expected data compares directly with
// EXPECT_EQ and a braced list of values can be passed on as one argument.
std::vector<float> frame(std::initializer_list<float> v) { return std::vector<float>(v); }

// A decoded recording: 5 Bass frames whose first value is the frame number, over 10 s.
AudioData fiveFrames() {
    // Five frames span the clip from end to end, so there are four gaps: 10 s / 4 = 2.5 s, and
    // frame k sits at 2.5 * k seconds. The lookup tests below rely on this spacing.
    AudioData d(nullptr, 10.0f);
    // Matches the three values per frame and sets how long the zero frame is that a lookup past
    // the end returns.
    d.bufferSize = 3;
    // The false flag stores the values as numbers, so a lookup works without calling Decompress
    // first.
    for (int k = 0; k < 5; ++k) d.bassSamples.emplace_back(frame({float(k), 0.5f, -0.5f}), false);
    return d;
}

// Runs the same checks under several process locales. A writer or reader that followed the C
// locale would produce or expect "0,500" under a comma locale, and stored recordings would not
// carry over between machines.
TEST(CompressedValue, ThreeDecimalsRoundedAndLocaleFree) {
    struct Case {
        float in;
        const char* text;
    };
    // NaN and infinity are written as "0.000" because the reader refuses "nan" and "inf"; without
    // that a single bad sample would make the whole text unreadable. 0.0004 and 0.0006 lie on
    // either side of half a thousandth, so one drops to zero and the other rounds up to "0.001".
    const Case cases[] = {
        {0.5f, "0.500"},     {1.0f, "1.000"},      {0.0f, "0.000"},   {1.2344f, "1.234"},
        {1.2346f, "1.235"},  {-2.75f, "-2.750"},   {0.0004f, "0.000"}, {0.0006f, "0.001"},
        {123.4567f, "123.457"}, {std::numeric_limits<float>::quiet_NaN(), "0.000"},
        {std::numeric_limits<float>::infinity(), "0.000"},
    };
    // Counts the locales that really switched the C library to a comma, so a run that proved
    // nothing beyond "C" can say so at the end.
    int commaLocales = 0;
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        // Where a comma locale is not installed, setlocale fails and "C" stays: still a check.
        if (std::setlocale(LC_ALL, locale)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.1f", 0.5);
            if (std::string(buf) == "0,5") ++commaLocales; // the C library really uses a comma now
        }
        // Covers both number paths at once: clipLength is stored as a plain JSON number, the beat
        // as a quoted three-decimal text. 2.5 and 1.25 are exact in binary, so exact comparison
        // holds after the round trip.
        AudioData d(nullptr, 2.5f);
        d.RecordBeat(1.25f, 0.5f);
        const std::string text = writeAudioData(d);
        EXPECT_NE(text.find("\"1.250\""), std::string::npos) << locale;
        auto back = readAudioData(text, "x.json");
        ASSERT_TRUE(back) << locale;
        EXPECT_EQ(back->clipLength, 2.5f);
        EXPECT_EQ(back->beats[0].time, 1.25f);
        for (const Case& c : cases) {
            EXPECT_EQ(compressValue(c.in), c.text) << c.in << " in " << locale;
            auto back = readCompressedValue(c.text);
            ASSERT_TRUE(back) << c.text;
        }
        EXPECT_FLOAT_EQ(*readCompressedValue("2.500"), 2.5f);
    }
    // The locale belongs to the whole process, so it is put back; tests that run later in the same
    // binary would otherwise inherit the last one set.
    std::setlocale(LC_ALL, "C");
    if (commaLocales == 0) std::printf("note: no comma-decimal locale installed; checked under \"C\" only\n");
}

// The text must be a number from its first character to its last. A leading space, a trailing
// letter or a comma makes it refused rather than read up to the odd character.
TEST(CompressedValue, RejectsWhatIsNotANumber) {
    // "1e99" is well formed but too large for a float, so it is refused along with the malformed
    // ones.
    for (const char* bad : {"", "abc", "1,5", "1.5x", " 1.5", "nan", "inf", "-inf", "1e99", "--1"})
        EXPECT_FALSE(readCompressedValue(bad)) << '"' << bad << '"';
    // The reader takes more than the writer makes: an exponent or a missing fraction is accepted,
    // although compressValue gives three decimals.
    for (const char* good : {"1", "-0.5", "2.000", "1e-3", "-0.000"})
        EXPECT_TRUE(readCompressedValue(good)) << good;
}

// The two ends of the range are treated differently: a value too small loses nothing that matters
// and becomes 0, while a value too large has no usable float and fails. The fault text must tell
// "too large" apart from "not a number".
TEST(CompressedValue, BelowTheFloatRangeReadsAsZeroBeyondItIsRefused) {
    struct Case {
        const char* text;
        // Empty when the text must be refused.
        std::optional<float> value;
        const char* fault; // when refused
    };
    // Judged by the value, not by the exponent as written: "0.001e42" is 1e39 and too large,
    // "12e-48" is 1.2e-47 and reads as 0. "1e-40" is below the normal float range but still
    // representable, so it must be kept and not flushed to zero. In "1e-50x" the stray letter
    // counts before the tiny value does.
    const Case cases[] = {
        {"1e-50", 0.0f, ""},          {"-1e-50", 0.0f, ""},        {"0.00000000000000000000000000000000000000000000000001", 0.0f, ""},
        {"1e-400", 0.0f, ""},         {"12e-48", 0.0f, ""},        {"1e-40", 1e-40f, ""},
        {"3.4e38", 3.4e38f, ""},      {"1e39", std::nullopt, "is outside the range of a float"},
        {"-1e39", std::nullopt, "is outside the range of a float"},
        {"0.001e42", std::nullopt, "is outside the range of a float"},
        {"1e400", std::nullopt, "is outside the range of a float"},
        {"1e-50x", std::nullopt, "is not a number"}, {"one", std::nullopt, "is not a number"},
    };
    for (const Case& c : cases) {
        auto v = readCompressedValue(c.text);
        // Stops the test on a mismatch, so below this point both optionals are filled or both are
        // empty and the dereference is valid.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v) EXPECT_EQ(*v, *c.value) << c.text;
        else EXPECT_STREQ(compressedValueFault(c.text), c.fault) << c.text;
    }
}

// With the true flag a beat holds its values as texts and leaves the numbers at 0 until
// Decompress. The trip costs precision: 1.23456 becomes "1.235" and comes back as 1.235.
TEST(BeatRecord, CompressedBeatDecodesToTheMillisecond) {
    Beat b(1.23456f, 0.0004f, true);
    EXPECT_EQ(b.time, 0.0f);
    EXPECT_EQ(b.volume, 0.0f);
    EXPECT_EQ(b.formattedTime, "1.235");
    EXPECT_EQ(b.formattedVolume, "0.000");
    EXPECT_TRUE(b.Decompress());
    EXPECT_FLOAT_EQ(b.time, 1.235f);
    EXPECT_EQ(b.volume, 0.0f); // below half a thousandth

    // With the false flag it is the other way round: the numbers are set and the texts stay empty.
    Beat plain(2.5f, 0.25f, false);
    EXPECT_EQ(plain.time, 2.5f);
    EXPECT_TRUE(plain.formattedTime.empty());
    EXPECT_TRUE(plain.Decompress()); // no texts: values stay
    EXPECT_EQ(plain.time, 2.5f);
    EXPECT_EQ(plain.volume, 0.25f);
}

// A frame is either in text form or in number form. Decompress moves it from the first to the
// second and clears the texts, and empty texts are how a later call knows that the numbers must be
// left alone.
TEST(ArrayRecord, CompressDecodeAndDecodeTwice) {
    Array a(frame({0.1234f, -1.0f, 0.5f}), true);
    EXPECT_TRUE(a.data.empty());
    ASSERT_EQ(a.formattedData.size(), 3u);
    EXPECT_EQ(a.formattedData[0], "0.123");
    EXPECT_TRUE(a.Decompress());
    EXPECT_TRUE(a.formattedData.empty());
    ASSERT_EQ(a.data.size(), 3u);
    EXPECT_FLOAT_EQ(a.data[0], 0.123f);
    EXPECT_FLOAT_EQ(a.data[1], -1.0f);
    // A second decode finds no texts; the numbers must survive it.
    EXPECT_TRUE(a.Decompress());
    EXPECT_EQ(a.data.size(), 3u);

    // One unreadable text makes Decompress return false, but the frame keeps its length: the bad
    // value becomes 0 in its place, so the values around it do not shift.
    Array bad;
    bad.formattedData = {"1.000", "x"};
    EXPECT_FALSE(bad.Decompress());
    EXPECT_EQ(bad.data, frame({1.0f, 0.0f}));
}

// The range is cast from a plain int, so values outside the enum can reach RecordSamples and must
// still land in some list.
TEST(AudioDataRecord, RecordSamplesSelectsTheListOfTheRange) {
    AudioData d(nullptr, 4.0f);
    // Eleven calls, -1 to 9: seven go to the lists of ranges 0 to 6, and the remaining four (-1,
    // 7, 8, 9) share decibalSamples in call order.
    for (int r = -1; r <= 9; ++r) d.RecordSamples(static_cast<FrequencyRange>(r), frame({float(r)}));
    for (int r = 0; r < 7; ++r) {
        auto& list = d.GetSampleArray(static_cast<FrequencyRange>(r));
        ASSERT_EQ(list.size(), 1u) << r;
        EXPECT_EQ(list[0].formattedData[0], compressValue(float(r)));
    }
    // Decibal and every value outside 0..6 land in decibalSamples.
    ASSERT_EQ(d.decibalSamples.size(), 4u);
    EXPECT_EQ(d.decibalSamples[0].formattedData[0], "-1.000");
    EXPECT_EQ(d.decibalSamples[1].formattedData[0], "7.000");
    d.RecordBeat(1.5f, 0.25f);
    // One call decodes the beats and the sample lists together. Bass is range 1, so its single
    // frame holds 1.0.
    EXPECT_TRUE(d.Decompress());
    EXPECT_FLOAT_EQ(d.beats[0].time, 1.5f);
    EXPECT_FLOAT_EQ(d.bassSamples[0].data[0], 1.0f);
}

// The frame is the last one at or before the time, not the nearest: 2.499 s is still frame 0, and
// 9.99 s is 9.99 / 2.5 = 3.996, so frame 3. The end itself belongs to the clip and gives frame 4;
// 10.001 s is past it. Negative times and NaN fall back to frame 0.
TEST(AudioDataLookup, TimesToFramesOnTheEvenGrid) {
    const AudioData d = fiveFrames();
    struct Case {
        float time;
        int frame; // -1: the zero frame past the end
    };
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 0}, {2.499f, 0}, {2.5f, 1}, {4.99f, 1}, {5.0f, 2}, {7.5f, 3},
        {9.99f, 3}, {10.0f, 4}, {10.001f, -1}, {100.0f, -1}, {-3.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        auto f = d.GetSamples(FrequencyRange::Bass, c.time);
        ASSERT_TRUE(f) << c.time;
        ASSERT_EQ(f->size(), 3u) << c.time;
        // Past the end the caller still gets a frame of the usual size, filled with zeros, so it
        // can index it without a special case.
        if (c.frame < 0) {
            EXPECT_EQ((*f)[0], 0.0f);
            EXPECT_EQ((*f)[1], 0.0f);
        } else {
            EXPECT_EQ((*f)[0], float(c.frame)) << "time " << c.time;
        }
    }
}

TEST(AudioDataLookup, ATimeOnTheGridReadsItsFrameDespiteRounding) {
    // 121 frames over 12 s: a 0.1 s grid. k / 10 in double is not k tenths exactly, and
    // (k / 10) / 12 * 120 falls a hair under k for 18 of the points; each must still read
    // frame k. A clock a microsecond short counts as on the point, a tenth of a
    // millisecond short does not.
    AudioData d(nullptr, 12.0f);
    d.bufferSize = 1;
    // RecordSamples stores texts, hence the Decompress before the first lookup. Whole numbers
    // survive the three decimals unchanged, so each frame can be recognised by its value.
    for (int k = 0; k <= 120; ++k) d.RecordSamples(FrequencyRange::Bass, {float(k)});
    EXPECT_TRUE(d.Decompress());
    for (int k = 0; k <= 120; ++k) {
        auto f = d.GetSamples(FrequencyRange::Bass, k / 10.0);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->front(), float(k)) << "time " << k / 10.0;
    }
    // In frames these times are 6.99999999 and 6.999. The first is close enough to count as 7, the
    // second must stay in frame 6; a wider tolerance would show frames early.
    EXPECT_EQ(d.GetSamples(FrequencyRange::Bass, 0.7 - 1e-9)->front(), 7.0f);
    EXPECT_EQ(d.GetSamples(FrequencyRange::Bass, 0.7 - 1e-4)->front(), 6.0f);
}

// The result points into the record's own storage, so it is usable only while the record lives and
// its lists are not changed.
TEST(AudioDataLookup, FramesAreTheStoredOnesReadOnly) {
    const AudioData d = fiveFrames();
    auto f = d.GetSamples(FrequencyRange::Bass, 5.0f);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->data(), d.bassSamples[2].data.data()); // a view, not a copy
    // Checked at compile time: a caller cannot write through the view into the recording.
    static_assert(std::is_same_v<decltype(f->data()), const float*>);
}

// With a single frame there are no gaps to divide the clip into, so every time from 0 up to and
// including the end must give that frame.
TEST(AudioDataLookup, OneFrameServesTheWholeSong) {
    AudioData d(nullptr, 3.0f);
    d.bufferSize = 1;
    d.midSamples.emplace_back(frame({7.0f}), false);
    for (float t : {0.0f, 1.0f, 2.9f, 3.0f}) EXPECT_EQ((*d.GetSamples(FrequencyRange::Midrange, t))[0], 7.0f);
}

// Only Bass has frames here. A lookup in an empty list returns nothing and logs one error, which a
// caller can tell apart from silence.
TEST(AudioDataLookup, MissingRangeLogsAndGivesNothing) {
    const AudioData d = fiveFrames();
    LogCapture log;
    EXPECT_FALSE(d.GetSamples(FrequencyRange::High, 1.0f));
    // 42 has no name in the enum, so the message shows the number instead.
    EXPECT_FALSE(d.GetSamples(static_cast<FrequencyRange>(42), 1.0f));
    ASSERT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_EQ(log.lines()[0].text, "Error: samples in the FrequencyRange: High were not recorded for this file");
    EXPECT_EQ(log.lines()[1].text, "Error: samples in the FrequencyRange: 42 were not recorded for this file");
    // A fresh capture, so the two errors above are not counted in the check that follows.
    LogCapture none;
    // Past the end the zero frame comes first, even for a range with no frames.
    EXPECT_TRUE(d.GetSamples(FrequencyRange::High, 11.0f));
    EXPECT_EQ(none.count(LogLevel::Error), 0);
}

// Without a positive length a time cannot be placed on the grid. The result is present but empty,
// unlike the missing result for a range that was not recorded, so this case is not reported as a
// failure.
TEST(AudioDataLookup, UnusableLengthReadsAsSilence) {
    for (float len : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        AudioData d = fiveFrames();
        d.clipLength = len;
        auto f = d.GetSamples(FrequencyRange::Bass, 1.0f);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->empty()) << len;
    }
    AudioData huge = fiveFrames();
    // At 20 s the 10 s clip is over and the zero frame would take its size from bufferSize; a
    // negative size must give an empty frame, not a huge allocation.
    huge.bufferSize = -5;
    EXPECT_TRUE(huge.GetSamples(FrequencyRange::Bass, 20.0f)->empty());
}

// ---- the stored text ---------------------------------------------------------------------

const char* kSmallText = R"({
  "clipLength": 10.0,
  "bufferSize": 2,
  "abs": true,
  "somethingElse": {"ignored": [1, 2, 3]},
  "beats": [
    {"time": 0, "volume": 0, "formattedTime": "1.000", "formattedVolume": "0.250"},
    {"time": 0, "volume": 0, "formattedTime": "2.500", "formattedVolume": "0.000"}
  ],
  "bassSamples": [
    {"data": [], "formattedData": ["0.100", "0.200"]},
    {"data": [], "formattedData": ["0.300", "-0.400"]}
  ],
  "decibalSamples": [{"data": [9, 9], "formattedData": []}]
})";

// The text also holds a member the reader does not know, "somethingElse", which must be passed
// over without an error. readAudioData hands back numbers and drops the texts.
TEST(AudioDataText, ReadsAndDecodesAStoredText) {
    auto r = readAudioData(kSmallText, "song.json");
    ASSERT_TRUE(r) << r.error().message();
    const AudioData& d = *r;
    EXPECT_EQ(d.clipLength, 10.0f);
    EXPECT_EQ(d.bufferSize, 2);
    EXPECT_TRUE(d.abs);
    ASSERT_EQ(d.beats.size(), 2u);
    EXPECT_FLOAT_EQ(d.beats[1].time, 2.5f);
    EXPECT_FLOAT_EQ(d.beats[0].volume, 0.25f);
    EXPECT_TRUE(d.beats[0].formattedTime.empty());
    ASSERT_EQ(d.bassSamples.size(), 2u);
    EXPECT_EQ(d.bassSamples[1].data, frame({0.3f, -0.4f}));
    EXPECT_TRUE(d.bassSamples[1].formattedData.empty());
    // A frame stored as plain numbers (no texts) keeps them.
    EXPECT_EQ(d.decibalSamples[0].data, frame({9, 9}));
    EXPECT_TRUE(d.subBassSamples.empty()); // absent list: empty

    // The compressed reader keeps the texts and leaves the numbers as stored, here 0. Calling
    // Decompress afterwards must lead to the same numbers as readAudioData.
    auto c = readCompressedAudioData(kSmallText, "song.json");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->beats[1].formattedTime, "2.500");
    EXPECT_EQ(c->beats[1].time, 0.0f);
    EXPECT_EQ(c->bassSamples[0].formattedData.size(), 2u);
    EXPECT_TRUE(c->Decompress());
    EXPECT_EQ(c->bassSamples[1].data, d.bassSamples[1].data);
}

// The values are chosen to lose digits on the first write: 1.0004 becomes "1.000", 0.33333 becomes
// "0.333" and 1e-5 becomes "0.000".
TEST(AudioDataText, WriteThenReadRoundTrip) {
    AudioData rec(nullptr, 187.25f);
    rec.bufferSize = 4;
    rec.RecordBeat(0.5f, 0.1f);
    rec.RecordBeat(1.0004f, 0.33333f);
    for (int r = 0; r < kFrequencyRangeCount; ++r)
        for (int k = 0; k < 3; ++k)
            rec.RecordSamples(static_cast<FrequencyRange>(r), frame({0.001f * k, -1.5f, 1e-5f, float(r)}));
    const std::string text = writeAudioData(rec);

    auto back = readAudioData(text, "written.json");
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->clipLength, 187.25f);
    EXPECT_EQ(back->bufferSize, 4);
    ASSERT_EQ(back->beats.size(), 2u);
    EXPECT_FLOAT_EQ(back->beats[1].time, 1.0f);
    EXPECT_FLOAT_EQ(back->beats[1].volume, 0.333f);
    for (int r = 0; r < kFrequencyRangeCount; ++r) {
        auto& list = back->GetSampleArray(static_cast<FrequencyRange>(r));
        ASSERT_EQ(list.size(), 3u);
        // The third frame, k = 2: 0.001 * 2 gives 0.002, and 1e-5 has been rounded away.
        EXPECT_EQ(list[2].data, frame({0.002f, -1.5f, 0.0f, float(r)})) << r;
    }

    // Writing the decoded record gives the very same text as the compressed one.
    EXPECT_EQ(writeAudioData(*back), text);
    // And the writer leaves the numeric members at 0 and empty, as stored texts do.
    EXPECT_NE(text.find(R"({"time":0,"volume":0,"formattedTime":"0.500","formattedVolume":"0.100"})"),
              std::string::npos);
    // The first frame of range 0, with k = 0. The compact string also pins the member order and
    // the absence of spaces.
    EXPECT_NE(text.find(R"({"data":[],"formattedData":["0.000","-1.500","0.000","0.000"]})"),
              std::string::npos);
}

// The members may arrive in either order, so the reader cannot simply let the last one win.
// Numbers count only where no text is given.
TEST(AudioDataText, TextsOverrideNumbersWhateverTheMembersOrder) {
    // Beats and frames with both forms, numbers first and texts first: the texts win.
    const char* text = R"({"clipLength": 10, "bufferSize": 2,
        "beats": [{"time": 7, "volume": 8, "formattedTime": "1.500", "formattedVolume": "0.250"},
                  {"formattedTime": "2.500", "formattedVolume": "0.750", "time": 9, "volume": 9}],
        "bassSamples": [{"data": [7, 7], "formattedData": ["0.100", "-0.200"]},
                        {"formattedData": ["0.300", "-0.400"], "data": [9, 9]},
                        {"formattedData": [], "data": [5, 6]}]})";
    auto decoded = readAudioData(text, "both.json");
    ASSERT_TRUE(decoded) << decoded.error().message();
    auto compressed = readCompressedAudioData(text, "both.json");
    ASSERT_TRUE(compressed) << compressed.error().message();
    EXPECT_TRUE(compressed->Decompress());
    // Both ways of reading must agree; the label tells which one failed.
    for (const AudioData* d : {&*decoded, &*compressed}) {
        const char* which = d == &*decoded ? "decoded on reading" : "decoded by Decompress";
        ASSERT_EQ(d->beats.size(), 2u) << which;
        EXPECT_EQ(d->beats[0].time, 1.5f) << which;
        EXPECT_EQ(d->beats[0].volume, 0.25f) << which;
        EXPECT_EQ(d->beats[1].time, 2.5f) << which;
        EXPECT_EQ(d->beats[1].volume, 0.75f) << which;
        ASSERT_EQ(d->bassSamples.size(), 3u) << which;
        EXPECT_EQ(d->bassSamples[0].data, frame({0.1f, -0.2f})) << which;
        EXPECT_EQ(d->bassSamples[1].data, frame({0.3f, -0.4f})) << which;
        EXPECT_EQ(d->bassSamples[2].data, frame({5, 6})) << which; // no texts: the numbers stand
    }
}

TEST(AudioDataText, AByteOrderMarkIsSkippedAndPositionsIgnoreIt) {
    const std::string bom = "\xEF\xBB\xBF";
    auto good = readAudioData(bom + kSmallText, "bom.json");
    ASSERT_TRUE(good) << good.error().message();
    EXPECT_EQ(good->clipLength, 10.0f);
    EXPECT_FLOAT_EQ(good->beats[1].time, 2.5f);
    EXPECT_EQ(good->bassSamples[1].data, frame({0.3f, -0.4f}));
    auto compressed = readCompressedAudioData(bom + kSmallText, "bom.json");
    ASSERT_TRUE(compressed) << compressed.error().message();
    // A fault after the mark is placed as in the same text without it.
    const std::string bad = "{\"clipLength\": 10,\n\"beats\": [{\"formattedTime\": \"x\"}]}";
    auto plain = readAudioData(bad, "bom.json");
    auto marked = readAudioData(bom + bad, "bom.json");
    ASSERT_FALSE(plain);
    ASSERT_FALSE(marked);
    // Columns count from 1 and point at the opening quote of the bad value: the array and object
    // openings end at column 11, the key with its colon and space takes 17 more, so "x" starts at
    // 29.
    EXPECT_EQ(marked.error().where, "bom.json:2:29");
    EXPECT_EQ(marked.error().message(), plain.error().message());
    // A mark alone, or one in the middle, is still not JSON.
    EXPECT_FALSE(readAudioData(bom, "bom.json"));
    EXPECT_FALSE(readAudioData("{\"clipLength\": 10," + bom + "\"abs\": true}", "bom.json"));
}

// Covers the text form and the plain number form, which must follow the same rule. A tiny value
// does not make the file unreadable.
TEST(AudioDataText, NumbersTooSmallForAFloatReadAsZero) {
    auto r = readAudioData(R"({"clipLength": 10, "bufferSize": 2,
        "beats": [{"formattedTime": "1e-50", "formattedVolume": "0.5"}, {"time": 1e-50, "volume": -1e-60}],
        "midSamples": [{"formattedData": ["1e-50", "0.25"]}, {"data": [1e-50, 0.5]}]})",
                           "tiny.json");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->beats[0].time, 0.0f);
    EXPECT_EQ(r->beats[0].volume, 0.5f);
    EXPECT_EQ(r->beats[1].time, 0.0f);
    // Passes for either sign of zero, since -0.0 equals 0.0.
    EXPECT_EQ(r->beats[1].volume, 0.0f);
    EXPECT_EQ(r->midSamples[0].data, frame({0.0f, 0.25f}));
    EXPECT_EQ(r->midSamples[1].data, frame({0.0f, 0.5f}));
}

TEST(AudioDataText, BadTextsNameTheFileThePlaceAndTheFault) {
    struct Case {
        const char* text;
        // Compared as a prefix, so "f.json:2:" fixes the line and leaves the column open.
        const char* where; // expected "where" of the error
        const char* what;  // a fragment of the message
    };
    // The place is that of the offending value, not of its key: in {"clipLength": "10"} the value
    // starts at column 16. A missing clipLength has no place, so just the file is named. An empty
    // fragment leaves the wording open.
    const Case cases[] = {
        {"", "f.json:1:1", "empty"},
        {"{\"clipLength\": 1,\n \"beats\": [}", "f.json:2:", ""},
        {"[1, 2]", "f.json:1:1", "expected a JSON object"},
        {"{\"clipLength\": \"10\"}", "f.json:1:16", "clipLength must be a number"},
        {"{\"clipLength\": 10, \"bufferSize\": 1.5}", "f.json:1:34", "bufferSize must be a whole number"},
        {"{\"clipLength\": 10, \"bufferSize\": -1}", "f.json:1:34", "bufferSize"},
        {"{\"clipLength\": 10, \"bufferSize\": 100000000}", "f.json:1:34", "bufferSize"},
        {"{\"clipLength\": 10, \"abs\": 1}", "f.json:1:27", "abs must be true or false"},
        {"{\"clipLength\": 0}", "f.json:1:16", "clipLength must be a positive number of seconds, found 0"},
        {"{\"clipLength\": -2.5}", "f.json:1:16", "positive"},
        {"{\"bufferSize\": 4}", "f.json", "clipLength is missing"},
        {"{\"clipLength\": 10, \"beats\": {}}", "f.json:1:29", "beats must be an array"},
        {"{\"clipLength\": 10, \"beats\": [{\"formattedTime\": 1}]}", "f.json:1:48", "beats[0].formattedTime must be a string"},
        {"{\"clipLength\": 10,\n\"beats\": [{\"formattedTime\": \"1.0\"}, {\"formattedTime\": \"one\"}]}",
         "f.json:2:55", "beats[1].formattedTime: \"one\" is not a number"},
        {"{\"clipLength\": 10, \"midSamples\": [{\"formattedData\": [\"0.1\", 5]}]}", "f.json:1:61",
         "midSamples[0].formattedData[1] must be a string"},
        {"{\"clipLength\": 10, \"midSamples\": [{\"formattedData\": [\"0,100\"]}]}", "f.json:1:54",
         "midSamples[0].formattedData[0]: \"0,100\" is not a number"},
        {"{\"clipLength\": 10, \"highSamples\": [{\"data\": [1, \"2\"]}]}", "f.json:1:49",
         "highSamples[0].data[1] must be a number"},
        {"{\"clipLength\": 10, \"highSamples\": [[1]]}", "f.json:1:36", "highSamples[0] must be an object"},
        {"{\"clipLength\": 10} trailing", "f.json:1:", ""},
        // Numbers a float cannot hold, as numbers and as texts.
        {"{\"clipLength\": 10, \"beats\": [{\"time\": 1e39}]}", "f.json:1:39",
         "beats[0].time: 1e+39 is outside the range of a float"},
        {"{\"clipLength\": 10, \"beats\": [{\"time\": 1, \"volume\": -5e38}]}", "f.json:1:52",
         "beats[0].volume: -5e+38 is outside the range of a float"},
        {"{\"clipLength\": 10,\n\"highSamples\": [{\"data\": [1, 1e39]}]}", "f.json:2:30",
         "highSamples[0].data[1]: 1e+39 is outside the range of a float"},
        {"{\"clipLength\": 10, \"beats\": [{\"formattedTime\": \"1e39\"}]}", "f.json:1:48",
         "beats[0].formattedTime: \"1e39\" is outside the range of a float"},
        {"{\"clipLength\": 10, \"midSamples\": [{\"formattedData\": [\"0.5\", \"-1e39\"]}]}", "f.json:1:61",
         "midSamples[0].formattedData[1]: \"-1e39\" is outside the range of a float"},
        {"{\"clipLength\": 1e39}", "f.json:1:16", "clipLength must be a positive number of seconds, found 1e+39"},
        {"{\"clipLength\": 10, \"x\": [nul]}", "f.json", ""}, // a literal the tree parser throws on
    };
    for (const Case& c : cases) {
        auto r = readAudioData(c.text, "f.json");
        ASSERT_FALSE(r) << c.text;
        // rfind with position 0 can match only at the start, so a result of 0 means that the place
        // begins with the expected text.
        EXPECT_EQ(r.error().where.rfind(c.where, 0), 0u) << c.text << " -> " << r.error().message();
        EXPECT_NE(r.error().what.find(c.what), std::string::npos) << c.text << " -> " << r.error().message();
        // The compressed reader must refuse the same texts. It leaves the values undecoded, yet
        // still checks them, so a bad one shows up on reading and not later in Decompress.
        auto rc = readCompressedAudioData(c.text, "f.json");
        EXPECT_FALSE(rc) << c.text;
    }
}

} // namespace
