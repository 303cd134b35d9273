#pragma once
// The procedural-texture kit: packages of a format of our own hold a node graph (uniform colour,
// gradient, checker, value noise, blend, image input, height to normal) with typed inputs and
// identified outputs. The linker joins pushed packages into one linked binary (renumbering
// colliding identifiers, selecting outputs, shuffling channels, fixing constants); a context
// makes computation handles from linked binaries and computes their outputs synchronously,
// calling its callbacks on the calling thread. Every call returns 0 on success.
#include <cstddef>
#include <cstdint>

struct SubstanceContext;
struct SubstanceHandle;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

enum SubstanceError : unsigned
{
    kSubstanceOK = 0,
    kSubstanceInvalidArgument = 1,
    kSubstanceInvalidData = 2,
    kSubstanceOutOfMemory = 3,
    kSubstanceNotFound = 4,
    kSubstanceInvalidState = 5,
    kSubstanceSizeTooLarge = 6,
};

constexpr unsigned kSubstanceContextVersion = 65539;
constexpr unsigned kSubstanceLinkerVersion = 65537;
constexpr int kSubstanceMaxSizeLog2 = 12; // 4096

// Input types (the package's and the descriptions').
enum SubstanceInputType : unsigned
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10,
};

// Output pixel formats.
enum SubstancePixelFormat : unsigned
{
    kSubstancePixelRGBA8 = 0,
    kSubstancePixelPVRTC4 = 7,
    kSubstancePixelRGBA16 = 16, // image inputs only
};

// One computed texture (16 bytes). The pixel data belong to whoever holds the record; the kit
// allocates them through the allocate callback.
struct SubstanceTexture
{
    void* buffer;
    uint16_t level0Width;
    uint16_t level0Height;
    uint8_t pixelFormat;
    uint8_t channelsOrder;
    uint8_t mipmapCount; // 0: the full chain
    uint8_t reserved;
};
static_assert(sizeof(SubstanceTexture) == 16, "the texture record is 16 bytes");

// What the kit asks of an image input.
struct SubstanceTextureInputRequest
{
    int width;
    int height;
    uint8_t pixelFormat;
    uint8_t mipmapCount;
};

// The record an image input's value points at: the texture the kit reads and the kit's last
// request (filled by the engine's image-input callback).
struct SubstanceTextureInput
{
    SubstanceTexture texture;
    SubstanceTextureInputRequest request;
};
static_assert(sizeof(SubstanceTextureInput) == 32, "the image input record is 32 bytes");

// The memory and processor budget (112 bytes).
struct SubstanceHardResources
{
    uint32_t reserved0;
    uint8_t cpusUse[32]; // per processor slot: 1 do not use, 9 use fully
    uint8_t reserved1[36];
    uint64_t systemMemoryBudget; // bytes; 0: no limit
    uint8_t reserved2[32];
};
static_assert(sizeof(SubstanceHardResources) == 112, "the resource record is 112 bytes");
static_assert(offsetof(SubstanceHardResources, systemMemoryBudget) == 72, "budget at offset 72");

struct SubstanceInputDesc
{
    uint32_t inputId;
    uint32_t type;
    const char* identifier; // the input's name; valid while the handle lives
    float defaultValue[4];
    float minimum;
    float maximum;
};

struct SubstanceOutputDesc
{
    uint32_t outputId;
    uint32_t format;
    uint32_t usage; // the package's output type number
    uint32_t mipmaps;
};

// Callback slots of a context.
enum SubstanceCallbackSlot : unsigned
{
    kSubstanceCallbackOutputCompleted = 2, // void (SubstanceHandle*, unsigned outputIndex, size_t jobUserData)
    kSubstanceCallbackBudgetExceeded = 3,  // void (SubstanceHandle*, size_t jobUserData)
    kSubstanceCallbackMalloc = 5,          // void* (size_t bytes, size_t alignment)
    kSubstanceCallbackFree = 6,            // void (void*)
    kSubstanceCallbackInputImage = 9,      // void (SubstanceHandle*, unsigned inputIndex, SubstanceTextureInputRequest*)
    kSubstanceCallbackPassThrough = 10,    // void* (void*): the user data of every other callback's job
};
using SubstanceOutputCompletedFn = void (*)(SubstanceHandle*, unsigned, size_t);
using SubstanceBudgetExceededFn = void (*)(SubstanceHandle*, size_t);
using SubstanceMallocFn = void* (*)(size_t, size_t);
using SubstanceFreeFn = void (*)(void*);
using SubstanceInputImageFn = void (*)(SubstanceHandle*, unsigned, SubstanceTextureInputRequest*);
using SubstancePassThroughFn = void* (*)(void*);

constexpr unsigned kSubstanceHintOption = 0x800;
constexpr unsigned kSubstancePushOutputs = 2;

unsigned substanceContextInit(SubstanceContext** out, void* userData, unsigned version, int reserved);
unsigned substanceContextSetCallback(SubstanceContext* context, unsigned slot, void* function);
void* substanceContextGetUserData(const SubstanceContext* context);
unsigned substanceContextRelease(SubstanceContext* context);

unsigned substanceHandleInit(SubstanceHandle** out, SubstanceContext* context, const void* data, size_t size, int reserved);
unsigned substanceHandleRelease(SubstanceHandle* handle);
// Options 0 sets the value; kSubstanceHintOption only announces a change (value may be null).
// Image inputs take a SubstanceTextureInput* whose record is read at computation.
unsigned substanceHandlePushSetInput(SubstanceHandle* handle, unsigned options, unsigned inputIndex, unsigned type, const void* value,
                                     size_t jobUserData);
unsigned substanceHandlePushOutputs(SubstanceHandle* handle, unsigned options, const unsigned* outputIds, unsigned count,
                                    size_t jobUserData);
unsigned substanceHandleStart(SubstanceHandle* handle, unsigned options);
unsigned substanceHandleFlush(SubstanceHandle* handle);
unsigned substanceHandleSetHardResources(SubstanceHandle* handle, unsigned options, const SubstanceHardResources* resources,
                                         void* reserved, int reserved2);
// Hands over a computed output (once); the caller frees its buffer with the free callback.
unsigned substanceHandleGetOutputs(SubstanceHandle* handle, unsigned options, unsigned outputId, unsigned count,
                                   SubstanceTexture* out);
unsigned substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned outputIndex, SubstanceOutputDesc* out);
unsigned substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned inputIndex, SubstanceInputDesc* out);

// ---- Linker -------------------------------------------------------------------------------

enum SubstanceLinkerSelect : unsigned
{
    Substance_Linker_Select_Select = 1,
    Substance_Linker_Select_UnselectAll = 2,
};
// Identifier renumbering: kind 0 output, 1 input.
using SubstanceLinkerIdentifierFn = void (*)(unsigned kind, unsigned oldId, unsigned newId);
constexpr unsigned kSubstanceLinkerCallbackIdentifier = 4;

struct SubstanceShuffleChannel
{
    uint32_t outputId;
    uint32_t channel;
    float levelMin;
    float levelMax;
};
struct SubstanceShuffle
{
    SubstanceShuffleChannel channels[4]; // red, green, blue, alpha of the new output
    int useLevels;
};

unsigned substanceLinkerContextInit(SubstanceLinkerContext** out, unsigned version, unsigned target);
unsigned substanceLinkerContextSetCallback(SubstanceLinkerContext* context, unsigned slot, void* function);
unsigned substanceLinkerContextRelease(SubstanceLinkerContext* context);
unsigned substanceLinkerHandleInit(SubstanceLinkerHandle** out, SubstanceLinkerContext* context);
unsigned substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
unsigned substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
unsigned substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned mode, unsigned outputId);
unsigned substanceLinkerHandleShuffleOutput(SubstanceLinkerHandle* handle, unsigned* newOutputId, unsigned format, unsigned mipmaps,
                                            unsigned mode, const SubstanceShuffle* shuffle);
unsigned substanceLinkerHandleSetConstant(SubstanceLinkerHandle* handle, unsigned inputId, const int values[4]);
// The linked binary stays the linker handle's until it is released.
unsigned substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);

// ---- Helpers the kit uses and exposes ------------------------------------------------------

// PVRTC 4 bpp blocks of a power-of-two RGBA8 image: max(width / 4, 2) x max(height / 4, 2)
// blocks of 8 bytes, in twiddled order.
size_t SubstancePVRTC4Size(int width, int height);
void SubstanceEncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* out);
// Bytes of `mipmaps` levels (0: the full chain) of an output in the kit format.
size_t SubstanceOutputSize(unsigned format, int width, int height, unsigned mipmaps);
