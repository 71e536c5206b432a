// Ogg Opus decoding straight through libogg and libopus, for AudioFile.cpp only.
//
// Mono and stereo streams (nearly every Opus file) go through the plain Opus decoder:
// the multistream decoder works out its streams' layout again on every packet, which
// costs more than decoding the packet. Files with more channels use the multistream
// decoder. The output is 48 kHz (Opus's own rate), with the pre-skip removed, the end
// trimmed to the last page's granule position and the header's output gain applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace oggopus {

// Reads up to n bytes into buf and returns how many it read (0 at the end); rewind()
// goes back to the start and says whether it could.
struct ByteReader {
    std::function<size_t(void* buf, size_t n)> read;
    std::function<bool()> rewind;
};

// True when the first bytes are an Ogg page whose first packet is an Opus header.
bool isOggOpus(const unsigned char* head, size_t n);
// The first bytes isOggOpus needs to tell.
constexpr size_t kSniffBytes = 27 + 255 + 8;

struct Info {
    int channels = 0;
    int64_t frames = 0; // from the granule positions of the pages (exact for a whole file)
};

class Decoder {
public:
    // Reads the headers and walks the page headers to the end for the length. An error
    // text (what is wrong, for the caller to prefix with the file's name) on failure;
    // `name` goes into the one warning a file with damaged packets gets.
    static std::unique_ptr<Decoder> open(ByteReader in, const std::string& name, std::string& error);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const Info& info() const { return m_info; }
    // Up to `frames` interleaved frames into out; 0 at the end or on an error (error()
    // then says what).
    int64_t read(float* out, int64_t frames);
    const std::string& error() const { return m_error; }

private:
    struct State;
    explicit Decoder(std::unique_ptr<State> s);
    std::unique_ptr<State> m_s;
    Info m_info;
    std::string m_error;
};

} // namespace oggopus
