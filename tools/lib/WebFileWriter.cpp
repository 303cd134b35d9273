/*
 * Packs named blobs into one content block and wraps it in a container, either LZMA-compressed or
 * stored. WriteWebFile chains the two steps: BuildWebFileContent makes the directory and data, and
 * WriteWebFileFromContent adds the header and calls EncodeWebFileLzma when compression is on.
 * Sizes not known while the header is being written go in as zeros and are patched later.
 */
#include "tools/lib/WebFileWriter.h"
#include <lzma.h>
#include <cstring>
#include <stdexcept>

namespace
{
void WebFileWriterPutU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void WebFileWriterPutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
// Overwrites four bytes already in the buffer, so a placeholder must have been written at that
// position first.
void WebFileWriterSetU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}
} // namespace

std::vector<uint8_t> BuildWebFileContent(const std::vector<WebFileWriterEntry>& entries)
{
    // The directory's size is needed before its first entry, because offsets count from the
    // content's start. Entries "a" with 3 bytes and "bc" with 5 give 4 + 10 + 11 = 25, so their
    // data lies at 25 and 28 and the content ends at 33.
    size_t directorySize = 4;
    for (const WebFileWriterEntry& entry : entries)
        directorySize += entry.path.size() + 1 + 8;
    std::vector<uint8_t> content;
    WebFileWriterPutU32(content, uint32_t(entries.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const WebFileWriterEntry& entry : entries)
    {
        WebFileWriterPutText(content, entry.path);
        WebFileWriterPutU32(content, offset);
        WebFileWriterPutU32(content, uint32_t(entry.data.size()));
        offset += uint32_t(entry.data.size());
    }
    // Must follow the same order as the directory loop, or the offsets would point at other
    // entries' data.
    for (const WebFileWriterEntry& entry : entries)
        content.insert(content.end(), entry.data.begin(), entry.data.end());
    return content;
}

std::vector<uint8_t> EncodeWebFileLzma(const std::vector<uint8_t>& bytes, uint32_t dictionarySize, int preset, uint8_t properties[5])
{
    lzma_options_lzma options;
    // This call returns true on failure. It fills in every option, so the dictionary size has to
    // be set after it.
    if (lzma_lzma_preset(&options, uint32_t(preset)))
        throw std::runtime_error("bad LZMA preset");
    options.dict_size = dictionarySize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // A raw stream doesn't carry its own settings, so a decoder needs these five bytes to read it.
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
        throw std::runtime_error("LZMA properties");
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("LZMA encoder");
    // A first guess at the room needed: 1000 input bytes get 1000 + 500 + 4096 = 5596.
    std::vector<uint8_t> out(bytes.size() + bytes.size() / 2 + 4096);
    stream.next_in = bytes.data();
    stream.avail_in = bytes.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret result;
    // All input is supplied up front, so LZMA_OK here means that the output space ran out.
    // Doubling may move the vector, so next_out is worked out again from the bytes used so far.
    while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK)
    {
        const size_t used = out.size() - stream.avail_out;
        out.resize(out.size() * 2);
        stream.next_out = out.data() + used;
        stream.avail_out = out.size() - used;
    }
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("LZMA encoding failed");
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

std::vector<uint8_t> WriteWebFileFromContent(const std::vector<uint8_t>& content, const WebFileWriterOptions& options)
{
    std::vector<uint8_t> out;
    WebFileWriterPutText(out, options.compressed ? "KyrelWeb" : "KyrelRaw");
    WebFileWriterPutU32(out, options.formatVersion);
    WebFileWriterPutText(out, "4.6.7r1");
    WebFileWriterPutText(out, "4.6.7r1");
    WebFileWriterPutU32(out, 0);
    const size_t headerSizeAt = out.size();
    WebFileWriterPutU32(out, 0);
    // Works on a copy, so the default level can be added without touching the caller's options.
    // Ends count from the content's start and thus include the directory.
    std::vector<uint32_t> levelEnds = options.levelEnds;
    if (levelEnds.empty())
        levelEnds.push_back(uint32_t(content.size()));
    WebFileWriterPutU32(out, options.levelsNeeded);
    WebFileWriterPutU32(out, uint32_t(levelEnds.size()));
    for (uint32_t end : levelEnds)
    {
        WebFileWriterPutU32(out, 0);
        WebFileWriterPutU32(out, end);
    }
    // Zero means that the format has no such field; a real position can't be zero, as the
    // signature comes before it.
    size_t completeAt = 0;
    if (options.formatVersion >= 2)
    {
        completeAt = out.size();
        WebFileWriterPutU32(out, 0);
    }
    if (options.formatVersion >= 3)
        WebFileWriterPutU32(out, 0);
    // The header size stops before the LZMA properties. With the default options and one level it
    // is 61, and its own word sits at 33.
    WebFileWriterSetU32(out, headerSizeAt, uint32_t(out.size()));
    if (options.compressed)
    {
        uint8_t properties[5];
        const std::vector<uint8_t> packed = EncodeWebFileLzma(content, options.dictionarySize, options.lzmaPreset, properties);
        out.insert(out.end(), properties, properties + 5);
        // The unpacked size is eight bytes with the lowest first, unlike the container's
        // big-endian words: 300 starts with 2C 01. Together with the properties it forms the
        // 13-byte header of the classic .lzma format.
        const uint64_t size = content.size();
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(size >> (8 * i)));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    else
    {
        out.insert(out.end(), content.begin(), content.end());
    }
    // The total covers header and payload, so it can be patched only once the payload is in place.
    if (completeAt != 0)
        WebFileWriterSetU32(out, completeAt, uint32_t(out.size()));
    return out;
}

std::vector<uint8_t> WriteWebFile(const std::vector<WebFileWriterEntry>& entries, const WebFileWriterOptions& options)
{
    return WriteWebFileFromContent(BuildWebFileContent(entries), options);
}
