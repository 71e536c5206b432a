// Gzip streams (zlib): compressing text as it is written, and reading it back. A gzip
// stream ends with the CRC-32 and the length of its content, so a stream cut short or
// damaged is told apart from a good one when it is read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/core/Result.h"

// Whether `data` starts like a gzip stream.
bool isGzip(std::string_view data);

// The content of a whole gzip stream. A stream that is cut short, damaged (its CRC or
// length does not match) or followed by stray bytes is an error naming `name`.
Result<std::string> gunzip(std::string_view data, const std::string& name);

// Compresses what is written to it into a gzip stream on `out` (not owned, not closed).
class GzipWriter {
public:
    explicit GzipWriter(std::FILE* out, int level = 9);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;
    // False once writing to the file failed (errno() tells why).
    bool write(std::string_view data);
    // Ends the stream (and flushes the file). False when it could not be written.
    bool finish();
    // The errno of the first failed write (0 when none did, or zlib itself failed).
    int error() const { return m_errno; }

private:
    bool pump(int flush);
    std::FILE* m_out;
    void* m_z; // z_stream, kept out of this header
    bool m_ok = true;
    int m_errno = 0;
    char m_buf[1 << 16];
};
