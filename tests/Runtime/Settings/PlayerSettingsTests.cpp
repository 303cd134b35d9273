/*
 * Checks the player settings: their defaults, their trip through a serialized file, the upgrade of
 * old values, and what loading does to the cursor. The fixture installs two functions that answer
 * for the graphics device from global flags, so a test can switch a device or linear color support
 * on and off. Cursor results are read from the global cursor state, which the fixture resets
 * around each test. The last test lists the stream field by field, which also accounts for the
 * sizes and offsets used earlier.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Runtime/Settings/SettingsTestSupport.h"

namespace settingstest
{
namespace
{
// The settings take plain function pointers, which cannot carry state of their own, so the answers
// sit in globals that the tests change.
bool g_DeviceExists = false;
bool g_LinearSupported = false;
bool DeviceExists() { return g_DeviceExists; }
bool LinearSupported() { return g_LinearSupported; }

// Brackets each test with known global state. The base SetUp runs first and the base TearDown
// last, so the steps in between run while the base fixture is set up.
class PlayerSettingsTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Globals outlive a test, so a device switched on by an earlier test has to be switched
        // off again here.
        g_DeviceExists = false;
        g_LinearSupported = false;
        SetPlayerSettingsGraphicsQueries(&DeviceExists, &LinearSupported);
        GetCursorState() = CursorState();
    }
    void TearDown() override
    {
        // Takes the test functions out again, so the settings code does not go on calling them
        // after this fixture.
        SetPlayerSettingsGraphicsQueries(nullptr, nullptr);
        GetCursorState() = CursorState();
        SettingsTest::TearDown();
    }
};

TEST_F(PlayerSettingsTest, DefaultsAndTheirStreamSize)
{
    PlayerSettings* settings = NewObject<PlayerSettings>();
    EXPECT_EQ(1024, settings->defaultScreenWidth);
    EXPECT_EQ(768, settings->defaultScreenHeight);
    EXPECT_EQ(960, settings->defaultScreenWidthWeb);
    EXPECT_EQ(600, settings->defaultScreenHeightWeb);
    EXPECT_EQ(4, settings->defaultScreenOrientation);
    EXPECT_EQ(60, settings->accelerometerFrequency);
    EXPECT_EQ(-1, settings->iosShowActivityIndicatorOnLoading);
    EXPECT_EQ(-1, settings->androidShowActivityIndicatorOnLoading);
    EXPECT_EQ(-1, settings->targetIOSGraphics);
    EXPECT_EQ(1, settings->m_RenderingPath);
    EXPECT_EQ(1, settings->m_MobileRenderingPath);
    EXPECT_EQ(0, settings->m_ActiveColorSpace);
    EXPECT_EQ(2, settings->macFullscreenMode);
    EXPECT_EQ(1, settings->d3d9FullscreenMode);
    // The valid orientation indices are 0 to 3, and a new object allows all four.
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(settings->GetAutoRotationAllowed(i)) << i;
    const AspectRatios& ratios = settings->m_SupportedAspectRatios;
    EXPECT_TRUE(ratios.others && ratios.ratio4x3 && ratios.ratio5x4 && ratios.ratio16x10 && ratios.ratio16x9);
    EXPECT_TRUE(settings->m_MTRendering && settings->m_UseDX11 && settings->enableHWStatistics && settings->usePlayerLog);
    EXPECT_FALSE(settings->m_MobileMTRendering || settings->runInBackground || settings->gpuSkinning);
    EXPECT_EQ("com.Company.ProductName", std::string(settings->iPhoneBundleIdentifier.c_str()));
    EXPECT_TRUE(settings->companyName.empty() && settings->productName.empty());
    EXPECT_EQ(0, settings->defaultCursor.instanceID);

    // Fixed fields, two empty names, the reference, the hotspot, the aligned flag runs and
    // the 23-character bundle identifier.
    EXPECT_EQ(188u, WriteObjectBytes(*settings, 0).size());
}

TEST_F(PlayerSettingsTest, ReadsFromAFileAndAnswersTheAccessors)
{
    // The manager slot starts empty, and the getter reports that as null.
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());

    // The values set below differ from the defaults, so a field that was not carried over would
    // show its default after loading.
    PlayerSettings* source = NewObject<PlayerSettings>();
    source->companyName = "Kyrel Games";
    source->productName = "Glass Orbit";
    source->cursorHotspot = Vector2f(3.5f, -2.0f);
    source->defaultScreenWidth = 640;
    source->defaultScreenHeightWeb = 480;
    source->m_MobileRenderingPath = 2;
    source->m_ActiveColorSpace = 1;
    source->allowedAutorotateToPortraitUpsideDown = false;
    source->allowedAutorotateToLandscapeLeft = false;
    source->overrideIPodMusic = true;
    source->visibleInBackground = true;
    // Above the largest signed 32-bit value, so it shows that the field keeps its unsigned range.
    source->consoleSpeechDB = 0xFFFFFFF0u;
    source->videoMemoryForVertexBuffers = 77;
    source->m_SupportedAspectRatios.ratio5x4 = false;
    source->iPhoneBundleIdentifier = "org.example.orbit";
    source->storeAppEnableLowLatencyPresentationAPI = true;
    // This text lives only in memory; the loaded object must come back with it empty.
    source->runtimeText0 = "not stored";

    SerializedFileWriter writer;
    writer.AddObject(5, *source);
    PlayerSettings* loaded = LoadThroughFile<PlayerSettings>(writer, 5);
    ASSERT_NE(nullptr, loaded);

    EXPECT_EQ("Kyrel Games", std::string(loaded->companyName.c_str()));
    EXPECT_EQ("Glass Orbit", std::string(loaded->productName.c_str()));
    EXPECT_EQ(Vector2f(3.5f, -2.0f), loaded->cursorHotspot);
    EXPECT_EQ(640, loaded->defaultScreenWidth);
    EXPECT_EQ(480, loaded->defaultScreenHeightWeb);
    EXPECT_EQ(1, loaded->m_ActiveColorSpace);
    EXPECT_TRUE(loaded->overrideIPodMusic);
    EXPECT_TRUE(loaded->visibleInBackground);
    EXPECT_EQ(0xFFFFFFF0u, loaded->consoleSpeechDB);
    EXPECT_EQ(77, loaded->videoMemoryForVertexBuffers);
    EXPECT_FALSE(loaded->m_SupportedAspectRatios.ratio5x4);
    // A neighbour of the cleared ratio that was left on, which shows that the flags are not
    // shifted or cleared together.
    EXPECT_TRUE(loaded->m_SupportedAspectRatios.ratio16x9);
    EXPECT_EQ("org.example.orbit", std::string(loaded->iPhoneBundleIdentifier.c_str()));
    EXPECT_TRUE(loaded->storeAppEnableLowLatencyPresentationAPI);
    EXPECT_TRUE(loaded->runtimeText0.empty());

    SetManagerByIndex(ManagerContext::kPlayerSettings, loaded);
    EXPECT_EQ(loaded, GetPlayerSettingsPtr());
    EXPECT_EQ(2, GetPlayerSettings().GetMobileRenderingPath());
    // The two orientations switched off in the source are refused, while the other two keep their
    // default of allowed. This ties the named indices to the right flags.
    EXPECT_TRUE(GetPlayerSettings().GetAutoRotationAllowed(PlayerSettings::kOrientationPortrait));
    EXPECT_FALSE(GetPlayerSettings().GetAutoRotationAllowed(PlayerSettings::kOrientationPortraitUpsideDown));
    EXPECT_TRUE(GetPlayerSettings().GetAutoRotationAllowed(PlayerSettings::kOrientationLandscapeRight));
    EXPECT_FALSE(GetPlayerSettings().GetAutoRotationAllowed(PlayerSettings::kOrientationLandscapeLeft));

    // Another class in the slot is not taken for the settings.
    SetManagerByIndex(ManagerContext::kPlayerSettings, NewObject<BuildSettings>());
    // The getter checks the class of the object in the slot, so a wrong type gives null rather
    // than a bad cast.
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
}

TEST_F(PlayerSettingsTest, OldGraphicsAndResolutionValuesAreUpgraded)
{
    // Byte offsets of the two fields in the stream: after the aligned profiler flag and
    // four ints.
    const size_t kTargetIOSGraphicsOffset = 16;
    const size_t kTargetResolutionOffset = 20;
    struct Case
    {
        int iosGraphics, expectedIosGraphics;
        int resolution, expectedResolution;
    };
    // Graphics value 9000 becomes 4; resolution 2 becomes 0 and 1 becomes 6. The results 4, 0 and
    // 6 also appear as inputs that stay put, so upgrading a value a second time does no harm.
    const Case cases[] = {
        {9000, 4, 2, 0},
        {3, 3, 1, 6},
        {-1, -1, 0, 0},
        {4, 4, 6, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iosGraphics);
        // Writing changes the object, so each case needs a new one.
        PlayerSettings* source = NewObject<PlayerSettings>();
        source->targetIOSGraphics = c.iosGraphics;
        source->targetResolution = c.resolution;

        SerializedFileWriter writer;
        // Keeps a copy of the stored bytes, because after this call the object no longer shows
        // what was written.
        const std::vector<uint8_t> written = writer.AddObject(1, *source).bytes;
        // The writer stores the value it was given and then upgrades the object in memory.
        EXPECT_EQ(c.iosGraphics, ReadI32(written, kTargetIOSGraphicsOffset));
        EXPECT_EQ(c.resolution, ReadI32(written, kTargetResolutionOffset));
        EXPECT_EQ(c.expectedIosGraphics, source->targetIOSGraphics);
        EXPECT_EQ(c.expectedResolution, source->targetResolution);

        PlayerSettings* loaded = LoadThroughFile<PlayerSettings>(writer, 1);
        ASSERT_NE(nullptr, loaded);
        // The file still holds the old value, so the read has to do the upgrade itself.
        EXPECT_EQ(c.expectedIosGraphics, loaded->targetIOSGraphics);
        EXPECT_EQ(c.expectedResolution, loaded->targetResolution);
    }
}

TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColorSpace)
{
    struct Case
    {
        int path, expectedPath, space, expectedSpace;
    };
    // The rendering path is held to 0 to 2 and the color space to 0 or 1. Values outside move to
    // the nearer end: 5 becomes 2 and -3 becomes 0. The last two rows sit on the limits and stay.
    const Case cases[] = {
        {5, 2, 7, 1},
        {-3, 0, -1, 0},
        {0, 0, 0, 0},
        {2, 2, 1, 1},
    };
    for (const Case& c : cases)
    {
        PlayerSettings settings(kMemDefault, kCreateObjectDefault);
        settings.m_RenderingPath = c.path;
        settings.m_ActiveColorSpace = c.space;
        settings.CheckConsistency();
        EXPECT_EQ(c.expectedPath, settings.m_RenderingPath) << c.path;
        EXPECT_EQ(c.expectedSpace, settings.m_ActiveColorSpace) << c.space;
    }
}

TEST_F(PlayerSettingsTest, LinearColorSpaceNeedsDeviceSupport)
{
    PlayerSettings settings(kMemDefault, kCreateObjectDefault);
    settings.m_ActiveColorSpace = 1;
    // Linear is asked for, but the fixture starts without support, so the answer falls back to 0.
    EXPECT_EQ(0, settings.GetValidatedColorSpace());
    g_LinearSupported = true;
    // The stored value is not set again, so the earlier fallback must have left it at 1, and
    // support must be asked for anew on each call.
    EXPECT_EQ(1, settings.GetValidatedColorSpace());

    // Before a device installs its answers there is no linear support.
    SetPlayerSettingsGraphicsQueries(nullptr, nullptr);
    // The support flag is still true here, so the 0 can come only from the query having been
    // removed.
    EXPECT_EQ(0, settings.GetValidatedColorSpace());
}

TEST_F(PlayerSettingsTest, OrientationOutOfRangeIsReported)
{
    PlayerSettings settings(kMemDefault, kCreateObjectDefault);
    // The value 4 is the first past the end and -1 the last before the start.
    for (int index : {4, -1, 1000})
    {
        ConsoleCapture capture;
        EXPECT_FALSE(settings.GetAutoRotationAllowed(index));
        // Comparing the whole list also proves that one call reports exactly one message.
        EXPECT_EQ(std::vector<std::string>{"orientation out of range"}, Messages(capture)) << index;
    }
}

TEST_F(PlayerSettingsTest, LoadSetsTheDefaultCursorOnceADeviceExists)
{
    // A real texture object, because the cursor is set only if the instance ID leads to one.
    Texture2D* texture = NewObject<Texture2D>();
    PlayerSettings* settings = NewObject<PlayerSettings>();
    settings->defaultCursor.instanceID = texture->GetInstanceID();
    settings->cursorHotspot = Vector2f(4.0f, 6.0f);

    // No device yet, or not a load from data: the cursor stays as it is.
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    g_DeviceExists = true;
    settings->AwakeAfterLoad(kDefaultAwake);
    settings->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_FALSE(GetCursorState().changed);

    // Now both conditions hold, and the same object sets the cursor.
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    const CursorState& cursor = GetCursorState();
    EXPECT_TRUE(cursor.changed);
    EXPECT_EQ(texture->GetInstanceID(), cursor.currentTexture);
    // The texture and hotspot become the default as well as the current cursor.
    EXPECT_EQ(texture->GetInstanceID(), cursor.defaultTexture);
    EXPECT_EQ(Vector2f(4.0f, 6.0f), cursor.currentHotspot);
    EXPECT_EQ(Vector2f(4.0f, 6.0f), cursor.defaultHotspot);

    // A texture that is missing resolves to null and changes nothing.
    GetCursorState() = CursorState();
    settings->defaultCursor.instanceID = 0;
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    // An ID that no object has, unlike 0, which is the value of a reference that was never set.
    settings->defaultCursor.instanceID = -999998;
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(GetCursorState().changed);
}

TEST_F(PlayerSettingsTest, GraphicsStartSetsTheCursorOfTheLoadedSettings)
{
    Texture2D* texture = NewObject<Texture2D>();
    PlayerSettings* settings = NewObject<PlayerSettings>();
    settings->defaultCursor.instanceID = texture->GetInstanceID();
    settings->cursorHotspot = Vector2f(1.0f, 2.0f);

    // With the manager slot empty, the callback has no settings to use and must leave the cursor
    // alone.
    RunClassGraphicsInitCallbacks();
    EXPECT_FALSE(GetCursorState().changed);

    SetManagerByIndex(ManagerContext::kPlayerSettings, settings);
    // The device flag stays false in this test, so this path sets the cursor without
    // AwakeAfterLoad and without that answer. The first run did not use up the callback.
    RunClassGraphicsInitCallbacks();
    EXPECT_TRUE(GetCursorState().changed);
    EXPECT_EQ(texture->GetInstanceID(), GetCursorState().defaultTexture);
    EXPECT_EQ(Vector2f(1.0f, 2.0f), GetCursorState().defaultHotspot);
}

TEST_F(PlayerSettingsTest, RemappingVisitsTheCursorReference)
{
    // Records the IDs it is handed and answers with the ID plus 100, so a replaced reference is
    // easy to tell from an untouched one.
    struct Replace : GenerateIDFunctor
    {
        std::vector<int> seen;
        int GenerateInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 100;
        }
    };
    PlayerSettings settings(kMemDefault, kCreateObjectDefault);
    settings.defaultCursor.instanceID = 12;
    // The pass without write-back has to come first. It leaves 12 in place for the second pass,
    // which turns it into 112; in the other order the later pass would see 112.
    for (bool writeBack : {false, true})
    {
        Replace functor;
        RemapReferencesTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        settings.RemapObjectReferences(transfer);
        // One entry means that the cursor is the sole reference visited, and that it is visited in
        // both modes.
        EXPECT_EQ(std::vector<int>{12}, functor.seen);
        EXPECT_EQ(writeBack ? 112 : 12, settings.defaultCursor.instanceID);
    }
}

TEST_F(PlayerSettingsTest, OldScreenFieldNamesAreRecorded)
{
    // The lookup goes from the class and the current field name to the set of older names accepted
    // for it.
    const FieldRenameSet* width = GetFieldRenames("PlayerSettings", "defaultScreenWidthWeb");
    const FieldRenameSet* height = GetFieldRenames("PlayerSettings", "defaultScreenHeightWeb");
    ASSERT_NE(nullptr, width);
    ASSERT_NE(nullptr, height);
    EXPECT_EQ(1u, width->count("defaultWebScreenWidth"));
    EXPECT_EQ(1u, height->count("defaultWebScreenHeight"));
}

TEST_F(PlayerSettingsTest, TypeTreeListsTheFieldsInStreamOrder)
{
    PlayerSettings settings(kMemDefault, kCreateObjectDefault);
    TypeTree root;
    TypeTreeBuilder builder(root, 0, &settings, int32_t(sizeof(settings)));
    settings.BuildObjectTypeTree(builder);
    EXPECT_EQ("Base", std::string(root.m_Name.c_str()));
    EXPECT_EQ("PlayerSettings", std::string(root.m_Type.c_str()));
    EXPECT_EQ(3, root.m_Version);

    // The last member tells whether the stream is padded after the field.
    struct Field
    {
        const char* name;
        const char* type;
        int byteSize;
        bool alignsAfter;
    };
    const char* b = "bool";
    const char* i = "int";
    // The rows are in stream order, so moving one here means that the stored layout has changed.
    // Some stream names differ from the member names, such as "Override IPod Music" for
    // overrideIPodMusic.
    const Field expected[] = {
        {"AndroidProfiler", b, 1, true},
        {"defaultScreenOrientation", i, 4, false}, {"targetDevice", i, 4, false},
        {"targetGlesGraphics", i, 4, false}, {"targetIOSGraphics", i, 4, false},
        {"targetResolution", i, 4, false}, {"accelerometerFrequency", i, 4, true},
        {"companyName", "string", -1, false}, {"productName", "string", -1, false},
        {"defaultCursor", "PPtr<Texture2D>", 8, false}, {"cursorHotspot", "Vector2f", 8, false},
        {"defaultScreenWidth", i, 4, false}, {"defaultScreenHeight", i, 4, false},
        {"defaultScreenWidthWeb", i, 4, false}, {"defaultScreenHeightWeb", i, 4, false},
        {"m_RenderingPath", i, 4, false}, {"m_MobileRenderingPath", i, 4, false},
        {"m_ActiveColorSpace", i, 4, false},
        {"m_MTRendering", b, 1, false}, {"m_MobileMTRendering", b, 1, false}, {"m_UseDX11", b, 1, false},
        {"m_Stereoscopic3D", b, 1, true},
        {"iosShowActivityIndicatorOnLoading", i, 4, false}, {"androidShowActivityIndicatorOnLoading", i, 4, false},
        {"displayResolutionDialog", i, 4, false},
        {"allowedAutorotateToPortrait", b, 1, false}, {"allowedAutorotateToPortraitUpsideDown", b, 1, false},
        {"allowedAutorotateToLandscapeRight", b, 1, false}, {"allowedAutorotateToLandscapeLeft", b, 1, false},
        {"useOSAutorotation", b, 1, false}, {"use32BitDisplayBuffer", b, 1, false}, {"use24BitDepthBuffer", b, 1, true},
        {"defaultIsFullScreen", b, 1, false}, {"defaultIsNativeResolution", b, 1, false},
        {"runInBackground", b, 1, false}, {"captureSingleScreen", b, 1, false},
        {"Override IPod Music", b, 1, false}, {"Prepare IOS For Recording", b, 1, false},
        {"enableHWStatistics", b, 1, false}, {"usePlayerLog", b, 1, false}, {"stripPhysics", b, 1, false},
        {"forceSingleInstance", b, 1, false}, {"resizableWindow", b, 1, false}, {"reservedFlag", b, 1, false},
        {"gpuSkinning", b, 1, false}, {"consoleTextureCapture", b, 1, false}, {"consoleEnableAvatar", b, 1, false},
        {"consoleEnableMotionCamera", b, 1, false}, {"consoleEnableMotionCameraAutoTracking", b, 1, false},
        {"consoleEnableFitness", b, 1, false}, {"visibleInBackground", b, 1, true},
        {"macFullscreenMode", i, 4, false}, {"d3d9FullscreenMode", i, 4, false}, {"d3d11ForceExclusiveMode", b, 1, true},
        {"consoleSpeechDB", "unsigned int", 4, false}, {"consoleEnableHeadOrientation", b, 1, false},
        {"consoleEnableGuest", b, 1, true},
        {"videoMemoryForVertexBuffers", i, 4, false},
        {"m_SupportedAspectRatios", "AspectRatios", 5, true},
        {"iPhoneBundleIdentifier", "string", -1, true},
        {"storeAppEnableIndependentInputSource", b, 1, false}, {"storeAppEnableLowLatencyPresentationAPI", b, 1, true},
    };
    // Must stop the test on a mismatch, since the loop below steps through the table once per
    // child and would run past its end if the tree had more.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), root.m_Children.size()) << TypeTreeToText(root).c_str();
    size_t index = 0;
    for (const TypeTree& child : root.m_Children)
    {
        const Field& field = expected[index++];
        SCOPED_TRACE(field.name);
        EXPECT_EQ(field.name, std::string(child.m_Name.c_str()));
        EXPECT_EQ(field.type, std::string(child.m_Type.c_str()));
        EXPECT_EQ(field.byteSize, child.m_ByteSize);
        EXPECT_EQ(field.alignsAfter, (child.m_MetaFlag & kAlignAfterFieldFlag) != 0);
    }

    // The hotspot node alone is marked; its two floats are not.
    const TypeTree* hotspot = FindTypeTreeNodeByPath(root, "cursorHotspot");
    ASSERT_NE(nullptr, hotspot);
    // The mark is tested as a single bit, so other flags on the node do not matter.
    EXPECT_EQ(0x200000u, hotspot->m_MetaFlag & 0x200000u);
    for (const TypeTree& axis : hotspot->m_Children)
        EXPECT_EQ(0u, axis.m_MetaFlag & 0x200000u);
    // The reference is a node with children of its own, which a dotted path can reach.
    EXPECT_NE(nullptr, FindTypeTreeNodeByPath(root, "defaultCursor.m_PathID"));

    // The ratio names in the stream are not the member names either. Five one-byte flags give the
    // size of 5 in the table above.
    const char* ratioNames[] = {"4:3", "5:4", "16:10", "16:9", "Others"};
    const TypeTree* ratios = FindTypeTreeNodeByPath(root, "m_SupportedAspectRatios");
    ASSERT_NE(nullptr, ratios);
    ASSERT_EQ(5u, ratios->m_Children.size());
    // The counter still holds the number of fields from the loop above, so it has to start again
    // for the five names.
    index = 0;
    for (const TypeTree& ratio : ratios->m_Children)
    {
        EXPECT_EQ(ratioNames[index++], std::string(ratio.m_Name.c_str()));
        EXPECT_EQ("bool", std::string(ratio.m_Type.c_str()));
    }
}
} // namespace
} // namespace settingstest
