#pragma once
// Writes web-file containers (LZMA "KyrelWeb" or stored "KyrelRaw") for fixtures and tests.
#include <cstdint>
#include <string>
#include <vector>

struct WebFileWriterEntry
{
    std::string path;
    std::vector<uint8_t> data;
};

struct WebFileWriterOptions
{
    bool compressed = true;
    uint32_t formatVersion = 3;
    // LZMA dictionary size (the decoder shares one 8 MiB block for exactly this size).
    uint32_t dictionarySize = 0x800000;
    int lzmaPreset = 6;
    // Level ends in the content; empty: one level ending at the content's end.
    std::vector<uint32_t> levelEnds;
    uint32_t levelsNeeded = 1;
};

// The decompressed content: directory (count, then path, offset, size each), then the bytes.
std::vector<uint8_t> BuildWebFileContent(const std::vector<WebFileWriterEntry>& entries);
// A whole container around a ready content.
std::vector<uint8_t> WriteWebFileFromContent(const std::vector<uint8_t>& content, const WebFileWriterOptions& options);
std::vector<uint8_t> WriteWebFile(const std::vector<WebFileWriterEntry>& entries, const WebFileWriterOptions& options);
// Raw LZMA1 stream of the bytes (no header), and its five property bytes.
std::vector<uint8_t> EncodeWebFileLzma(const std::vector<uint8_t>& bytes, uint32_t dictionarySize, int preset, uint8_t properties[5]);
