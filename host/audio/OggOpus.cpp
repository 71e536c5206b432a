#include "host/audio/OggOpus.h"

#include <ogg/ogg.h>
#include <opus.h>
#include <opus_multistream.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host/core/Log.h"

namespace oggopus {
namespace {

constexpr int kRate = 48000;
constexpr int kMaxPacketFrames = 5760; // 120 ms at 48 kHz, the longest Opus packet
constexpr size_t kPageHeader = 27;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
int64_t le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return int64_t(v);
}
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The identification header, the first packet of every Opus stream.
struct Head {
    int channels = 0;
    int preSkip = 0;
    int gainQ8 = 0; // output gain, dB in Q7.8
    int family = 0;
    int streams = 1, coupled = 0;
    std::array<unsigned char, 255> mapping{};
};

bool parseHead(const unsigned char* p, size_t n, Head& h, std::string& error) {
    if (n < 19 || std::memcmp(p, "OpusHead", 8) != 0) {
        error = "malformed Opus header";
        return false;
    }
    if ((p[8] & 0xF0) != 0) {
        error = "unsupported Opus header version " + std::to_string(p[8]);
        return false;
    }
    h.channels = p[9];
    h.preSkip = le16(p + 10);
    h.gainQ8 = int16_t(le16(p + 16));
    h.family = p[18];
    if (h.channels < 1) {
        error = "Opus header with no channels";
        return false;
    }
    if (h.family == 0) {
        if (h.channels > 2) {
            error = "malformed Opus header: " + std::to_string(h.channels) + " channels without a channel map";
            return false;
        }
        h.streams = 1;
        h.coupled = h.channels - 1;
        h.mapping[0] = 0;
        h.mapping[1] = 1;
        return true;
    }
    if (n < size_t(21 + h.channels)) {
        error = "malformed Opus header: the channel map is cut";
        return false;
    }
    h.streams = p[19];
    h.coupled = p[20];
    if (h.streams < 1 || h.coupled > h.streams || h.streams + h.coupled > 255) {
        error = "malformed Opus header: " + std::to_string(h.streams) + " streams, " + std::to_string(h.coupled) +
                " coupled";
        return false;
    }
    std::memcpy(h.mapping.data(), p + 21, size_t(h.channels));
    return true;
}

// One stream that the plain decoder can take: its channels are one stream's, in order.
bool plainLayout(const Head& h) {
    if (h.streams != 1 || h.channels > 2 || h.coupled != h.channels - 1) return false;
    for (int c = 0; c < h.channels; ++c)
        if (h.mapping[size_t(c)] != c) return false;
    return true;
}

} // namespace

bool isOggOpus(const unsigned char* head, size_t n) {
    if (n < kPageHeader || std::memcmp(head, "OggS", 4) != 0 || (head[5] & 0x02) == 0) return false;
    const size_t segs = head[26];
    const size_t body = kPageHeader + segs;
    return n >= body + 8 && std::memcmp(head + body, "OpusHead", 8) == 0;
}

struct Decoder::State {
    ByteReader in;
    std::string name;
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    bool streamOpen = false;
    int serial = 0;
    int packetsInLink = 0; // 0: the head is next, 1: the tags, then audio
    bool linkEnded = false;
    bool ended = false;
    Head head;
    OpusDecoder* plain = nullptr;
    OpusMSDecoder* multi = nullptr;
    int channels = 0;
    std::vector<float> pcm;
    int64_t pcmPos = 0, pcmLen = 0; // frames
    int64_t toSkip = 0;             // frames still to drop at the start of the link
    int64_t decoded = 0;            // frames decoded in this link, pre-skip included
    bool sawGranule = false;
    int64_t granuleBase = 0;        // the link's first granule position minus what preceded it
    int64_t damaged = 0;

    State() { ogg_sync_init(&sync); }
    ~State() {
        closeDecoder();
        if (streamOpen) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
        if (damaged > 0)
            Log::warning(name + ": " + std::to_string(damaged) + " damaged Opus packets (filled in by the decoder)");
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void closeDecoder() {
        if (plain) opus_decoder_destroy(plain);
        if (multi) opus_multistream_decoder_destroy(multi);
        plain = nullptr;
        multi = nullptr;
    }

    // Next page of the file into `page`; false at the end of the data.
    bool nextPage(ogg_page& page) {
        for (;;) {
            const int r = ogg_sync_pageout(&sync, &page);
            if (r == 1) return true;
            if (r < 0) continue; // skipped bytes that were not a page
            char* buf = ogg_sync_buffer(&sync, 65536);
            const size_t got = buf ? in.read(buf, 65536) : 0;
            if (got == 0) return false;
            ogg_sync_wrote(&sync, long(got));
        }
    }

    void startLink(const ogg_page& page) {
        if (streamOpen) ogg_stream_clear(&stream);
        serial = ogg_page_serialno(&page);
        ogg_stream_init(&stream, serial);
        streamOpen = true;
        packetsInLink = 0;
        linkEnded = false;
    }

    bool makeDecoder(std::string& error) {
        closeDecoder();
        int err = OPUS_OK;
        if (plainLayout(head)) {
            plain = opus_decoder_create(kRate, head.channels, &err);
            if (plain && head.gainQ8 != 0) opus_decoder_ctl(plain, OPUS_SET_GAIN(head.gainQ8));
        } else {
            multi = opus_multistream_decoder_create(kRate, head.channels, head.streams, head.coupled,
                                                    head.mapping.data(), &err);
            if (multi && head.gainQ8 != 0) opus_multistream_decoder_ctl(multi, OPUS_SET_GAIN(head.gainQ8));
        }
        if (err != OPUS_OK || (!plain && !multi)) {
            error = std::string("cannot decode this Opus stream: ") + opus_strerror(err);
            return false;
        }
        pcm.assign(size_t(kMaxPacketFrames) * size_t(head.channels), 0.0f);
        toSkip = head.preSkip;
        decoded = 0;
        sawGranule = false;
        granuleBase = 0;
        return true;
    }

    int decodePacket(const ogg_packet& p) {
        int n = plain ? opus_decode_float(plain, p.packet, int32_t(p.bytes), pcm.data(), kMaxPacketFrames, 0)
                      : opus_multistream_decode_float(multi, p.packet, int32_t(p.bytes), pcm.data(), kMaxPacketFrames, 0);
        if (n >= 0) return n;
        // A damaged packet is filled in from what came before (as a lost one would be), so
        // one bad byte does not cost the rest of the song.
        ++damaged;
        int frames = opus_packet_get_nb_samples(p.packet, int32_t(p.bytes), kRate);
        if (frames <= 0 || frames > kMaxPacketFrames) frames = kRate / 50;
        n = plain ? opus_decode_float(plain, nullptr, 0, pcm.data(), frames, 0)
                  : opus_multistream_decode_float(multi, nullptr, 0, pcm.data(), frames, 0);
        if (n < 0) {
            std::fill_n(pcm.begin(), size_t(frames) * size_t(head.channels), 0.0f);
            n = frames;
        }
        return n;
    }

    // Decodes the next audio packet into pcm; false at the end of the data.
    bool refill(std::string& error) {
        for (;;) {
            if (ended) return false;
            ogg_packet p;
            const int r = streamOpen ? ogg_stream_packetout(&stream, &p) : 0;
            if (r < 0) continue; // a gap in the pages: decoding goes on after it
            if (r == 0) {
                ogg_page page;
                if (!nextPage(page)) {
                    ended = true;
                    return false;
                }
                if (!streamOpen || (linkEnded && ogg_page_bos(&page))) {
                    // The first stream, or the next link of a chained file. Only Opus links
                    // are taken up: a link of another codec ends the song there.
                    if (!ogg_page_bos(&page)) continue;
                    if (page.body_len < 8 || std::memcmp(page.body, "OpusHead", 8) != 0) {
                        if (!streamOpen) continue;
                        ended = true;
                        return false;
                    }
                    startLink(page);
                }
                if (ogg_page_serialno(&page) != serial) continue; // another stream interleaved
                ogg_stream_pagein(&stream, &page);
                continue;
            }
            if (packetsInLink == 0) {
                Head h;
                if (!parseHead(p.packet, size_t(p.bytes), h, error)) return false;
                if (channels != 0 && h.channels != channels) {
                    Log::warning(name + ": the chained Opus stream changes from " + std::to_string(channels) + " to " +
                                 std::to_string(h.channels) + " channels; decoding stops there");
                    ended = true;
                    return false;
                }
                head = h;
                channels = h.channels;
                if (!makeDecoder(error)) return false;
                ++packetsInLink;
                continue;
            }
            if (packetsInLink == 1) {
                ++packetsInLink; // the comment header; tags are read through libsndfile
                continue;
            }
            ++packetsInLink;
            if (p.e_o_s) linkEnded = true;
            int64_t n = decodePacket(p);
            const int64_t before = decoded;
            decoded += n;
            int64_t from = 0;
            if (p.granulepos >= 0) {
                if (!sawGranule) {
                    // The first granule position tells where the link starts: less than was
                    // decoded means the start is to be trimmed.
                    sawGranule = true;
                    granuleBase = p.granulepos - decoded;
                    if (granuleBase < 0) {
                        if (!p.e_o_s) toSkip += -granuleBase;
                        granuleBase = 0;
                    }
                }
                if (p.e_o_s) {
                    // The last page's position ends the link: what the encoder padded goes.
                    const int64_t keep = std::clamp<int64_t>(p.granulepos - granuleBase - before, 0, n);
                    n = keep;
                }
            }
            if (toSkip > 0) {
                from = std::min(toSkip, n);
                toSkip -= from;
            }
            pcmPos = from;
            pcmLen = n;
            if (pcmPos < pcmLen) return true;
        }
    }
};

Decoder::Decoder(std::unique_ptr<State> s) : m_s(std::move(s)) {}
Decoder::~Decoder() = default;

namespace {

// Walks the page headers (not their data) to the end: the frames of every Opus link of
// the file, from its last granule position less its pre-skip.
int64_t countFrames(ByteReader& in) {
    int64_t total = 0;
    bool have = false, ended = false;
    uint32_t serial = 0;
    int64_t last = -1, preSkip = 0;
    std::vector<unsigned char> skip(65536);
    unsigned char h[kPageHeader + 255];
    for (;;) {
        if (in.read(h, kPageHeader) != kPageHeader || std::memcmp(h, "OggS", 4) != 0) break;
        const size_t segs = h[26];
        if (in.read(h + kPageHeader, segs) != segs) break;
        size_t body = 0;
        for (size_t i = 0; i < segs; ++i) body += h[kPageHeader + i];
        const bool bos = (h[5] & 0x02) != 0, eos = (h[5] & 0x04) != 0;
        const uint32_t s = le32(h + 14);
        const int64_t granule = le64(h + 6);
        size_t readBody = 0;
        if (bos && (!have || ended)) {
            unsigned char head[19];
            const size_t n = std::min(body, sizeof head);
            if (in.read(head, n) != n) break;
            readBody = n;
            if (n == sizeof head && std::memcmp(head, "OpusHead", 8) == 0) {
                if (have && last >= 0) total += std::max<int64_t>(0, last - preSkip);
                have = true;
                ended = false;
                serial = s;
                last = -1;
                preSkip = le16(head + 10);
            }
        }
        if (have && s == serial && !ended) {
            if (granule >= 0) last = granule;
            if (eos) ended = true;
        }
        for (size_t left = body - readBody; left > 0;) {
            const size_t n = std::min(left, skip.size());
            if (in.read(skip.data(), n) != n) {
                left = 0;
                break;
            }
            left -= n;
        }
    }
    if (have && last >= 0) total += std::max<int64_t>(0, last - preSkip);
    return total;
}

} // namespace

std::unique_ptr<Decoder> Decoder::open(ByteReader in, const std::string& name, std::string& error) {
    const int64_t frames = countFrames(in);
    if (!in.rewind()) {
        error = "cannot read the Opus stream again from its start";
        return nullptr;
    }
    auto s = std::make_unique<State>();
    s->in = std::move(in);
    s->name = name;
    // The headers, and the first audio packet, so a stream that cannot be decoded says so
    // here rather than halfway through.
    if (!s->refill(error)) {
        if (error.empty()) error = s->channels ? "no audio frames in the file" : "malformed Opus stream: no header";
        return nullptr;
    }
    std::unique_ptr<Decoder> d(new Decoder(std::move(s)));
    d->m_info.channels = d->m_s->channels;
    d->m_info.frames = frames;
    return d;
}

int64_t Decoder::read(float* out, int64_t frames) {
    State& s = *m_s;
    int64_t done = 0;
    while (done < frames) {
        if (s.pcmPos >= s.pcmLen && !s.refill(m_error)) break;
        const int64_t n = std::min(frames - done, s.pcmLen - s.pcmPos);
        std::copy_n(s.pcm.data() + s.pcmPos * s.channels, n * s.channels, out + done * s.channels);
        s.pcmPos += n;
        done += n;
    }
    return done;
}

} // namespace oggopus
