#pragma once
// The player's configuration, read once from the global data into manager slot 0: company
// and product name, bundle identifier, default cursor, default screen size and orientation,
// allowed autorotations, display buffers, rendering path and colour space, and a row of
// platform flags that the host, the camera, the screen and the audio set-up read.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/STLAllocator.h"

// The default cursor's texture. The texture class belongs to a later area, so the reference
// keeps the identifier and resolves to a plain object; its stream and type-tree form are
// those of any texture reference.
struct CursorTextureReference
{
    int instanceID = 0;

    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    int GetInstanceID() const { return instanceID; }
    void SetInstanceID(int id) { instanceID = id; }
    // Null for an empty reference or a texture that is gone.
    Object* Resolve() const { return PPtrBase::Resolve(instanceID); }

    // The binary backends and the type tree; the remapping backend uses the identifier calls.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        PPtrDetail::TransferReferenceWords(transfer, instanceID, &instanceID);
    }
};

// Which screen aspect ratios the standalone resolution dialog offers.
struct AspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
    }
};

class PlayerSettings : public GlobalGameManager
{
    REGISTER_CLASS(PlayerSettings, GlobalGameManager, kClassID_PlayerSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum
    {
        kOrientationPortrait = 0,
        kOrientationPortraitUpsideDown = 1,
        kOrientationLandscapeRight = 2,
        kOrientationLandscapeLeft = 3,
        kOrientationAutoRotation = 4,
    };

    PlayerSettings(MemLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeMode mode) override;
    // Rendering path to 0..2, colour space to 0..1.
    void CheckConsistency() override;

    // The stored colour space when the device renders in linear space, else 0 (gamma).
    int GetValidatedColorSpace() const;
    int GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    int GetRenderingPath() const { return m_RenderingPath; }
    // Index 0..3: portrait, portrait upside down, landscape right, landscape left. Any other
    // index is reported and answers false.
    bool GetAutoRotationAllowed(int index) const;

    // The serialized record, under its serialized names.
    EngineString companyName;
    EngineString productName;
    EngineString runtimeText0;
    CursorTextureReference defaultCursor;
    Vector2f cursorHotspot;
    bool AndroidProfiler;
    int defaultScreenOrientation;
    int targetDevice;
    int targetGlesGraphics;
    // -1 automatic; else the newest rendering API the host may pick (2 OpenGL ES 2.0,
    // 3 OpenGL ES 3.0, 4 Metal).
    int targetIOSGraphics;
    int targetResolution;
    int accelerometerFrequency;
    int defaultScreenWidth;
    int defaultScreenHeight;
    int defaultScreenWidthWeb;
    int defaultScreenHeightWeb;
    int displayResolutionDialog;
    AspectRatios m_SupportedAspectRatios;
    int m_RenderingPath;
    int m_MobileRenderingPath;
    int m_ActiveColorSpace; // 0 gamma, 1 linear
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_UseDX11;
    bool m_Stereoscopic3D;
    int androidShowActivityIndicatorOnLoading;
    int iosShowActivityIndicatorOnLoading;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool use24BitDepthBuffer;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;       // "Override IPod Music"
    bool prepareIOSForRecording;  // "Prepare IOS For Recording"
    bool enableHWStatistics;
    bool usePlayerLog;
    bool stripPhysics;
    bool reservedFlag;            // stored and written back; no meaning in the player
    bool visibleInBackground;
    int macFullscreenMode;
    int d3d9FullscreenMode;
    bool d3d11ForceExclusiveMode;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool consoleTextureCapture;
    bool consoleEnableAvatar;
    bool consoleEnableMotionCamera;
    bool consoleEnableMotionCameraAutoTracking;
    uint32_t consoleSpeechDB;
    bool consoleEnableFitness;
    bool consoleEnableHeadOrientation;
    bool consoleEnableGuest;
    int runtimeValue;
    int videoMemoryForVertexBuffers;
    EngineString runtimeText1;
    EngineString runtimeText2;
    EngineString iPhoneBundleIdentifier;
    EngineString runtimeText3;
    bool storeAppEnableIndependentInputSource;
    bool storeAppEnableLowLatencyPresentationAPI;
};

// The manager in slot 0; for code that runs after the global managers are loaded.
PlayerSettings& GetPlayerSettings();
// Null while no player settings are loaded.
PlayerSettings* GetPlayerSettingsPtr();

// What the settings ask of the graphics device, which lives in a later area: whether the
// device exists and whether it can render in linear colour space. The device installs its
// answers when it starts; a null function (the state before) answers false.
typedef bool (*GraphicsDeviceQuery)();
void SetPlayerSettingsGraphicsQueries(GraphicsDeviceQuery isGfxDevice, GraphicsDeviceQuery hasLinearColorSpace);

// The cursor the player shows: the current one and the one it falls back to.
struct CursorState
{
    int currentTexture = 0; // instance ID, 0 for the system cursor
    Vector2f currentHotspot = Vector2f(0.0f, 0.0f);
    int defaultTexture = 0;
    Vector2f defaultHotspot = Vector2f(0.0f, 0.0f);
    bool changed = false;
};
CursorState& GetCursorState();
// Makes the texture both the current and the default cursor and marks the cursor changed;
// a null texture changes nothing.
void SetDefaultCursor(Object* texture, float hotspotX, float hotspotY);
