#include "gzip.h"

#include <algorithm>

#if NOISELIFE_ZLIB
#include <zlib.h>
#endif

bool IsGzip(std::string_view bytes) {
    return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
}

#if NOISELIFE_ZLIB
bool Gunzip(std::string_view bytes, std::size_t most, std::string& text, std::string& why) {
    z_stream stream{};
    // 16 over the window's bits: a gzip wrapper, whose checksum zlib checks at the end.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return why = "there is not the memory to expand it", false;
    std::string out;
    auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    int result = Z_OK;
    while (result == Z_OK && out.size() <= most) {
        // Room grows as the text does, up to one byte more than may be kept: that byte tells a
        // text of exactly `most` from a longer one.
        const std::size_t room = std::min<std::size_t>(std::max<std::size_t>(out.size(), 1 << 16), most + 1 - out.size());
        const std::size_t had = out.size();
        out.resize(had + room);
        const uInt in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = in;
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        next += in - stream.avail_in, left -= in - stream.avail_in;
        out.resize(had + room - stream.avail_out);
        // No progress could be made (Z_BUF_ERROR) or some was: either way, with room to spare
        // and no input left, the stream was cut short; otherwise there is more room to give.
        if (result == Z_BUF_ERROR) result = Z_OK;
        if (result == Z_OK && left == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (out.size() > most) return why = "it expands to more than " + std::to_string(most >> 20) + " MB, more than the largest world's pattern", false;
    if (result == Z_STREAM_END) return text = std::move(out), true;
    if (result == Z_MEM_ERROR) return why = "there is not the memory to expand it", false;
    if (result == Z_OK) return why = "its gzip stream is cut short", false;
    return why = "its gzip stream is damaged", false;
}
#else
bool Gunzip(std::string_view, std::size_t, std::string&, std::string& why) {
    why = "it is compressed with gzip, which this build does not read";
    return false;
}
#endif

bool ExpandIfGzip(std::string& bytes, std::size_t most, std::string& why) {
    if (!IsGzip(bytes)) return true;
    std::string text;
    if (!Gunzip(bytes, most, text, why)) return false;
    bytes = std::move(text);
    return true;
}
