/*
 * Builds the resources a device hands out and does the byte copying for textures held in host
 * memory. A texture descriptor is checked by the device, then the texture looks up its format's
 * block layout and sizes one byte array per mip level from it; replaceRegion and getBytes go
 * through CheckRegion before they touch those arrays. Shader source is scanned rather than
 * compiled: the scan yields entry point names, the library keeps them, and functions made from it
 * feed the pipeline state. Bad buffer, texture and region arguments are reported as validation
 * messages, while library and pipeline failures fill the caller's Error.
 */
#include "substitutes/metal/MetalResources.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include "substitutes/metal/MetalCommands.h"

namespace mtl
{
bool GetPixelFormatLayout(PixelFormat format, PixelFormatLayout& out)
{
    // Reset first, so a caller that reuses `out` gets blockBytes 0 for an unknown format instead
    // of the previous format's numbers. CheckRegion relies on that 0.
    out = PixelFormatLayout();
    switch (format)
    {
    case PixelFormatA8Unorm:
    case PixelFormatR8Unorm:
    case PixelFormatR8Unorm_sRGB:
    case PixelFormatStencil8: out.blockBytes = 1; return true;
    case PixelFormatR16Unorm:
    case PixelFormatR16Float:
    case PixelFormatB5G6R5Unorm:
    case PixelFormatA1BGR5Unorm:
    case PixelFormatABGR4Unorm: out.blockBytes = 2; return true;
    case PixelFormatR32Uint:
    case PixelFormatR32Float:
    case PixelFormatRG16Float:
    case PixelFormatRGBA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
    case PixelFormatBGRA8Unorm:
    case PixelFormatBGRA8Unorm_sRGB:
    case PixelFormatRGB10A2Unorm:
    case PixelFormatRG11B10Float:
    case PixelFormatDepth32Float: out.blockBytes = 4; return true;
    case PixelFormatRG32Uint:
    case PixelFormatRG32Float:
    case PixelFormatRGBA16Float: out.blockBytes = 8; return true;
    case PixelFormatRGBA32Uint:
    case PixelFormatRGBA32Float: out.blockBytes = 16; return true;
    case PixelFormatPVRTC_RGB_2BPP:
    case PixelFormatPVRTC_RGB_2BPP_sRGB:
    case PixelFormatPVRTC_RGBA_2BPP:
    case PixelFormatPVRTC_RGBA_2BPP_sRGB:
        // 8 bytes cover 8 x 4 = 32 pixels, which is 64 / 32 = 2 bits per pixel. The 4BPP group
        // below has 4 x 4 = 16 pixels in the same 8 bytes, so 4 bits.
        out.blockBytes = 8;
        out.blockWidth = 8;
        out.blockHeight = 4;
        out.minBlocksX = 2;
        out.minBlocksY = 2;
        return true;
    case PixelFormatPVRTC_RGB_4BPP:
    case PixelFormatPVRTC_RGB_4BPP_sRGB:
    case PixelFormatPVRTC_RGBA_4BPP:
    case PixelFormatPVRTC_RGBA_4BPP_sRGB:
        out.blockBytes = 8;
        out.blockWidth = 4;
        out.blockHeight = 4;
        out.minBlocksX = 2;
        out.minBlocksY = 2;
        return true;
    case PixelFormatEAC_R11Unorm:
    case PixelFormatEAC_R11Snorm:
    case PixelFormatETC2_RGB8:
    case PixelFormatETC2_RGB8_sRGB:
    case PixelFormatETC2_RGB8A1:
    case PixelFormatETC2_RGB8A1_sRGB:
        // No minimum block count is set here, unlike PVRTC, so a 1 x 1 level takes a single block
        // of 8 bytes.
        out.blockBytes = 8;
        out.blockWidth = 4;
        out.blockHeight = 4;
        return true;
    case PixelFormatEAC_RG11Unorm:
    case PixelFormatEAC_RG11Snorm:
    case PixelFormatEAC_RGBA8:
    case PixelFormatEAC_RGBA8_sRGB:
        out.blockBytes = 16;
        out.blockWidth = 4;
        out.blockHeight = 4;
        return true;
    default: return false;
    }
}

const char* PixelFormatName(PixelFormat format)
{
    switch (format)
    {
    case PixelFormatInvalid: return "Invalid";
    case PixelFormatBGRA8Unorm: return "BGRA8Unorm";
    case PixelFormatBGRA8Unorm_sRGB: return "BGRA8Unorm_sRGB";
    case PixelFormatRGBA8Unorm: return "RGBA8Unorm";
    case PixelFormatRGBA8Unorm_sRGB: return "RGBA8Unorm_sRGB";
    case PixelFormatRGBA16Float: return "RGBA16Float";
    case PixelFormatDepth32Float: return "Depth32Float";
    case PixelFormatStencil8: return "Stencil8";
    default: return "other";
    }
}

// Bytes of one attribute: component count times 1 for UChar, 2 for Half and 4 for Float, so Half3
// is 3 x 2 = 6. VertexFormatInvalid and unlisted values give 0.
uint32_t VertexFormatSize(VertexFormat format)
{
    switch (format)
    {
    case VertexFormatUChar2: return 2;
    case VertexFormatUChar3: return 3;
    case VertexFormatUChar4:
    case VertexFormatUChar4Normalized: return 4;
    case VertexFormatHalf2: return 4;
    case VertexFormatHalf3: return 6;
    case VertexFormatHalf4: return 8;
    case VertexFormatFloat: return 4;
    case VertexFormatFloat2: return 8;
    case VertexFormatFloat3: return 12;
    case VertexFormatFloat4: return 16;
    default: return 0;
    }
}

Buffer::Buffer(size_t length) : Object("MTLBuffer"), m_Bytes(length, 0) {}

Ref<TextureDescriptor> TextureDescriptor::texture2DDescriptorWithPixelFormat(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped)
{
    Ref<TextureDescriptor> d = Ref<TextureDescriptor>::Adopt(new TextureDescriptor());
    d->pixelFormat = format;
    d->width = width;
    d->height = height;
    if (mipmapped)
    {
        // Counts the halvings of the longer side down to 1, plus the full-size level: 256 x 64
        // gives 8 halvings and 9 levels, while 5 x 3 goes 5, 2, 1 and gives 3. This matches the
        // limit newTextureWithDescriptor computes for a 2D texture.
        uint32_t levels = 1;
        for (uint32_t size = width > height ? width : height; size > 1; size >>= 1)
            levels++;
        d->mipmapLevelCount = levels;
    }
    return d;
}

Ref<TextureDescriptor> TextureDescriptor::Copy() const
{
    Ref<TextureDescriptor> d = Ref<TextureDescriptor>::Adopt(new TextureDescriptor());
    d->textureType = textureType;
    d->pixelFormat = pixelFormat;
    d->width = width;
    d->height = height;
    d->depth = depth;
    d->mipmapLevelCount = mipmapLevelCount;
    d->sampleCount = sampleCount;
    d->arrayLength = arrayLength;
    return d;
}

// ---- Texture ----

Texture::Texture(const TextureDescriptor& d)
    : Object("MTLTexture"), m_Type(d.textureType), m_Format(d.pixelFormat), m_Width(d.width), m_Height(d.height),
      m_Depth(d.textureType == TextureType3D ? d.depth : 1), m_Levels(d.mipmapLevelCount), m_Samples(d.sampleCount)
{
    // Must come before the sizing below, since ImageSize reads m_Layout. The initialiser list has
    // already forced the depth to 1 for types other than 3D, so LevelDepth multiplies only
    // volumes.
    GetPixelFormatLayout(m_Format, m_Layout);
    m_LevelBytes.resize(m_Levels);
    // Each level gets one zeroed array holding its images back to back. An RGBA8 cube of 4 x 4
    // takes 4 x 4 x 4 x 6 = 384 bytes at level 0 and 2 x 2 x 4 x 6 = 96 at level 1. The sample
    // count adds no storage.
    for (uint32_t level = 0; level < m_Levels; level++)
        m_LevelBytes[level].assign(ImageSize(level) * sliceCount() * LevelDepth(level), 0);
}

uint32_t Texture::LevelWidth(uint32_t level) const
{
    // Halves once per level, rounding down but not below 1: a width of 5 gives 5, 2, 1, and 5 >> 3
    // = 0 would be raised to 1. The level must be below 32, as shifting a 32-bit value further is
    // undefined.
    uint32_t w = m_Width >> level;
    return w == 0 ? 1 : w;
}

uint32_t Texture::LevelHeight(uint32_t level) const
{
    uint32_t h = m_Height >> level;
    return h == 0 ? 1 : h;
}

uint32_t Texture::LevelDepth(uint32_t level) const
{
    uint32_t d = m_Depth >> level;
    return d == 0 ? 1 : d;
}

size_t Texture::ImageRowBytes(uint32_t level) const
{
    // Rounds up to whole blocks: a width of 10 with 4-pixel blocks gives (10 + 3) / 4 = 3. A PVRTC
    // 2BPP level 8 pixels wide comes to 1 block and is raised to 2, so its row is 16 bytes.
    uint32_t blocksX = (LevelWidth(level) + m_Layout.blockWidth - 1) / m_Layout.blockWidth;
    if (blocksX < m_Layout.minBlocksX)
        blocksX = m_Layout.minBlocksX;
    return size_t(blocksX) * m_Layout.blockBytes;
}

size_t Texture::ImageSize(uint32_t level) const
{
    uint32_t blocksY = (LevelHeight(level) + m_Layout.blockHeight - 1) / m_Layout.blockHeight;
    if (blocksY < m_Layout.minBlocksY)
        blocksY = m_Layout.minBlocksY;
    return ImageRowBytes(level) * blocksY;
}

uint8_t* Texture::ImageBytes(uint32_t level, uint32_t slice, uint32_t z)
{
    // Images are ordered by slice, then by depth. For a cube LevelDepth is 1, so face 3 of 64-byte
    // images starts at byte 192; for a 3D texture the slice is 0 and z alone picks the image.
    // Nothing is checked here, so the arguments must already be in range.
    return m_LevelBytes[level].data() + (size_t(slice) * LevelDepth(level) + z) * ImageSize(level);
}

const uint8_t* Texture::ImageBytes(uint32_t level, uint32_t slice, uint32_t z) const
{
    return m_LevelBytes[level].data() + (size_t(slice) * LevelDepth(level) + z) * ImageSize(level);
}

bool Texture::CheckRegion(const char* call, const Region& r, uint32_t level, uint32_t slice) const
{
    // Tested before the sizes, because LevelWidth and its siblings shift by the level.
    if (level >= m_Levels || slice >= sliceCount())
    {
        ReportValidationError(std::string(call) + ": level " + std::to_string(level) + " or slice " + std::to_string(slice) +
                              " outside the texture (" + std::to_string(m_Levels) + " levels)");
        return false;
    }
    // Summed in 64 bits: an origin of 4294967295 plus a width of 2 would wrap to 1 in 32 bits and
    // pass.
    const uint64_t right = uint64_t(r.origin.x) + r.size.width;
    const uint64_t top = uint64_t(r.origin.y) + r.size.height;
    const uint64_t back = uint64_t(r.origin.z) + r.size.depth;
    // An end equal to the level's size is still inside. A depth of 0 is refused, so a 2D region
    // needs depth 1, while a width or height of 0 passes this test.
    if (right > LevelWidth(level) || top > LevelHeight(level) || back > LevelDepth(level) || r.size.depth == 0)
    {
        ReportValidationError(std::string(call) + ": region (" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
                              std::to_string(r.size.width) + " x " + std::to_string(r.size.height) + ") past level " +
                              std::to_string(level) + " of " + std::to_string(LevelWidth(level)) + " x " +
                              std::to_string(LevelHeight(level)));
        return false;
    }
    if (m_Layout.blockBytes == 0)
    {
        ReportValidationError(std::string(call) + ": texture of an unknown pixel format");
        return false;
    }
    return true;
}

// The unnamed last parameter, bytes per image, is ignored: source images are taken to follow each
// other every height x bytesPerRow bytes.
void Texture::replaceRegion(const Region& r, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow, size_t)
{
    if (!CheckRegion("replaceRegion", r, level, slice))
        return;
    if (m_Samples > 1)
    {
        ReportValidationError("replaceRegion: multisampled texture");
        return;
    }
    if (IsCompressed())
    {
        // Compressed images are replaced whole: the block layout is the texture's own.
        if (r.origin.x != 0 || r.origin.y != 0 || r.size.width != LevelWidth(level) || r.size.height != LevelHeight(level))
        {
            ReportValidationError("replaceRegion: compressed textures take whole images");
            return;
        }
        std::memcpy(ImageBytes(level, slice, r.origin.z), bytes, ImageSize(level));
        return;
    }
    // Only this many bytes of a source row are read, so a wider bytesPerRow skips padding. A
    // narrower one would make source rows overlap and is refused.
    const size_t rowBytes = size_t(r.size.width) * m_Layout.blockBytes;
    if (bytesPerRow < rowBytes)
    {
        ReportValidationError("replaceRegion: bytesPerRow " + std::to_string(bytesPerRow) + " below the region's " + std::to_string(rowBytes));
        return;
    }
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    for (uint32_t z = 0; z < r.size.depth; z++)
    {
        uint8_t* image = ImageBytes(level, slice, r.origin.z + z);
        // Copied row by row because the source stride may differ from the texture's own row size.
        // With a region 3 rows high and bytesPerRow 16, row 1 of image 1 is read at (1 x 3 + 1) x
        // 16 = 64.
        for (uint32_t y = 0; y < r.size.height; y++)
            std::memcpy(image + (r.origin.y + y) * ImageRowBytes(level) + size_t(r.origin.x) * m_Layout.blockBytes,
                        src + (size_t(z) * r.size.height + y) * bytesPerRow, rowBytes);
    }
}

void Texture::getBytes(void* bytes, size_t bytesPerRow, const Region& r, uint32_t level) const
{
    if (!CheckRegion("getBytes", r, level, 0))
        return;
    if (IsCompressed() || m_Samples > 1)
    {
        ReportValidationError("getBytes: compressed or multisampled texture");
        return;
    }
    const size_t rowBytes = size_t(r.size.width) * m_Layout.blockBytes;
    if (bytesPerRow < rowBytes)
    {
        ReportValidationError("getBytes: bytesPerRow below the region's row");
        return;
    }
    uint8_t* dst = static_cast<uint8_t*>(bytes);
    const uint8_t* image = ImageBytes(level, 0, r.origin.z);
    for (uint32_t y = 0; y < r.size.height; y++)
        std::memcpy(dst + y * bytesPerRow, image + (r.origin.y + y) * ImageRowBytes(level) + size_t(r.origin.x) * m_Layout.blockBytes, rowBytes);
}

// ---- Libraries ----

Function::Function(Library* library, const std::string& name, FunctionType type)
    : Object("MTLFunction"), m_Library(library), m_Name(name), m_Type(type)
{
    // Keeps the library alive while a function from it exists, even if the caller has dropped its
    // own reference. The destructor gives this reference back. `library` must not be null.
    m_Library->Retain();
}

Function::~Function()
{
    m_Library->Release();
}

Library::Library(const std::string& source, std::vector<std::pair<std::string, FunctionType>> functions)
    : Object("MTLLibrary"), m_Source(source), m_Functions(std::move(functions))
{
}

Ref<Function> Library::newFunctionWithName(const std::string& name)
{
    // A linear search in source order; if the source declares a name twice, the first entry
    // decides the type. Repeated calls make separate Function objects.
    for (const auto& entry : m_Functions)
        if (entry.first == name)
            return Ref<Function>::Adopt(new Function(this, name, entry.second));
    return nullptr;
}

namespace
{
bool IsIdentifierChar(char c)
{
    // The cast matters: isalnum is undefined for negative char values, which bytes above 127 can
    // be. Digits count as well, so a word may begin with one.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The word at position i (an identifier), or empty.
std::string WordAt(const std::string& text, size_t& i)
{
    size_t start = i;
    while (i < text.size() && IsIdentifierChar(text[i]))
        i++;
    return text.substr(start, i - start);
}

void SkipSpace(const std::string& text, size_t& i)
{
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        i++;
}
} // namespace

// Works in three passes over a copy of the source: blank out comments, match brackets, then pick
// out entry points. `out` is cleared up front, so it is empty after a failure; `error` is written
// only on failure. Source holding nothing but comments passes with no functions.
bool ScanShaderSource(const std::string& source, std::vector<std::pair<std::string, FunctionType>>& out, std::string& error)
{
    out.clear();
    if (source.find_first_not_of(" \t\r\n") == std::string::npos)
    {
        error = "program source is empty";
        return false;
    }
    // Comments become spaces (line breaks kept), then brackets must balance.
    std::string clean = source;
    for (size_t i = 0; i + 1 < clean.size(); i++)
    {
        if (clean[i] == '/' && clean[i + 1] == '/')
        {
            // Stops at the newline and leaves it in place, which keeps the line numbers in later
            // errors true to the source.
            while (i < clean.size() && clean[i] != '\n')
                clean[i++] = ' ';
        }
        else if (clean[i] == '/' && clean[i + 1] == '*')
        {
            // The search starts after the two opening characters, so the opening star cannot
            // double as the closing one.
            const size_t end = clean.find("*/", i + 2);
            if (end == std::string::npos)
            {
                error = "unterminated comment";
                return false;
            }
            for (size_t k = i; k < end + 2; k++)
                if (clean[k] != '\n')
                    clean[k] = ' ';
            i = end + 1;
        }
    }
    // Holds the brackets still open, innermost last. Counting each kind would not do: in "([)]"
    // the counts match, but ')' finds '[' on top and the source is refused.
    std::string stack;
    int line = 1;
    for (char c : clean)
    {
        if (c == '\n')
            line++;
        else if (c == '{' || c == '(' || c == '[')
            stack.push_back(c);
        else if (c == '}' || c == ')' || c == ']')
        {
            const char open = c == '}' ? '{' : c == ')' ? '(' : '[';
            if (stack.empty() || stack.back() != open)
            {
                error = "line " + std::to_string(line) + ": unbalanced '" + std::string(1, c) + "'";
                return false;
            }
            stack.pop_back();
        }
    }
    if (!stack.empty())
    {
        error = "end of source: unclosed '" + std::string(1, stack.back()) + "'";
        return false;
    }
    // "vertex <type> <name>(" and "fragment <type> <name>(" at the outermost level.
    int depth = 0;
    // Walks word by word. Only braces change the depth, so the words vertex and fragment inside a
    // function body or struct are passed over.
    for (size_t i = 0; i < clean.size();)
    {
        const char c = clean[i];
        if (c == '{')
        {
            depth++;
            i++;
            continue;
        }
        if (c == '}')
        {
            depth--;
            i++;
            continue;
        }
        if (!IsIdentifierChar(c) || (i > 0 && IsIdentifierChar(clean[i - 1])))
        {
            i++;
            continue;
        }
        std::string word = WordAt(clean, i);
        if (depth != 0 || (word != "vertex" && word != "fragment"))
            continue;
        const FunctionType type = word == "vertex" ? FunctionTypeVertex : FunctionTypeFragment;
        // Reads ahead on a copy of i, so if the pattern fails the scan goes on right after the
        // keyword. "vertex VOut vsMain(" reads VOut, then vsMain, sees the parenthesis and records
        // vsMain; the return type must be a single plain word.
        size_t k = i;
        SkipSpace(clean, k);
        std::string returnType = WordAt(clean, k);
        SkipSpace(clean, k);
        std::string name = WordAt(clean, k);
        SkipSpace(clean, k);
        if (!returnType.empty() && !name.empty() && k < clean.size() && clean[k] == '(')
            out.emplace_back(name, type);
    }
    return true;
}

// ---- Device ----

Device::Device(const std::string& name) : Object("MTLDevice"), m_Name(name) {}

Ref<Buffer> Device::newBufferWithLength(size_t length, uint32_t)
{
    if (length == 0)
    {
        ReportValidationError("newBufferWithLength: length 0");
        return nullptr;
    }
    return Ref<Buffer>::Adopt(new Buffer(length));
}

Ref<Buffer> Device::newBufferWithBytes(const void* bytes, size_t length, uint32_t options)
{
    // Length 0 yields null here, which is passed on. A null `bytes` is allowed and leaves the
    // buffer zero-filled; otherwise `bytes` must hold `length` bytes.
    Ref<Buffer> buffer = newBufferWithLength(length, options);
    if (buffer && bytes != nullptr)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

Ref<Texture> Device::newTextureWithDescriptor(const TextureDescriptor& d)
{
    PixelFormatLayout layout;
    if (!GetPixelFormatLayout(d.pixelFormat, layout))
    {
        ReportValidationError(std::string("newTextureWithDescriptor: pixel format ") + std::to_string(uint32_t(d.pixelFormat)) + " is not valid");
        return nullptr;
    }
    if (d.width == 0 || d.height == 0 || d.depth == 0 || d.width > 16384 || d.height > 16384 || d.depth > 2048)
    {
        ReportValidationError("newTextureWithDescriptor: size " + std::to_string(d.width) + " x " + std::to_string(d.height) + " x " +
                              std::to_string(d.depth) + " is not valid");
        return nullptr;
    }
    // 256 x 64 allows 9 levels. Depth lengthens the chain only for 3D textures: 4 x 4 x 16 allows
    // 5 levels (16, 8, 4, 2, 1).
    uint32_t maxLevels = 1;
    for (uint32_t size = std::max(d.width, std::max(d.height, d.textureType == TextureType3D ? d.depth : 1u)); size > 1; size >>= 1)
        maxLevels++;
    // More than one sample and the multisample type must come together; either without the other
    // is refused. Cube faces must be square.
    if (d.mipmapLevelCount == 0 || d.mipmapLevelCount > maxLevels || d.sampleCount == 0 || d.sampleCount > 4 ||
        (d.sampleCount > 1) != (d.textureType == TextureType2DMultisample) || (d.textureType == TextureTypeCube && d.width != d.height))
    {
        ReportValidationError("newTextureWithDescriptor: " + std::to_string(d.mipmapLevelCount) + " levels, " + std::to_string(d.sampleCount) +
                              " samples, type " + std::to_string(uint32_t(d.textureType)) + " do not fit the size");
        return nullptr;
    }
    return Ref<Texture>::Adopt(new Texture(d));
}

Ref<Library> Device::newLibraryWithSource(const std::string& source, const void*, Error* error)
{
    std::vector<std::pair<std::string, FunctionType>> functions;
    std::string description;
    if (!ScanShaderSource(source, functions, description))
    {
        if (error != nullptr)
        {
            error->localizedDescription = "Compilation failed";
            error->localizedFailureReason = description;
        }
        return nullptr;
    }
    return Ref<Library>::Adopt(new Library(source, std::move(functions)));
}

Ref<RenderPipelineState> Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& d, Error* error)
{
    std::string problem;
    if (!d.vertexFunction || d.vertexFunction->functionType() != FunctionTypeVertex)
        problem = "no vertex function";
    else if (d.fragmentFunction && d.fragmentFunction->functionType() != FunctionTypeFragment)
        problem = "the fragment function is not a fragment function";
    if (!problem.empty())
    {
        if (error != nullptr)
        {
            error->localizedDescription = "Invalid pipeline descriptor";
            error->localizedFailureReason = problem;
        }
        return nullptr;
    }
    Ref<RenderPipelineState> state = Ref<RenderPipelineState>::Adopt(new RenderPipelineState());
    state->label = d.label;
    state->vertexFunction = d.vertexFunction;
    state->fragmentFunction = d.fragmentFunction;
    if (d.vertexDescriptor)
    {
        // A deep copy, so changing the descriptor afterwards does not reach the finished state.
        // Sub-descriptors are copied by hand at the same index, and empty slots stay null.
        Ref<VertexDescriptor> copy = VertexDescriptor::vertexDescriptor();
        for (int i = 0; i < kMaxVertexAttributes; i++)
        {
            if (!d.vertexDescriptor->attributes[i])
                continue;
            copy->attributes[i] = Ref<VertexAttributeDescriptor>::Adopt(new VertexAttributeDescriptor());
            copy->attributes[i]->format = d.vertexDescriptor->attributes[i]->format;
            copy->attributes[i]->offset = d.vertexDescriptor->attributes[i]->offset;
            copy->attributes[i]->bufferIndex = d.vertexDescriptor->attributes[i]->bufferIndex;
        }
        for (int i = 0; i < kMaxBufferArguments; i++)
        {
            if (!d.vertexDescriptor->layouts[i])
                continue;
            copy->layouts[i] = Ref<VertexBufferLayoutDescriptor>::Adopt(new VertexBufferLayoutDescriptor());
            copy->layouts[i]->stride = d.vertexDescriptor->layouts[i]->stride;
            copy->layouts[i]->stepFunction = d.vertexDescriptor->layouts[i]->stepFunction;
            copy->layouts[i]->stepRate = d.vertexDescriptor->layouts[i]->stepRate;
        }
        state->vertexDescriptor = copy;
    }
    for (int i = 0; i < kMaxColorAttachments; i++)
    {
        if (!d.colorAttachments[i])
            continue;
        // Slots without an attachment keep the state's defaults: PixelFormatInvalid, blending off
        // and a write mask of 0. Of the blend setup only the enabled flag is kept.
        state->colorFormats[i] = d.colorAttachments[i]->pixelFormat;
        state->blendingEnabled[i] = d.colorAttachments[i]->blendingEnabled;
        state->writeMasks[i] = d.colorAttachments[i]->writeMask;
    }
    state->depthFormat = d.depthAttachmentPixelFormat;
    state->stencilFormat = d.stencilAttachmentPixelFormat;
    state->sampleCount = d.sampleCount;
    return state;
}

Ref<DepthStencilState> Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& d)
{
    Ref<DepthStencilState> state = Ref<DepthStencilState>::Adopt(new DepthStencilState());
    state->label = d.label;
    state->depthCompareFunction = d.depthCompareFunction;
    state->depthWriteEnabled = d.depthWriteEnabled;
    // The flags tell a face without a stencil descriptor from one that compares with Always, since
    // both leave the same compare value.
    state->hasFrontStencil = bool(d.frontFaceStencil);
    state->hasBackStencil = bool(d.backFaceStencil);
    if (d.frontFaceStencil)
        state->frontCompare = d.frontFaceStencil->stencilCompareFunction;
    if (d.backFaceStencil)
        state->backCompare = d.backFaceStencil->stencilCompareFunction;
    return state;
}

Ref<SamplerState> Device::newSamplerStateWithDescriptor(const SamplerDescriptor& d)
{
    Ref<SamplerState> state = Ref<SamplerState>::Adopt(new SamplerState());
    state->label = d.label;
    state->minFilter = d.minFilter;
    state->magFilter = d.magFilter;
    state->mipFilter = d.mipFilter;
    state->maxAnisotropy = d.maxAnisotropy;
    state->sAddressMode = d.sAddressMode;
    state->tAddressMode = d.tAddressMode;
    state->rAddressMode = d.rAddressMode;
    return state;
}

Ref<CommandQueue> Device::newCommandQueue()
{
    return Ref<CommandQueue>::Adopt(new CommandQueue());
}

// ---- The framework bundle ----

namespace
{
template <class T>
Object* MakeDescriptorInstance()
{
    return new T();
}

// The names are the lookup keys of classNamed and match the class name each descriptor passes to
// Object, so the live counters use the same text. A new descriptor class must be added here to be
// found by name.
const DescriptorClass kDescriptorClasses[] = {
    {"MTLDepthStencilDescriptor", &MakeDescriptorInstance<DepthStencilDescriptor>},
    {"MTLStencilDescriptor", &MakeDescriptorInstance<StencilDescriptor>},
    {"MTLRenderPipelineDescriptor", &MakeDescriptorInstance<RenderPipelineDescriptor>},
    {"MTLRenderPipelineColorAttachmentDescriptor", &MakeDescriptorInstance<RenderPipelineColorAttachmentDescriptor>},
    {"MTLRenderPassDescriptor", &MakeDescriptorInstance<RenderPassDescriptor>},
    {"MTLRenderPassAttachmentDescriptor", &MakeDescriptorInstance<RenderPassAttachmentDescriptor>},
    {"MTLRenderPassColorAttachmentDescriptor", &MakeDescriptorInstance<RenderPassColorAttachmentDescriptor>},
    {"MTLRenderPassDepthAttachmentDescriptor", &MakeDescriptorInstance<RenderPassDepthAttachmentDescriptor>},
    {"MTLRenderPassStencilAttachmentDescriptor", &MakeDescriptorInstance<RenderPassStencilAttachmentDescriptor>},
    {"MTLSamplerDescriptor", &MakeDescriptorInstance<SamplerDescriptor>},
    {"MTLVertexDescriptor", &MakeDescriptorInstance<VertexDescriptor>},
    {"MTLVertexAttributeDescriptor", &MakeDescriptorInstance<VertexAttributeDescriptor>},
    {"MTLVertexBufferLayoutDescriptor", &MakeDescriptorInstance<VertexBufferLayoutDescriptor>},
    {"MTLTextureDescriptor", &MakeDescriptorInstance<TextureDescriptor>},
};
} // namespace

const DescriptorClass* Bundle::classNamed(const char* name) const
{
    // An exact, case-sensitive match; `name` must not be null. The result points into the static
    // table, so the caller does not own it.
    for (const DescriptorClass& cls : kDescriptorClasses)
        if (std::strcmp(cls.name(), name) == 0)
            return &cls;
    return nullptr;
}

const Bundle& GetFrameworkBundle()
{
    static const Bundle bundle;
    return bundle;
}
} // namespace mtl
