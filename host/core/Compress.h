// Compressed streams (zstd frames with a content checksum): compressing text as it is
// written, and reading it back. The checksum at a frame's end tells a stream cut short
// or damaged apart from a good one when it is read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/core/Result.h"

// Whether `data` starts like a compressed stream.
bool isCompressed(std::string_view data);

// The content of a whole compressed stream. A stream that is cut short, damaged (its
// checksum does not match) or followed by stray bytes is an error naming `name`.
Result<std::string> decompress(std::string_view data, const std::string& name);

// Compresses what is written to it into a stream on `out` (not owned, not closed).
class CompressWriter {
public:
    explicit CompressWriter(std::FILE* out, int level = 9);
    ~CompressWriter();
    CompressWriter(const CompressWriter&) = delete;
    CompressWriter& operator=(const CompressWriter&) = delete;
    // False once writing failed (error() tells why).
    bool write(std::string_view data);
    // Ends the stream (and flushes the file). False when it could not be written.
    bool finish();
    // The errno of the first failed file write (0 when none did, or the compressor failed).
    int error() const { return m_errno; }

private:
    bool pump(std::string_view in, bool end);
    std::FILE* m_out;
    void* m_z; // ZSTD_CCtx, kept out of this header
    bool m_ok = true;
    int m_errno = 0;
    char m_buf[1 << 17];
};
