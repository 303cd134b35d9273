#pragma once
// Linked program binaries kept on disk under the caches folder, so that a program is loaded
// instead of compiled on later runs. A file is the 4-byte binary format followed by the binary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Switches the cache on when the GPU can give program binaries: answers whether it is usable.
// Makes the folder "<caches>/KyrelShaderCache/" when it is missing.
bool InitProgramBinaryCache(const char* rendererString);
// The folder (with its trailing "/"), empty before InitProgramBinaryCache succeeded.
const std::string& GetProgramBinaryCacheFolder();
// Forgets the folder (tests; a new set-up replaces it anyway).
void ResetProgramBinaryCacheFolder();

// The cache file of one program: a hash of both sources, the fog mode and the GL renderer and
// version strings, so a driver change or another fog variant never finds a stale binary.
std::string GetProgramBinaryCachePath(const std::string& vertexText, const std::string& fragmentText, int fogMode);

// A linked program's binary runs to a few hundred kilobytes; a cache file above this is
// damaged or not one of ours, and is not read.
constexpr size_t kProgramBinaryFileLimit = size_t(64) << 20;

// The file's bytes; false for a missing file, one too short to hold the format word, or one
// above kProgramBinaryFileLimit (logged): the program is then compiled from source.
bool ReadProgramBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);
// Gives the bytes (the format word, then the binary) to GL and answers whether the program then
// counts as linked. A binary whose length GL cannot take is refused with a log line.
bool LoadProgramBinary(uint32_t program, const std::vector<uint8_t>& bytes);
bool LoadProgramBinary(uint32_t program, const uint8_t* bytes, size_t size);
// Writes the linked program's binary atomically; a failed write is reported as a warning and
// changes nothing on the disk (the next run compiles again).
void StoreProgramBinary(uint32_t program, const std::string& path);
