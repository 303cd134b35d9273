/*
 * Builds a set of small textures in code once, keeps their instance IDs in one static State and
 * hands them out on request. CreateBuiltinTextures runs fill functions through
 * BuildBuiltinTexture2D, makes the volume and cube textures itself, then passes pairs of property
 * name and texture to the installed binder. The binder has to be set before that first call,
 * because a repeated call returns before the binding step. The getters turn a stored ID back into
 * an object, so before creation they give null or an empty TextureID.
 */
#include "Runtime/Graphics/BuiltinTextures.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace BuiltinTextureDetail
{
const int kRunTimeHideFlags = 13;
// An xorshift state must not be all zero: shifts and xors of zero give zero again, and each
// rotation would come out the same.
const uint32_t kRandomStart[4] = {0, 1, 0x6C078966u, 0x714ACB3Fu};

struct State
{
    bool created = false;
    // Advanced by each pixel of the random-rotation texture, so resetting it is what makes a
    // rebuild give the same table.
    uint32_t random[4] = {kRandomStart[0], kRandomStart[1], kRandomStart[2], kRandomStart[3]};
    // Indexed by texture dimension, 0 to 5; an entry without a built-in texture stays a default
    // TextureID.
    TextureID defaults[6];
    // These are instance IDs rather than pointers, looked up again on each use; 0 means not made.
    int flatNormal = 0, white = 0, black = 0, randomRotation = 0, red = 0, grey = 0, greyRamp = 0;
    int halo = 0, attenuation = 0, greyDefault = 0, volumeDefault = 0, cubeDefault = 0, dither = 0;
    BuiltinTextureBinder binder = nullptr;
};

State& GetState()
{
    static State s_State;
    return s_State;
}

// Clamps to 0..1 and rounds to nearest: 0.5 becomes 127.5 + 0.5, which is 128.
uint8_t ToByte(float f)
{
    if (f < 0.0f)
        return 0;
    if (f > 1.0f)
        return 255;
    return uint8_t(int(255.0f * f + 0.5f));
}

// The instance ID is assigned before the fields are reset and the object is awakened, so both
// steps already run on an object that has its ID.
template<class T>
T* CreateTextureFromCode(AwakeMode mode, MemLabel label)
{
    T* texture = static_cast<T*>(T::Produce(label, kCreateObjectDefault));
    AssignNewInstanceId(texture);
    texture->ResetFields();
    texture->AwakeAfterLoad(mode);
    return texture;
}

// ID 0 skips the lookup, and the dynamic_cast turns an object of another class into null, so
// callers have to expect null.
template<class T>
T* Resolve(int instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(ObjectFromInstanceId(instanceID)) : nullptr;
}

void SetClamp(Texture* texture)
{
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    texture->ApplySettings();
}

void FillRGBA(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

void FillFlatNormal(uint8_t* p, int, int, int, int) { FillRGBA(p, 127, 127, 255, 127); }
void FillWhite(uint8_t* p, int, int, int, int) { FillRGBA(p, 255, 255, 255, 255); }
void FillBlack(uint8_t* p, int, int, int, int) { FillRGBA(p, 0, 0, 0, 0); }
void FillRed(uint8_t* p, int, int, int, int) { FillRGBA(p, 255, 0, 0, 0); }
void FillGrey(uint8_t* p, int, int, int, int) { FillRGBA(p, 127, 127, 127, 127); }
void FillDefaultGrey(uint8_t* p, int, int, int, int) { FillRGBA(p, 128, 128, 128, 128); }
// The ramp is 256 pixels wide, so x runs from 0 to 255 and the cast to a byte loses nothing.
void FillGreyRamp(uint8_t* p, int x, int, int, int) { FillRGBA(p, uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x)); }
// Each pixel moves the shared generator one step, so the table depends on the order in which
// BuildBuiltinTexture2D visits the pixels.
void FillRandomRotation(uint8_t* p, int, int, int, int) { BuiltinTexturePixels::NextRandomRotation(GetState().random, p); }
void FillHalo(uint8_t* p, int x, int y, int, int) { p[0] = BuiltinTexturePixels::HaloFalloff(x, y); }
void FillAttenuation8(uint8_t* p, int x, int, int, int) { p[0] = uint8_t(int(BuiltinTexturePixels::LightAttenuation(x) * 255.0f + 0.5f)); }

int IdOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

Texture2D* MakeAttenuation16()
{
    Texture2D* texture = CreateTexture2DFromCode(kDidLoadFromSerializedCopy, kMemTexture);
    texture->SetHideFlags(kRunTimeHideFlags);
    texture->InitTexture(1024, 1, kTexFormatAlpha16, 0, 1);
    texture->GetSettings().m_Aniso = 0;
    uint8_t* data = texture->GetRawImageData();
    // The null test sits in the loop condition, so without a CPU copy the fill is skipped and the
    // upload call still follows.
    for (int x = 0; data != nullptr && x < 1024; ++x)
    {
        // Rounds to the nearest of 65536 levels. Column 512 gives 1 / 13.5, about 0.0741, stored
        // as 4854.
        const uint16_t value = uint16_t(int(BuiltinTexturePixels::LightAttenuation(x) * 65535.0f + 0.5f));
        // Copying the two bytes avoids writing through a cast pointer into the byte buffer; the
        // value keeps the host's byte order.
        std::memcpy(data + x * 2, &value, 2);
    }
    texture->UploadTexture(false);
    return texture;
}

// Returns the volume without pixels or upload; the caller fills GetData and then calls
// UploadTexture.
Texture3D* MakeVolume(int width, int height, int depth, int format)
{
    Texture3D* texture = CreateTextureFromCode<Texture3D>(kDidLoadFromSerializedCopy, kMemTexture);
    texture->SetHideFlags(kRunTimeHideFlags);
    texture->InitTexture(width, height, depth, format, false);
    return texture;
}
} // namespace BuiltinTextureDetail

Texture2D* CreateTexture2DFromCode(AwakeMode mode, MemLabel label)
{
    return BuiltinTextureDetail::CreateTextureFromCode<Texture2D>(mode, label);
}

Texture2D* BuildBuiltinTexture2D(int width, int height, int format, BuiltinPixelFill fill, bool mipMaps)
{
    Texture2D* texture = CreateTexture2DFromCode(kDidLoadFromSerializedCopy, kMemTexture);
    texture->SetHideFlags(BuiltinTextureDetail::kRunTimeHideFlags);
    texture->InitTexture(width, height, format, mipMaps ? 1 : 0, 1);
    texture->GetSettings().m_Aniso = 0;
    uint8_t* data = texture->GetRawImageData();
    const int bpp = GetBytesPerPixel(format);
    // Writes level 0 alone. In a 4x4 texture of 4 bytes per pixel, pixel (1, 2) starts at (2 * 4 +
    // 1) * 4 = 36. With a null fill the pixels stay as InitTexture left them.
    if (data != nullptr && fill != nullptr)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fill(data + (size_t(y) * size_t(width) + size_t(x)) * size_t(bpp), x, y, width, height);
    if (mipMaps)
        texture->RebuildMipMapsAndUpload();
    else
        texture->UploadTexture(false);
    return texture;
}

namespace BuiltinTexturePixels
{
void NextRandomRotation(uint32_t state[4], uint8_t outRGBA[4])
{
    // Must be taken from the oldest word before the shift below overwrites it; the other three
    // words then move down and the new one goes last.
    const uint32_t t = state[0] ^ (state[0] << 11);
    state[0] = state[1];
    state[1] = state[2];
    state[2] = state[3];
    state[3] = state[3] ^ (state[3] >> 19) ^ t ^ (t >> 8);
    // The float just above 2^-23. The low 23 bits times this factor span 0 to 1, and the largest
    // value, 8388607, rounds to exactly 1, a full turn.
    const float k = std::nextafter(1.0f / 8388608.0f, 1.0f);
    const float angle = float(state[3] & 0x7FFFFFu) * k * 6.2831855f;
    const float s = std::sin(angle), c = std::cos(angle);
    // Stores cos, -sin, sin, cos, the four entries of a 2x2 rotation matrix, moved from -1..1 to
    // 0..1. Angle 0 gives the bytes 255, 128, 128, 255, so a reader has to undo the scale and
    // offset.
    outRGBA[0] = BuiltinTextureDetail::ToByte(0.5f * c + 0.5f);
    outRGBA[1] = BuiltinTextureDetail::ToByte(-0.5f * s + 0.5f);
    outRGBA[2] = BuiltinTextureDetail::ToByte(0.5f * s + 0.5f);
    outRGBA[3] = outRGBA[0];
}

// Falls off with the squared distance from pixel (32, 32) in a 64x64 image: the centre gives 255,
// and (48, 32) has r2 = 0.25 and gives 191.
uint8_t HaloFalloff(int x, int y)
{
    const float dx = float(x - 32) / 32.0f, dy = float(y - 32) / 32.0f;
    const float r2 = dx * dx + dy * dy;
    // Corners lie outside the circle, for example r2 = 2 at (0, 0); without this cut the value
    // would be negative before the cast to a byte.
    if (r2 > 1.0f)
        return 0;
    return uint8_t(int((1.0f - r2) * 255.0f + 0.5f));
}

float LightAttenuation(int column)
{
    const float d = float(column) / 1024.0f;
    const float fadeStart = 0.8f * 0.8f;
    if (d > 1.0f)
        return 0.0f;
    float a = 1.0f / (1.0f + 25.0f * d);
    if (d >= fadeStart)
        a *= 1.0f - (d - fadeStart) / (1.0f - fadeStart);
    return a;
}

// Turns on more pixels of a repeating 4x4 pattern as the slice rises. Slices 0 to 7 light as many
// pixels as their number, and slices 8 to 15 one more than their number, so slice 0 is empty and
// slice 15 is full. Slices n and 15 - n are exact complements: 7 lights seven pixels and 8 lights
// the other nine.
uint8_t DitherMask(int x, int y, int slice)
{
    // The ranks 0 to 7 occur once each. The eight 9s lie above each threshold used, so they stay
    // dark through slice 7 and lit from slice 8.
    static const int kPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    const int p = kPattern[(y & 3) * 4 + (x & 3)];
    if (slice < 8)
        return p < slice ? 255 : 0;
    return p < 15 - slice ? 0 : 255;
}

void CubeTexelDirection(int face, int column, int row, int size, float out[3])
{
    // Maps a texel's lower corner to -1..1: with size 4, columns 0 to 3 give -1, -0.5, 0 and 0.5.
    // The size must be above 0, and the resulting vector is not normalised.
    const float s = 2.0f * float(column) / float(size) - 1.0f, t = 2.0f * float(row) / float(size) - 1.0f;
    const float table[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
    // A face number outside 0 to 5 is treated as face 0, which keeps the table index in range.
    const int f = face < 0 || face > 5 ? 0 : face;
    out[0] = table[f][0];
    out[1] = table[f][1];
    out[2] = table[f][2];
}
} // namespace BuiltinTexturePixels

void SetBuiltinTextureBinder(BuiltinTextureBinder binder)
{
    BuiltinTextureDetail::GetState().binder = binder;
}

void CreateBuiltinTextures()
{
    using namespace BuiltinTextureDetail;
    State& state = GetState();
    if (state.created)
        return;
    // Set before any texture is made, so a nested call during creation returns at once as well.
    state.created = true;
    const RendererCapabilities& caps = GetGraphicsCaps();

    state.flatNormal = IdOf(BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillFlatNormal, false));
    state.white = IdOf(BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillWhite, false));
    state.black = IdOf(BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillBlack, false));
    state.randomRotation = IdOf(BuildBuiltinTexture2D(16, 16, kTexFormatRGBA32, &FillRandomRotation, false));
    state.red = IdOf(BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillRed, true));
    state.grey = IdOf(BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillGrey, false));
    Texture2D* ramp = BuildBuiltinTexture2D(256, 2, kTexFormatRGBA32, &FillGreyRamp, false);
    // Clamping makes a lookup past either end take the edge pixel instead of blending with the
    // opposite end.
    SetClamp(ramp);
    state.greyRamp = IdOf(ramp);
    Texture2D* halo = BuildBuiltinTexture2D(64, 64, kTexFormatAlpha8, &FillHalo, false);
    SetClamp(halo);
    state.halo = IdOf(halo);
    // The tail of the curve is dim, so 16 bits matter: at column 640 the value is about 0.060,
    // which is level 15 of 255 but 3942 of 65535. Both branches give a 1024x1 texture, so readers
    // can address them alike.
    Texture2D* attenuation = caps.supportsTextureFormat[kTexFormatAlpha16] ? MakeAttenuation16()
                                                                          : BuildBuiltinTexture2D(1024, 1, kTexFormatAlpha8, &FillAttenuation8, false);
    SetClamp(attenuation);
    state.attenuation = IdOf(attenuation);
    Texture2D* greyDefault = BuildBuiltinTexture2D(16, 16, kTexFormatRGBA32, &FillDefaultGrey, false);
    state.greyDefault = IdOf(greyDefault);
    // Clears each slot first, so dimensions that get no texture below report an empty TextureID.
    for (TextureID& id : state.defaults)
        id = TextureID();
    // Entry 5 (any dimension) takes the 2D default too.
    state.defaults[kTexDimension2D] = state.defaults[5] = greyDefault->GetTextureID();

    if (caps.supports3DTextures)
    {
        Texture3D* volume = MakeVolume(1, 1, 1, kTexFormatRGBA32);
        // Four bytes are the single RGBA32 texel, given the same 128 as FillDefaultGrey.
        if (volume->GetData() != nullptr)
            std::memset(volume->GetData(), 128, 4);
        volume->UploadTexture(false);
        state.volumeDefault = IdOf(volume);
        state.defaults[kTexDimension3D] = volume->GetTextureID();
    }

    Cubemap* cube = CreateTextureFromCode<Cubemap>(kDidLoadFromSerializedCopy, kMemTexture);
    cube->SetHideFlags(kRunTimeHideFlags);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6);
    for (int face = 0; face < 6 && cube->GetRawImageData() != nullptr; ++face)
    {
        float direction[3];
        BuiltinTexturePixels::CubeTexelDirection(face, 0, 0, 1, direction);
        // Faces lie GetCompleteImageSize bytes apart in one buffer, so this writes the one texel
        // of each face.
        FillDefaultGrey(cube->GetRawImageData() + face * cube->GetCompleteImageSize(), 0, 0, 1, 1);
    }
    cube->UploadTexture(false);
    SetClamp(cube);
    state.cubeDefault = IdOf(cube);
    state.defaults[kTexDimensionCube] = cube->GetTextureID();

    // Stays null without volume texture support and is still passed on below, so a binder has to
    // accept a null texture for _DitherMaskLOD.
    Texture3D* dither = nullptr;
    if (caps.supports3DTextures)
    {
        dither = MakeVolume(4, 4, 16, kTexFormatAlpha8);
        dither->GetSettings().m_Aniso = 0;
        // One byte per texel, with slices 16 bytes apart: slice 2, y 1, x 3 lands at 32 + 4 + 3 =
        // 39.
        for (int slice = 0; slice < 16 && dither->GetData() != nullptr; ++slice)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    dither->GetData()[slice * 16 + y * 4 + x] = BuiltinTexturePixels::DitherMask(x, y, slice);
        dither->UploadTexture(false);
        // Nearest filtering keeps samples at 0 or 255; blending neighbouring texels would produce
        // values between them.
        dither->GetSettings().m_FilterMode = kTexFilterNearest;
        dither->ApplySettings();
        state.dither = IdOf(dither);
    }

    if (state.binder == nullptr)
        return;
    Texture2D* black = Resolve<Texture2D>(state.black);
    Texture2D* grey = Resolve<Texture2D>(state.grey);
    Texture2D* rampTexture = Resolve<Texture2D>(state.greyRamp);
    // Several names share one texture: both spellings of grey, and the lightmap names, which get
    // black so that an absent lightmap adds no light.
    const struct
    {
        const char* name;
        Texture* texture;
    } bindings[] = {
        {"white", Resolve<Texture2D>(state.white)}, {"black", black}, {"red", Resolve<Texture2D>(state.red)}, {"gray", grey}, {"grey", grey},
        {"grayscaleRamp", rampTexture}, {"greyscaleRamp", rampTexture}, {"bump", Resolve<Texture2D>(state.flatNormal)},
        {"lightmap", black}, {"kyrel_Lightmap", black}, {"kyrel_LightmapInd", black}, {"kyrel_LightmapThird", black},
        {"_DitherMaskLOD", dither}, {"kyrel_RandomRotation16", Resolve<Texture2D>(state.randomRotation)},
    };
    for (const auto& binding : bindings)
        state.binder(binding.name, binding.texture);
}

TextureID GetBuiltinTextureId(int dimension)
{
    // Guards the six-entry array; an out-of-range dimension gets the same empty result as one
    // without a default.
    if (dimension < 0 || dimension > 5)
        return TextureID();
    return BuiltinTextureDetail::GetState().defaults[dimension];
}

Texture2D* Texture2D::GetWhiteTexture()
{
    return BuiltinTextureDetail::Resolve<Texture2D>(BuiltinTextureDetail::GetState().white);
}

Texture2D* Texture2D::GetBlackTexture()
{
    return BuiltinTextureDetail::Resolve<Texture2D>(BuiltinTextureDetail::GetState().black);
}

TextureID GetBlackTextureId()
{
    Texture2D* black = Texture2D::GetBlackTexture();
    return black != nullptr ? black->GetTextureID() : TextureID();
}

Texture2D* GetLightAttenuationTexture()
{
    return BuiltinTextureDetail::Resolve<Texture2D>(BuiltinTextureDetail::GetState().attenuation);
}

Texture2D* GetHaloFalloffTexture()
{
    return BuiltinTextureDetail::Resolve<Texture2D>(BuiltinTextureDetail::GetState().halo);
}

void ResetBuiltinTexturesForTests()
{
    BuiltinTextureDetail::State& state = BuiltinTextureDetail::GetState();
    // The binder is carried over the reset, so the next CreateBuiltinTextures call builds and
    // binds everything again without a new SetBuiltinTextureBinder call.
    const BuiltinTextureBinder binder = state.binder;
    state = BuiltinTextureDetail::State();
    state.binder = binder;
}
