#include "host/core/Compress.h"

#include <zstd.h>

#include "host/core/OutputFile.h"

bool isCompressed(std::string_view data) {
    // The zstd frame magic number, little-endian.
    return data.size() >= 4 && static_cast<unsigned char>(data[0]) == 0x28 &&
           static_cast<unsigned char>(data[1]) == 0xb5 && static_cast<unsigned char>(data[2]) == 0x2f &&
           static_cast<unsigned char>(data[3]) == 0xfd;
}

Result<std::string> decompress(std::string_view data, const std::string& name) {
    ZSTD_DCtx* z = ZSTD_createDCtx();
    if (!z) return makeError(name, "cannot start decompressing");
    std::string out;
    const unsigned long long size = ZSTD_getFrameContentSize(data.data(), data.size());
    // The declared size only saves regrowing the string: it may be absent, and from 4 GiB up it is
    // not reserved.
    if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size < (1ull << 32)) out.reserve(size);
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    char buf[1 << 17];
    size_t rc = 1;
    while (true) {
        ZSTD_outBuffer o{buf, sizeof buf, 0};
        rc = ZSTD_decompressStream(z, &o, &in);
        if (ZSTD_isError(rc)) break;
        out.append(buf, o.pos);
        if (rc == 0) break;                                     // the frame is whole
        // A full buffer can mean that decoded bytes still wait in the context, so only a
        // part-filled one shows that nothing more can come. Empty input ends here too, with rc
        // above 0, and is reported as cut short.
        if (in.pos == in.size && o.pos < o.size) break;         // input ended inside the frame
    }
    ZSTD_freeDCtx(z);
    if (ZSTD_isError(rc)) return makeError(name, std::string("the compressed data is damaged (") + ZSTD_getErrorName(rc) + ")");
    if (rc != 0) return makeError(name, "the compressed data is cut short");
    if (in.pos != in.size) return makeError(name, "holds stray bytes after its compressed data");
    return out;
}

CompressWriter::CompressWriter(OutputFile& out, int level) : m_out(out), m_z(ZSTD_createCCtx()) {
    auto* z = static_cast<ZSTD_CCtx*>(m_z);
    if (!z || ZSTD_isError(ZSTD_CCtx_setParameter(z, ZSTD_c_compressionLevel, level)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(z, ZSTD_c_checksumFlag, 1)))
        (void)broken();
    // A 1 MB window: several songs are compressed at once, and the text repeats itself
    // within a frame of the recording (well inside 1 MB), so a larger one buys a few
    // percent at most; the larger hash table finds those repeats at the fast levels.
    // About 5 MB a writer.
    if (z) {
        ZSTD_CCtx_setParameter(z, ZSTD_c_windowLog, 20);
        ZSTD_CCtx_setParameter(z, ZSTD_c_hashLog, 18);
        ZSTD_CCtx_setParameter(z, ZSTD_c_chainLog, 18);
    }
}

// Does not end the frame: without finish() the file holds a stream cut short.
CompressWriter::~CompressWriter() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(m_z)); }

// The compressor failed (no memory for it, a bad level): the file must not be committed.
bool CompressWriter::broken() {
    m_out.fail("cannot write: the compressor failed");
    return m_ok = false;
}

bool CompressWriter::pump(std::string_view data, bool end) {
    auto* z = static_cast<ZSTD_CCtx*>(m_z);
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    while (true) {
        ZSTD_outBuffer o{m_buf, sizeof m_buf, 0};
        const size_t left = ZSTD_compressStream2(z, &o, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        if (ZSTD_isError(left)) return broken();
        if (o.pos && !m_out.write(m_buf, o.pos)) return m_ok = false;
        if (end ? left == 0 : in.pos == in.size) return true;
    }
}

bool CompressWriter::write(std::string_view data) { return m_ok && pump(data, false); }

bool CompressWriter::finish() { return m_ok && pump({}, true); }
