/*
 * Compresses text into a gzip stream piece by piece, and unpacks a whole gzip stream held in
 * memory. On the writing side, write() and finish() set the input and pump() runs zlib until its
 * output has gone to the file. finish() must come last, as it alone makes zlib write the closing
 * checksum and length. A failure clears m_ok for good, and later calls return false at once.
 */
#include "host/core/Gzip.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace {
// windowBits + 16: a gzip wrapper rather than a raw zlib one.
constexpr int kGzipWindow = 15 + 16;
} // namespace

bool isGzip(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}

Result<std::string> gunzip(std::string_view data, const std::string& name) {
    z_stream z{};
    if (inflateInit2(&z, kGzipWindow) != Z_OK) return makeError(name, "cannot start decompressing");
    std::string out;
    out.reserve(data.size() * 4);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buf[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        // A stream cut short first uses up its input with Z_OK; the next call can make no progress
        // and gives Z_BUF_ERROR, which ends up as the "cut short" error below.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break; // input ended before the stream did
    }
    const size_t left = z.avail_in;
    inflateEnd(&z);
    // zlib reports the stream's end only once the checksum and length have matched. A second gzip
    // member after the first counts as stray bytes.
    if (rc == Z_STREAM_END && left == 0) return out;
    if (rc == Z_STREAM_END) return makeError(name, "holds stray bytes after its compressed data");
    if (rc == Z_DATA_ERROR) return makeError(name, "the compressed data is damaged (checksum or format)");
    return makeError(name, "the compressed data is cut short");
}

GzipWriter::GzipWriter(std::FILE* out, int level) : m_out(out), m_z(new z_stream{}) {
    if (deflateInit2(static_cast<z_stream*>(m_z), level, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        // deflateEnd() is only for a stream that was set up, so a null m_z tells the destructor to
        // skip it.
        delete static_cast<z_stream*>(m_z);
        m_z = nullptr;
        m_ok = false;
    }
}

GzipWriter::~GzipWriter() {
    if (!m_z) return;
    deflateEnd(static_cast<z_stream*>(m_z));
    delete static_cast<z_stream*>(m_z);
}

bool GzipWriter::pump(int flush) {
    auto* z = static_cast<z_stream*>(m_z);
    int rc;
    do {
        z->next_out = reinterpret_cast<Bytef*>(m_buf);
        z->avail_out = sizeof m_buf;
        rc = deflate(z, flush);
        // Z_BUF_ERROR is no failure: if the last output exactly filled the buffer, the loop calls
        // once more, gets 0 bytes and stops.
        if (rc == Z_STREAM_ERROR) return m_ok = false;
        const size_t n = sizeof m_buf - z->avail_out;
        if (n && std::fwrite(m_buf, 1, n, m_out) != n) {
            m_errno = errno;
            return m_ok = false;
        }
    } while (z->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
}

bool GzipWriter::write(std::string_view data) {
    if (!m_ok) return false;
    auto* z = static_cast<z_stream*>(m_z);
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z->avail_in = static_cast<uInt>(data.size());
    return pump(Z_NO_FLUSH);
}

bool GzipWriter::finish() {
    if (!m_ok) return false;
    auto* z = static_cast<z_stream*>(m_z);
    // No input is lost here: pump() returns from a write only when zlib left room in the buffer,
    // which means it had taken all it was given.
    z->next_in = nullptr;
    z->avail_in = 0;
    if (!pump(Z_FINISH)) return false;
    if (std::fflush(m_out) != 0) {
        m_errno = errno;
        return m_ok = false;
    }
    return true;
}
