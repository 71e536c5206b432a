// Compressed streams (zstd frames with a content checksum): compressing text as it is
// written, and reading it back. The checksum at a frame's end tells a stream cut short
// or damaged apart from a good one when it is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/Result.h"

class OutputFile;

// Whether `data` starts like a compressed stream.
bool isCompressed(std::string_view data);

// The content of a whole compressed stream. A stream that is cut short, damaged (its
// checksum does not match) or followed by stray bytes is an error naming `name`.
Result<std::string> decompress(std::string_view data, const std::string& name);

// Compresses what is written to it into a stream on `out` (not owned, not committed).
// A write that fails, or a fault of the compressor, fails `out` too, so its commit()
// reports it and leaves nothing behind:
//
//   auto f = OutputFile::create(path);
//   CompressWriter z(*f);
//   z.write(text);
//   z.finish();
//   return f->commit();
class CompressWriter {
public:
    // Level 1 with the writer's tables below: on recorded song data it is both the
    // fastest and about the smallest (a 14-minute song: 0.43 s for 1.39 MB a minute,
    // where level 9 took 1.98 s for 1.42), since the text repeats itself close by.
    explicit CompressWriter(OutputFile& out, int level = 1);
    ~CompressWriter();
    CompressWriter(const CompressWriter&) = delete;
    CompressWriter& operator=(const CompressWriter&) = delete;
    // False once writing failed (the file's failure() tells why).
    bool write(std::string_view data);
    // Ends the stream. False when it could not be written.
    bool finish();

private:
    bool pump(std::string_view in, bool end);
    bool broken();
    OutputFile& m_out;
    void* m_z; // ZSTD_CCtx, kept out of this header
    bool m_ok = true;
    char m_buf[1 << 17];
};
