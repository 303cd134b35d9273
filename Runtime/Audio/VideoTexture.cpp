/*
 * Manages textures whose pixels change over time, from the CPU image and its device upload to live
 * camera frames. Constructors enter each texture in a shared list, and the passes at the end walk
 * a copy of it. For a camera, Play creates the capture, OnCameraFrame notes each new native
 * texture, UpdateVideoTexture takes over its size, and GetImageBuffer copies its pixels to memory
 * only on request. Stop takes the capture apart again and also runs on destruction. The list and
 * the set of live captures have no lock, so everything here has to stay on one thread.
 */
#include "Runtime/Audio/VideoTexture.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// The class is registered here, while its abstract bases are not.
IMPLEMENT_CLASS(WebCamTexture)
KYREL_REGISTER_BUILT_CLASS(WebCamTexture)

namespace
{
// 255 is 0x000000FF, so the bytes in memory are FF 00 00 00: alpha first at full, then red, green
// and blue at zero.
constexpr uint32_t kBlankPixel = 255; // opaque black as ARGB32 stored little-endian
// The blank image of up to this many pixels (1996 bytes) stays on the stack in CreateGfxTexture;
// larger ones go to the heap.
constexpr int kStackBlankPixels = 499;

std::vector<BaseVideoTexture*>& VideoTextures()
{
    // Built on first use, so it exists before the first texture enters it. The entries are plain
    // pointers, added by the constructor and removed by the destructor.
    static std::vector<BaseVideoTexture*> textures;
    return textures;
}

// The next power of two at or above the value (the value itself when it is one); 0 when it
// does not fit.
int NextPowerOfTwoOrZero(int value)
{
    // Negative values give 1 as well, which is why InitVideoMemory tests for them itself.
    if (value <= 1)
        return 1;
    // 1 << 30 is the largest power of two an int holds; above it the shift below would overflow
    // before reaching the value.
    if (value > (1 << 30))
        return 0;
    int p = 1;
    // For 640 this runs 1, 2, 4 and on to 1024; 512 stops at 512.
    while (p < value)
        p <<= 1;
    return p;
}

bool DeviceIsMetal()
{
    return IsGfxDevice() && GetRealGfxDevice().GetRenderer() == kGfxRendererMetal;
}
} // namespace

// ---- BaseVideoTexture ----------------------------------------------------------------------

BaseVideoTexture::BaseVideoTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    VideoTextures().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // A derived class is already destroyed at this point, so its own clean-up has to happen in its
    // own destructor.
    ReleaseVideoMemory();
    std::vector<BaseVideoTexture*>& list = VideoTextures();
    const std::vector<BaseVideoTexture*>::iterator it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
        list.erase(it);
    if (IsGfxDevice())
        GetRealGfxDevice().DeleteTexture(m_TexID);
}

int BaseVideoTexture::GetImageFormat() const
{
    return kTexFormatARGB32;
}

uint32_t* BaseVideoTexture::AllocatePixels(uint64_t count)
{
    // The first test keeps count * 4 from wrapping in 64 bits, the second keeps the byte count
    // within 32 bits. The largest count that passes is 1073741823.
    if (count > std::numeric_limits<uint32_t>::max() || count * 4 > std::numeric_limits<uint32_t>::max())
    {
        ErrorString("integer overflow in multiplication");
        return nullptr;
    }
    // Running out of memory gives null here, which both callers test for.
    return static_cast<uint32_t*>(AllocateWithLabel(size_t(count) * 4, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
}

bool BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // Sizes that overflow: nothing is allocated and no device texture made.
    if (width == std::numeric_limits<int>::max() || height == std::numeric_limits<int>::max())
    {
        // The border adds one to each size below, which the largest int cannot take.
        ErrorString("integer overflow in addition");
        return false;
    }
    // The new sizes stay in locals until every check has passed, so a refused size leaves the
    // members and the old image as they were.
    int textureWidth = width, textureHeight = height;
    if (!Texture2D::IsNPOTSupportedForTexture(false))
    {
        textureWidth = NextPowerOfTwoOrZero(width);
        textureHeight = NextPowerOfTwoOrZero(height);
    }
    // Catches negative sizes, which the rounding would turn into 1, and sizes above 1 << 30, for
    // which it gives 0.
    if (width < 0 || height < 0 || textureWidth == 0 || textureHeight == 0)
    {
        ErrorString("integer overflow in multiplication");
        return false;
    }
    // The border exists only where the texture has room for it. A 640x480 video in a 1024x512
    // texture is padded to 641x481; where the texture is itself 640x480, the padded size is
    // 640x480 and there is no border.
    const int paddedWidth = std::min(width + 1, textureWidth);
    const int paddedHeight = std::min(height + 1, textureHeight);
    // The limit is divided by 4 rather than the product multiplied, and the extra row is the spare
    // one before the image. A padded size of 641x481 needs 641 * 482 = 308962 pixels.
    if (m_IsReadable && (uint64_t(paddedWidth) * uint64_t(paddedHeight + 1) > std::numeric_limits<uint32_t>::max() / 4))
    {
        ErrorString("integer overflow in multiplication");
        return false;
    }
    m_VideoWidth = width;
    m_VideoHeight = height;
    m_TextureWidth = textureWidth;
    m_TextureHeight = textureHeight;
    m_PaddedWidth = paddedWidth;
    m_PaddedHeight = paddedHeight;
    if (!m_IsReadable)
    {
        // Without a CPU image this sets only the sampling parameters and the UV scale; no pixels
        // are uploaded.
        CreateGfxTexture(false);
        return true;
    }
    // The old block goes first, so that two images are never held at once. If the allocation then
    // fails, the texture has no image.
    ReleaseVideoMemory();
    const uint64_t count = uint64_t(paddedWidth) * uint64_t(paddedHeight + 1);
    uint32_t* block = AllocatePixels(count);
    if (block == nullptr)
        return false;
    // The fill covers the spare row and the border too, so no part of the block is left
    // uninitialised.
    std::fill(block, block + count, kBlankPixel);
    // One spare row before the image.
    m_ImageBlock = block;
    m_ImageBuffer = block + paddedWidth;
    // Kept apart from the video size, which may change later while the buffer still holds the
    // earlier image.
    m_BufferWidth = width;
    m_BufferHeight = height;
    m_BufferRowPixels = paddedWidth;
    m_BufferRows = paddedHeight;
    CreateGfxTexture(false);
    return true;
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    // Clearing the pointers makes a second call harmless. The video, texture and padded sizes are
    // kept.
    if (m_ImageBlock != nullptr)
        FreeWithLabel(m_ImageBlock, kMemTexture);
    m_ImageBlock = nullptr;
    m_ImageBuffer = nullptr;
    m_BufferWidth = m_BufferHeight = m_BufferRowPixels = m_BufferRows = 0;
}

int BaseVideoTexture::DeviceColorSpace() const
{
    // The texture's own colour space counts only when the project's is 1; otherwise uploads and
    // sampling parameters both use 0.
    return GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
}

void BaseVideoTexture::CreateGfxTexture(bool uploadImage)
{
    if (m_IsReadable)
    {
        // With no padding left over, the buffer's rows are exactly as wide as the texture's, so
        // the image can be uploaded whole.
        if (m_PaddedWidth == m_TextureWidth && m_PaddedHeight == m_TextureHeight && m_ImageBuffer != nullptr)
            UploadFullTexture(m_ImageBuffer);
        else
        {
            // The device texture needs its full storage before UploadPaddedImage can write a part
            // of it. A 1024x512 texture takes 524288 blank pixels from the heap, while 16x16 takes
            // 256 from the stack.
            const size_t count = size_t(m_TextureWidth) * size_t(m_TextureHeight);
            uint32_t stackPixels[kStackBlankPixels];
            std::vector<uint32_t> heapPixels;
            uint32_t* blank = stackPixels;
            if (count > size_t(kStackBlankPixels))
            {
                heapPixels.resize(count);
                blank = heapPixels.data();
            }
            std::fill(blank, blank + count, kBlankPixel);
            UploadFullTexture(blank);
            if (uploadImage)
                UploadPaddedImage();
        }
        m_UpdatedThisFrame = true;
    }
    // Set after the upload, because UploadFullTexture deletes the old texture and creates a new
    // one.
    if (IsGfxDevice())
        GetRealGfxDevice().SetTextureParams(m_TexID, kTexDimension2D, kTexFilterBilinear, kTexWrapClamp, 1, false, DeviceColorSpace() != 0);
    // The part of the texture that the video covers: 640 / 1024 = 0.625 across and 480 / 512 =
    // 0.9375 down.
    m_UVScaleX = float(m_VideoWidth) / float(m_TextureWidth);
    m_UVScaleY = float(m_VideoHeight) / float(m_TextureHeight);
    NotifyUVScaleChanged();
}

// The pixels must cover the whole texture size with no gap between rows, not just the video or
// padded size.
void BaseVideoTexture::UploadFullTexture(const uint32_t* pixels)
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        // The texture is recreated rather than overwritten, since its size may have changed.
        device.DeleteTexture(m_TexID);
        device.UploadTexture2D(m_TexID, kTexDimension2D, reinterpret_cast<const uint8_t*>(pixels), m_TextureWidth * m_TextureHeight * 4, m_TextureWidth,
                               m_TextureHeight, GetImageFormat(), 1, 0, 0, DeviceColorSpace());
    }
    TextureByIdMap::Register(m_TexID, this);
}

void BaseVideoTexture::UploadPaddedImage()
{
    if (m_ImageBuffer == nullptr)
    {
        // A readable texture without an image has nothing to show as new; one that is not readable
        // gets its pixels elsewhere and counts as updated.
        m_UpdatedThisFrame = !m_IsReadable;
        return;
    }
    const int row = m_BufferRowPixels;
    // The border: the last row below the image, the last column right of it, so that bilinear
    // filtering at the image's edge samples edge pixels. Only within what the buffer holds.
    const int imageWidth = std::min(m_VideoWidth, m_BufferWidth), imageHeight = std::min(m_VideoHeight, m_BufferHeight);
    // Clamped to the buffer, because the sizes may have moved on since it was allocated.
    const int paddedWidth = std::min(m_PaddedWidth, row), paddedHeight = std::min(m_PaddedHeight, m_BufferRows);
    // For 640x480 padded to 641x481, row 479 is copied to row 480. The loop after it copies column
    // 639 to column 640 in all 481 rows, so the corner also gets an edge pixel. Without padding
    // neither copy runs.
    if (imageHeight > 0 && imageHeight < paddedHeight && paddedHeight > 1)
        std::memcpy(m_ImageBuffer + size_t(imageHeight) * row, m_ImageBuffer + size_t(imageHeight - 1) * row, size_t(row) * 4);
    if (imageWidth > 0 && imageWidth < paddedWidth && paddedWidth > 1 && paddedHeight > 0)
        for (int y = 0; y < paddedHeight; ++y)
            m_ImageBuffer[size_t(y) * row + imageWidth] = m_ImageBuffer[size_t(y) * row + imageWidth - 1];
    if (IsGfxDevice())
        GetRealGfxDevice().UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(m_ImageBuffer), row * paddedHeight * 4, 0, 0, 0, paddedWidth,
                                                  paddedHeight, GetImageFormat(), DeviceColorSpace());
    m_UpdatedThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageReference* destination, int) const
{
    // There is a single image, so the index is ignored. The border is left out: with 641 pixels to
    // a row the stride is 2564 bytes, but only 640 pixels of it belong to the image.
    if (m_ImageBuffer == nullptr || destination == nullptr)
        return false;
    // What the buffer holds, which may be an older, smaller frame than the current video size.
    const ImageReference source(m_BufferWidth, m_BufferHeight, m_BufferRowPixels * 4, GetImageFormat(), m_ImageBuffer);
    destination->BlitImage(source, kBlitCopy);
    return true;
}

// ---- WebCamTexture -------------------------------------------------------------------------

struct WebCamTexture::Capture
{
    // Made by the host's create and given back through its stop; null if create failed.
    CameraCaptureController* controller = nullptr;
    // Borrowed from the host, not owned.
    intptr_t frameTexture = 0;
    // A copy of the texture's ID, so that the static frame callback can bind a frame without
    // reaching the texture object.
    TextureID textureID;
    // Set by OnCameraFrame and cleared by UpdateVideoTexture; several frames between two updates
    // count as one, the newest.
    bool newFrame = false;
    // Set by GetImageBuffer and cleared by the next frame, so each frame is copied to memory at
    // most once.
    bool frameRead = false;
};

namespace
{
// The capture records alive: a frame for one that is gone is dropped (main thread only).
std::unordered_set<const void*>& LiveCaptures()
{
    static std::unordered_set<const void*> captures;
    return captures;
}
} // namespace

WebCamTexture::WebCamTexture(MemLabel label, ObjectCreationMode mode) : BaseWebCamTexture(label, mode)
{
}

WebCamTexture::~WebCamTexture()
{
    // Must run here, before the base destructor deletes the texture ID, so that the ID no longer
    // refers to the host's native texture by then.
    Stop();
}

template<class TransferFunction>
void WebCamTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(WebCamTexture)

int WebCamTexture::GetImageFormat() const
{
    // The base class asks for the format through this virtual, so its uploads and ExtractImage
    // describe camera pixels correctly.
    return kTexFormatBGRA32;
}

void WebCamTexture::OnCameraFrame(intptr_t nativeTexture, void* userData)
{
    // The address is looked up before it is dereferenced, as the record may already have been
    // deleted by Stop.
    if (LiveCaptures().count(userData) == 0)
        return;
    Capture* capture = static_cast<Capture*>(userData);
    capture->frameTexture = nativeTexture;
    capture->newFrame = true;
    capture->frameRead = false;
    // Binds the native texture to the existing ID, so whatever samples that ID sees the new frame
    // without a pixel copy.
    if (IsGfxDevice())
        GetRealGfxDevice().RegisterNativeTexture(capture->textureID, nativeTexture);
}

intptr_t WebCamTexture::GetFrameTexture() const
{
    return m_Capture != nullptr ? m_Capture->frameTexture : 0;
}

void WebCamTexture::StartCapture()
{
    // Frames arrive as device textures, so no CPU image is kept unless GetImageBuffer is called.
    m_IsReadable = false;
    const int index = FindWebCamDevice(m_DeviceName);
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    if (index < 0 || host.create == nullptr)
        return;
    m_Capture = new Capture();
    // The record is entered and the receiver set before create is given the record, so a frame
    // arriving at once is accepted.
    LiveCaptures().insert(m_Capture);
    m_Capture->textureID = m_TexID;
    if (host.setFrameReceiver != nullptr)
        host.setFrameReceiver(&WebCamTexture::OnCameraFrame);
    // The frame rate is cut to a whole number: 29.97 asks for 29.
    m_Capture->controller = host.create(index, m_RequestedWidth, m_RequestedHeight, int(m_RequestedFPS), m_Capture);
    m_IsCapturing = m_Capture->controller != nullptr;
    if (!m_IsCapturing)
    {
        // Stop tests for the record rather than for m_IsCapturing, so it frees the record here
        // even though no controller exists.
        Stop();
        return;
    }
    if (DeviceIsMetal())
    {
        // Something to sample until the first frame arrives.
        const uint32_t placeholder[16] = {};
        GetRealGfxDevice().UploadTexture2D(m_TexID, kTexDimension2D, reinterpret_cast<const uint8_t*>(placeholder), int(sizeof placeholder), 4, 4,
                                           kTexFormatBGRA32, 1, 0, 0, 0);
    }
}

void WebCamTexture::Play()
{
    // After Pause the capture still exists and is only started again. If no camera could be
    // opened, the texture still counts as playing, and the next Play tries once more.
    if (!m_IsCapturing)
        StartCapture();
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    if (m_IsCapturing && host.start != nullptr)
        host.start(m_Capture->controller);
    m_IsPlaying = true;
}

void WebCamTexture::Pause()
{
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    // The controller and its last frame are kept. PauseVideoTextures also calls this on textures
    // that never started, which the capture test covers.
    if (m_IsCapturing && host.pause != nullptr)
        host.pause(m_Capture->controller);
    m_IsPlaying = false;
}

void WebCamTexture::Stop()
{
    if (m_Capture != nullptr)
    {
        const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
        // Stopping the controller drops the frames still queued for it; the record is forgotten
        // first, so none of them could reach it anyway.
        LiveCaptures().erase(m_Capture);
        // The frame's native texture belongs to the host's texture cache: the texture ID lets go
        // of it, so that deleting this texture never deletes the cache's.
        if (m_Capture->frameTexture != 0 && IsGfxDevice())
            GetRealGfxDevice().RegisterNativeTexture(m_TexID, 0);
        // The controller is stopped before the record is deleted, because the host was given the
        // record's address as user data.
        if (m_Capture->controller != nullptr && host.stop != nullptr)
            host.stop(m_Capture->controller);
        delete m_Capture;
        m_Capture = nullptr;
        m_IsCapturing = false;
        // Pointers handed out earlier by GetImageBuffer are invalid from here on.
        ReleaseVideoMemory();
    }
    // Outside the block, since a texture can be playing without a capture.
    m_IsPlaying = false;
}

void WebCamTexture::UpdateVideoTexture()
{
    // m_IsCapturing implies a record: StartCapture sets the flag only once the record has a
    // controller, and Stop clears both.
    if (!m_IsCapturing || !m_Capture->newFrame)
        return;
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    uint32_t width = 0, height = 0;
    if (host.getFrameSize != nullptr)
        host.getFrameSize(m_Capture->controller, &width, &height);
    // Clamped so that the conversion to int cannot turn a huge size negative; without getFrameSize
    // both sizes are 0.
    m_VideoWidth = int(std::min<uint32_t>(width, uint32_t(std::numeric_limits<int>::max())));
    m_VideoHeight = int(std::min<uint32_t>(height, uint32_t(std::numeric_limits<int>::max())));
    // The first frame supplies the texture size. Later size changes alter only the video size
    // here, and GetImageBuffer follows them when it reads.
    if (m_PaddedWidth == 0 || m_PaddedHeight == 0)
    {
        m_TextureWidth = m_PaddedWidth = m_VideoWidth;
        m_TextureHeight = m_PaddedHeight = m_VideoHeight;
    }
    // Each frame may bring a different native texture, so the parameters are set again with each
    // one.
    if (!DeviceIsMetal() && IsGfxDevice())
        GetRealGfxDevice().SetTextureParams(m_TexID, kTexDimension2D, kTexFilterBilinear, kTexWrapClamp, 1, false, false);
    m_UpdatedThisFrame = true;
    m_Capture->newFrame = false;
}

uint32_t* WebCamTexture::GetImageBuffer()
{
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    // A frame already copied, or no way to copy one, returns the buffer as it stands, which may be
    // null.
    if (!m_IsCapturing || m_Capture->frameRead || host.getFrameSize == nullptr || host.readToMemory == nullptr)
        return m_ImageBuffer;
    uint32_t width = 0, height = 0;
    host.getFrameSize(m_Capture->controller, &width, &height);
    if (width == 0 || height == 0)
        return m_ImageBuffer;
    // While the frame size stays the same, the block is reused from frame to frame.
    if (m_ImageBuffer == nullptr || uint32_t(m_TextureWidth) != width || uint32_t(m_TextureHeight) != height)
    {
        // The same checks as the video memory's: sizes that overflow allocate nothing.
        if (width >= uint32_t(std::numeric_limits<int>::max()) || height >= uint32_t(std::numeric_limits<int>::max()))
        {
            ErrorString("integer overflow in addition");
            return m_ImageBuffer;
        }
        ReleaseVideoMemory();
        // No border and no spare row here: the host writes packed rows, so block and image start
        // at the same address. A 640x480 frame takes 307200 pixels.
        uint32_t* block = AllocatePixels(uint64_t(width) * uint64_t(height));
        if (block == nullptr)
            return nullptr;
        m_TextureWidth = m_PaddedWidth = int(width);
        m_TextureHeight = m_PaddedHeight = int(height);
        m_ImageBlock = m_ImageBuffer = block;
        m_BufferWidth = m_BufferRowPixels = int(width);
        m_BufferHeight = m_BufferRows = int(height);
    }
    host.readToMemory(m_Capture->controller, m_ImageBuffer, int(width), int(height));
    m_Capture->frameRead = true;
    return m_ImageBuffer;
}

int WebCamTexture::GetVideoRotationAngle() const
{
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    return m_IsCapturing && host.videoRotationDeg != nullptr ? host.videoRotationDeg(m_Capture->controller) : 0;
}

bool WebCamTexture::IsVideoVerticallyMirrored() const
{
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    return m_IsCapturing && host.isVideoFlipped != nullptr && host.isVideoFlipped(m_Capture->controller);
}

bool WebCamTexture::CanSetReadable(bool readable) const
{
    if (m_IsPlaying)
    {
        ErrorString("Can't change readable state while already playing.");
        return false;
    }
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    // Becoming readable is always possible while stopped; giving it up needs the host's texture
    // cache to supply the frames.
    if (readable || (host.canUseTextureCache != nullptr && host.canUseTextureCache()))
        return true;
    WarningString("Can't change readable state because CVOpenGLESTextureCache is not supported.");
    return false;
}

// ---- Devices and the module's passes -------------------------------------------------------

std::vector<WebCamDeviceRecord> EnumerateWebCamDevices()
{
    std::vector<WebCamDeviceRecord> devices;
    const WebCamCaptureFunctions& host = GetWebCamCaptureFunctions();
    if (host.enumerateDevices == nullptr)
        return devices;
    // The lambda captures nothing, so it converts to the plain function pointer, and the list
    // travels as the engine argument. The host has to make its callbacks before returning, because
    // the list is local.
    host.enumerateDevices(&devices, [](void* engine, const char* name, bool frontFacing) {
        std::vector<WebCamDeviceRecord>& list = *static_cast<std::vector<WebCamDeviceRecord>*>(engine);
        WebCamDeviceRecord record;
        record.name = name != nullptr ? name : "";
        record.frontFacing = frontFacing;
        auto taken = [&list](const std::string& n) {
            return std::any_of(list.begin(), list.end(), [&n](const WebCamDeviceRecord& d) { return d.name == n; });
        };
        // The number is added to the name as already extended. For three cameras called X, the
        // second becomes "X 1"; the third tries "X", then "X 1", and ends as "X 1 2".
        for (int n = 1; taken(record.name); ++n)
            record.name.append(1, ' ').append(std::to_string(n));
        list.push_back(record);
    });
    return devices;
}

int FindWebCamDevice(const std::string& name)
{
    // The list has one entry per host callback, in the same order, so a position in it is the
    // index that create receives.
    const std::vector<WebCamDeviceRecord> devices = EnumerateWebCamDevices();
    if (name.empty())
    {
        if (!devices.empty())
            return 0;
        ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by other applications (like "
                    "Skype).");
        return -1;
    }
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name)
            return int(i);
    ErrorString("Cannot find webcam device " + name + ".");
    return -1;
}

void UpdateVideoTextures()
{
    // Every frame: without a video texture the list is not copied.
    if (VideoTextures().empty())
        return;
    // A copy, so that a texture created during an update does not disturb the loop; it is first
    // updated in the next pass. The copy holds plain pointers, so no texture may be destroyed
    // meanwhile.
    const std::vector<BaseVideoTexture*> textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
        if (texture->IsPlaying())
            texture->UpdateVideoTexture();
}

void PauseVideoTextures()
{
    // Nothing records which textures were playing, so resuming them is up to the caller.
    const std::vector<BaseVideoTexture*> textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
        texture->Pause();
}

void StopVideoTextures()
{
    // Stopped textures stay in the list until they are destroyed and can be played again.
    const std::vector<BaseVideoTexture*> textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
        texture->Stop();
}

int GetVideoTextureCount()
{
    // Counts every live video texture, playing or not.
    return int(VideoTextures().size());
}
