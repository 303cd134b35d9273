/*
 * Keeps linked GL programs on disk so that a later run can load them instead of compiling their
 * source. InitProgramBinaryCache must succeed first, since it checks driver support and sets the
 * folder that the paths are built from. A path is derived from the shader texts, the fog mode and
 * the driver's strings; the file there holds a 4-byte format word followed by the driver's binary.
 * Reading and loading report failure with false, which leaves the caller to compile from source,
 * and StoreProgramBinary can then write the file for the next run.
 */
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Utilities/DataFolders.h"

namespace
{
std::string s_ProgramBinaryFolder;

typedef void (*GetProgramBinaryFunction)(GLuint, GLsizei, GLsizei*, GLenum*, void*);
typedef void (*ProgramBinaryFunction)(GLuint, GLenum, const void*, GLsizei);

// This is 64-bit FNV-1a. The running hash is passed in and returned, so calls chain over several
// inputs, and their order counts. Any change to it renames every cache entry, and files already
// stored are no longer found.
uint64_t HashProgramBinaryBytes(uint64_t hash, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; i++)
    {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t HashProgramBinaryText(uint64_t hash, const std::string& text)
{
    // The length goes in too, so that moving text from one source to the next changes the hash.
    const uint64_t length = text.size();
    // Without the lengths, "ab" then "c" would hash the same as "a" then "bc"; with them the
    // sequences start with 2 and 1.
    hash = HashProgramBinaryBytes(hash, &length, sizeof(length));
    return HashProgramBinaryBytes(hash, text.data(), text.size());
}
} // namespace

bool InitProgramBinaryCache(const char* rendererString)
{
    // A null renderer string skips only this name test; the checks below still decide.
    if (rendererString != nullptr && (std::strstr(rendererString, "Immersion") != nullptr || std::strstr(rendererString, "GC1000") != nullptr))
        return false;
    if (GLExtension<GetProgramBinaryFunction>(kGLExtGetProgramBinary) == nullptr ||
        GLExtension<ProgramBinaryFunction>(kGLExtProgramBinary) == nullptr)
        return false;
    // Starting from zero means that a query which writes nothing counts as no formats, and the
    // cache stays off. The query needs a current GL context.
    GLint formats = 0;
    gGL.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0)
        return false;
    // Without a caches folder the path would start at the file system's root.
    const std::string caches = GetCachesDataPath();
    if (caches.empty())
        return false;
    s_ProgramBinaryFolder = caches + "/KyrelShaderCache/";
    if (!IsDirectoryCreated(s_ProgramBinaryFolder))
        CreateDirectory(s_ProgramBinaryFolder);
    return true;
}

const std::string& GetProgramBinaryCacheFolder()
{
    return s_ProgramBinaryFolder;
}

void ResetProgramBinaryCacheFolder()
{
    s_ProgramBinaryFolder.clear();
}

std::string GetProgramBinaryCachePath(const std::string& vertexText, const std::string& fragmentText, int fogMode)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    uint64_t hash = 14695981039346656037ull;
    hash = HashProgramBinaryText(hash, vertexText);
    hash = HashProgramBinaryText(hash, fragmentText);
    const int32_t mode = fogMode;
    hash = HashProgramBinaryBytes(hash, &mode, sizeof(mode));
    // The renderer and version strings are part of the key, so after a driver update that changes
    // them the old binaries are not looked up and programs get new files.
    hash = HashProgramBinaryText(hash, caps.rendererString);
    hash = HashProgramBinaryText(hash, caps.versionString);
    char name[32];
    // Sixteen hex digits, ".bin" and the terminator take 21 of the 32 bytes. Zero padding keeps
    // the names equally long.
    std::snprintf(name, sizeof(name), "%016llx.bin", static_cast<unsigned long long>(hash));
    return s_ProgramBinaryFolder + name;
}

bool ReadProgramBinaryFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // A file that says at once it is too large is refused unread; the read below stops at the
    // limit anyway, for files whose size is not known beforehand.
    bool tooLarge = false;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
    {
        tooLarge = uint64_t(info.st_size) > kProgramBinaryFileLimit;
        if (!tooLarge)
            bytes.reserve(size_t(info.st_size));
    }
    uint8_t chunk[16384];
    size_t got;
    // The flag is tested before fread, so a file already found too large is not read at all.
    while (!tooLarge && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        // Subtracting from the limit cannot wrap, because bytes never holds more than the limit;
        // adding the two sizes instead would need its own overflow check.
        if (got > kProgramBinaryFileLimit - bytes.size())
            tooLarge = true;
        else
            bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    if (tooLarge)
    {
        bytes.clear();
        // Clearing alone would keep the allocation, which can be close to the limit by now.
        bytes.shrink_to_fit();
        WarningString("The program binary cache file " + path + " is larger than " +
                      std::to_string(kProgramBinaryFileLimit >> 20) + " MB; the program is compiled from source.");
        return false;
    }
    // Without a whole format word there is nothing to load; the compiled program replaces it.
    return bytes.size() >= 4;
}

bool LoadProgramBinary(uint32_t program, const std::vector<uint8_t>& bytes)
{
    return LoadProgramBinary(program, bytes.data(), bytes.size());
}

bool LoadProgramBinary(uint32_t program, const uint8_t* bytes, size_t size)
{
    ProgramBinaryFunction programBinary = GLExtension<ProgramBinaryFunction>(kGLExtProgramBinary);
    // The size test also protects the unsigned subtractions below: a size of 3 minus 4 would wrap
    // to a huge length.
    if (programBinary == nullptr || bytes == nullptr || size < 4)
        return false;
    // GL takes the length as a GLsizei: a longer binary would reach it cut or negative.
    if (size - 4 > size_t(std::numeric_limits<GLsizei>::max()))
    {
        WarningString("A program binary of " + std::to_string(size - 4) +
                      " bytes is longer than GL can take; the program is compiled from source.");
        return false;
    }
    uint32_t format;
    // The copy avoids an unaligned read, as the bytes may start at any address. The word is in the
    // machine's own byte order, just as StoreProgramBinary writes it.
    std::memcpy(&format, bytes, 4);
    programBinary(program, format, bytes + 4, static_cast<GLsizei>(size - 4));
    GLint linked = 0;
    // A driver may refuse a binary it once produced, and the link status is where that shows. On
    // false the program is not linked and still has to be built from source.
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != 0;
}

void StoreProgramBinary(uint32_t program, const std::string& path)
{
    GetProgramBinaryFunction getProgramBinary = GLExtension<GetProgramBinaryFunction>(kGLExtGetProgramBinary);
    if (getProgramBinary == nullptr)
        return;
    GLint length = 0;
    gGL.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // A program that is not linked reports length zero, so nothing is stored for it.
    if (length <= 0)
        return;
    std::vector<uint8_t> bytes(size_t(length) + 4);
    GLenum format = 0;
    // The binary goes in after the first 4 bytes, which are filled in below once GL has reported
    // the format.
    getProgramBinary(program, length, nullptr, &format, bytes.data() + 4);
    const uint32_t format32 = format;
    std::memcpy(bytes.data(), &format32, 4);
    // Written whole or not at all: a later run loads whatever file it finds.
    std::string error;
    // A failed write only warns: the program in use is unaffected, and the price is another
    // compile in a later run.
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error))
        WarningString("The program binary cache could not keep a program: " + error);
}
