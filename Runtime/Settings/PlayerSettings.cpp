/*
 * Holds the player's configuration: moves its record through the serialization backends, checks
 * what was loaded, and keeps the cursor state and two graphics queries as statics. Data comes in
 * through Transfer, which also upgrades old values in place; AwakeAfterLoad then reports damaged
 * ones. The default cursor needs both loaded settings and a graphics device, and either may come
 * first, so AwakeAfterLoad and the graphics start-up callback both try to set it. Until the
 * queries are installed the device counts as absent, which leaves the cursor to the callback and
 * makes the validated colour space 0.
 */
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Marks the cursor hotspot's structure node in the type tree (the node only, not its fields).
const uint32_t kHotspotNodeMetaFlag = 0x200000;

GraphicsDeviceQuery s_IsGfxDevice = nullptr;
GraphicsDeviceQuery s_HasLinearColorSpace = nullptr;
CursorState s_CursorState;

bool IsGfxDevice()
{
    return s_IsGfxDevice != nullptr && s_IsGfxDevice();
}

bool HasLinearColorSpace()
{
    return s_HasLinearColorSpace != nullptr && s_HasLinearColorSpace();
}

// Passed to the class registration below as its first callback. In each call the second name is
// one that Transfer does not use and the third is the one it does, so data that still says
// defaultWebScreenWidth can fill defaultScreenWidthWeb.
void InitializePlayerSettingsClass()
{
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
}

// Shared by the load path and the graphics start-up path. An empty reference, or a texture that is
// gone, resolves to null, and SetDefaultCursor then leaves the cursor state as it was.
void ApplyDefaultCursor(const PlayerSettings& settings)
{
    SetDefaultCursor(settings.defaultCursor.Resolve(), settings.cursorHotspot.x, settings.cursorHotspot.y);
}

// The graphics device has started: the cursor can be set now if the settings are loaded.
void PlayerSettingsGraphicsInitialized()
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        ApplyDefaultCursor(*settings);
}

// The hotspot: a "Vector2f" structure node in the type tree, two floats in the stream.
template<class TransferFunction>
void TransferHotspot(TransferFunction& transfer, Vector2f& hotspot)
{
    // A remapping pass matches neither branch and skips the hotspot, since two floats hold no
    // object identifier to remap.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("cursorHotspot", "Vector2f", &hotspot, 0);
        transfer.Transfer(hotspot.x, "x");
        transfer.Transfer(hotspot.y, "y");
        transfer.EndField();
        // This has to come after EndField: the current node is then the parent again and its last
        // child is the hotspot node just closed. Before EndField the same expression would reach
        // into the hotspot's own children and flag y.
        transfer.GetCurrentNode()->m_Children.back().m_MetaFlag |= kHotspotNodeMetaFlag;
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(hotspot.x, "x");
        transfer.Transfer(hotspot.y, "y");
    }
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(PlayerSettings, &InitializePlayerSettingsClass, &PlayerSettingsGraphicsInitialized, nullptr)

PlayerSettings::PlayerSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      cursorHotspot(0.0f, 0.0f),
      AndroidProfiler(false),
      defaultScreenOrientation(4),
      targetDevice(2),
      targetGlesGraphics(1),
      targetIOSGraphics(-1),
      targetResolution(0),
      accelerometerFrequency(60),
      defaultScreenWidth(1024),
      defaultScreenHeight(768),
      defaultScreenWidthWeb(960),
      defaultScreenHeightWeb(600),
      displayResolutionDialog(1),
      m_RenderingPath(1),
      m_MobileRenderingPath(1),
      m_ActiveColorSpace(0),
      m_MTRendering(true),
      m_MobileMTRendering(false),
      m_UseDX11(true),
      m_Stereoscopic3D(false),
      androidShowActivityIndicatorOnLoading(-1),
      iosShowActivityIndicatorOnLoading(-1),
      allowedAutorotateToPortrait(true),
      allowedAutorotateToPortraitUpsideDown(true),
      allowedAutorotateToLandscapeRight(true),
      allowedAutorotateToLandscapeLeft(true),
      useOSAutorotation(true),
      use32BitDisplayBuffer(true),
      use24BitDepthBuffer(true),
      defaultIsFullScreen(true),
      defaultIsNativeResolution(true),
      runInBackground(false),
      captureSingleScreen(false),
      overrideIPodMusic(false),
      prepareIOSForRecording(false),
      enableHWStatistics(true),
      usePlayerLog(true),
      stripPhysics(false),
      reservedFlag(false),
      visibleInBackground(false),
      macFullscreenMode(2),
      d3d9FullscreenMode(1),
      d3d11ForceExclusiveMode(false),
      forceSingleInstance(false),
      resizableWindow(false),
      gpuSkinning(false),
      consoleTextureCapture(false),
      consoleEnableAvatar(false),
      consoleEnableMotionCamera(false),
      consoleEnableMotionCameraAutoTracking(false),
      consoleSpeechDB(0),
      consoleEnableFitness(false),
      consoleEnableHeadOrientation(false),
      consoleEnableGuest(false),
      runtimeValue(0),
      videoMemoryForVertexBuffers(0),
      iPhoneBundleIdentifier("com.Company.ProductName"),
      storeAppEnableIndependentInputSource(false),
      storeAppEnableLowLatencyPresentationAPI(false)
{
}

// One body serves every backend, so the order of these calls is the stream layout: moving a field
// or an Align shifts everything read after it. The order differs from the member order in the
// class, so the class is no guide to the layout. The members runtimeText0 to runtimeText3 and
// runtimeValue are not moved here and keep what they held before.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);

    TRANSFER(AndroidProfiler);
    // Pads after the single flag byte so that the integers that follow start on an aligned
    // position; the later Align calls close their runs of flags in the same way.
    transfer.Align();

    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(targetGlesGraphics);
    TRANSFER(targetIOSGraphics);
    // Upgrades of older data, applied after every backend has moved the value: a reader
    // delivers the new value, a writer writes the old one and then upgrades it in memory.
    if (targetIOSGraphics == 9000)
        targetIOSGraphics = 4;
    TRANSFER(targetResolution);
    // Stored 2 becomes 0 and stored 1 becomes 6; other values stay. Neither result is itself an
    // input of the upgrade, so running Transfer again on the same object changes nothing more.
    if (targetResolution == 2)
        targetResolution = 0;
    else if (targetResolution == 1)
        targetResolution = 6;
    TRANSFER(accelerometerFrequency);
    transfer.Align();

    TRANSFER(companyName);
    TRANSFER(productName);
    TRANSFER(defaultCursor);
    TransferHotspot(transfer, cursorHotspot);

    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_RenderingPath);
    TRANSFER(m_MobileRenderingPath);
    TRANSFER(m_ActiveColorSpace);

    TRANSFER(m_MTRendering);
    TRANSFER(m_MobileMTRendering);
    TRANSFER(m_UseDX11);
    TRANSFER(m_Stereoscopic3D);
    transfer.Align();

    // The iOS value comes before the Android one in the stream, the reverse of their order in the
    // class. Both are plain integers, so swapping them would still read without an error but
    // exchange the two settings.
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(displayResolutionDialog);

    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(use24BitDepthBuffer);
    transfer.Align();

    // Nineteen flags run from here to the next Align without padding between them. A flag added or
    // removed in the middle moves all the later ones, and may change how much padding the Align
    // adds.
    TRANSFER(defaultIsFullScreen);
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    // These two pass their names by hand because the serialized names contain spaces, which the
    // member name used by TRANSFER cannot.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    TRANSFER(enableHWStatistics);
    TRANSFER(usePlayerLog);
    TRANSFER(stripPhysics);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    TRANSFER(reservedFlag);
    TRANSFER(gpuSkinning);
    TRANSFER(consoleTextureCapture);
    TRANSFER(consoleEnableAvatar);
    TRANSFER(consoleEnableMotionCamera);
    TRANSFER(consoleEnableMotionCameraAutoTracking);
    TRANSFER(consoleEnableFitness);
    TRANSFER(visibleInBackground);
    transfer.Align();

    TRANSFER(macFullscreenMode);
    TRANSFER(d3d9FullscreenMode);
    TRANSFER(d3d11ForceExclusiveMode);
    transfer.Align();

    TRANSFER(consoleSpeechDB);
    TRANSFER(consoleEnableHeadOrientation);
    TRANSFER(consoleEnableGuest);
    transfer.Align();

    TRANSFER(videoMemoryForVertexBuffers);

    TRANSFER(m_SupportedAspectRatios);
    // AspectRatios moves five flags and does no aligning of its own, so the padding after them has
    // to be added here.
    transfer.Align();

    TRANSFER(iPhoneBundleIdentifier);
    transfer.Align();

    TRANSFER(storeAppEnableIndependentInputSource);
    TRANSFER(storeAppEnableLowLatencyPresentationAPI);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

void PlayerSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A rendering API limit that allows no API at all is never written by a build: the data
    // is damaged, and the host would otherwise only say that no API could be created.
    if ((mode == kDidLoadFromDisk || mode == kDidLoadThreaded) && targetIOSGraphics != -1 && targetIOSGraphics < 2)
    {
        // Values 0, 1 and anything below -1 end up here, while -1 (automatic) and 2 upwards pass.
        // An old 9000 has already become 4 in Transfer. The bad value is reported and counted but
        // left in place, unlike the orientation below.
        ErrorString(FormatString("The player settings could not be read: the data is damaged (targetIOSGraphics %d allows no rendering API).",
                                 targetIOSGraphics));
        CountLoadError();
    }
    // Nor is an orientation outside the five: left as it is, the host would find no view
    // controller for what the screen then asks. The default, auto rotation, stands in.
    if ((mode == kDidLoadFromDisk || mode == kDidLoadThreaded) && (defaultScreenOrientation < 0 || defaultScreenOrientation > kOrientationAutoRotation))
    {
        // The message is built before the assignment below so that it shows the number found in
        // the data: a stored 7 is reported as 7 and then becomes 4.
        ErrorString(FormatString("The player settings could not be read: the data is damaged (defaultScreenOrientation %d is no orientation); "
                                 "auto rotation is used.",
                                 defaultScreenOrientation));
        CountLoadError();
        defaultScreenOrientation = kOrientationAutoRotation;
    }
    // Only a load from data sets the cursor, and only once there is a device to show it;
    // otherwise the graphics start-up callback does it.
    const int modeValue = int(mode);
    if ((modeValue == 1 || modeValue == 2) && IsGfxDevice())
        ApplyDefaultCursor(*this);
}

// Clamps in place, so later readers of the two fields need no range check of their own: a
// rendering path of 5 becomes 2, and a colour space of -1 becomes 0.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RenderingPath < 0)
        m_RenderingPath = 0;
    else if (m_RenderingPath > 2)
        m_RenderingPath = 2;
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
}

// The stored value is left alone, so the answer can change during start-up: with a stored 1 it is
// 0 until a query that answers true is installed, and 1 from then on.
int PlayerSettings::GetValidatedColorSpace() const
{
    return HasLinearColorSpace() ? m_ActiveColorSpace : 0;
}

bool PlayerSettings::GetAutoRotationAllowed(int index) const
{
    switch (index)
    {
    case kOrientationPortrait:
        return allowedAutorotateToPortrait;
    case kOrientationPortraitUpsideDown:
        return allowedAutorotateToPortraitUpsideDown;
    case kOrientationLandscapeRight:
        return allowedAutorotateToLandscapeRight;
    case kOrientationLandscapeLeft:
        return allowedAutorotateToLandscapeLeft;
    // Auto rotation (4) also lands here, because it is a mode and not an orientation that can be
    // allowed or forbidden. Callers have to ask about the four concrete orientations one by one.
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

// Dereferences without a null check, so code that may run before the settings are loaded has to
// use GetPlayerSettingsPtr and test the result.
PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

// Gives null both for an empty slot and for an object of another class.
PlayerSettings* GetPlayerSettingsPtr()
{
    // The slot is bound by class name; the cast keeps a foreign object there from being
    // taken for the settings.
    return dynamic_cast<PlayerSettings*>(GetManagerByIndex(ManagerContext::kPlayerSettings));
}

// Replaces both queries together, and passing null for one turns its answer back to false.
// Installing them does not set the cursor; that is left to the start-up callback or a later load.
void SetPlayerSettingsGraphicsQueries(GraphicsDeviceQuery isGfxDevice, GraphicsDeviceQuery hasLinearColorSpace)
{
    s_IsGfxDevice = isGfxDevice;
    s_HasLinearColorSpace = hasLinearColorSpace;
}

// Hands out the one shared state by reference, so a change made through it is seen by everyone who
// reads the cursor, and the next SetDefaultCursor overwrites it.
CursorState& GetCursorState()
{
    return s_CursorState;
}

void SetDefaultCursor(Object* texture, float hotspotX, float hotspotY)
{
    if (texture == nullptr)
        return;
    CursorState& state = s_CursorState;
    // Keeps the instance ID instead of the pointer, so a texture destroyed later leaves no
    // dangling pointer in the state.
    state.currentTexture = texture->GetInstanceID();
    state.currentHotspot = Vector2f(hotspotX, hotspotY);
    state.defaultTexture = state.currentTexture;
    state.defaultHotspot = state.currentHotspot;
    // Set even when the same texture and hotspot are passed again; there is no comparison with the
    // old values.
    state.changed = true;
}
