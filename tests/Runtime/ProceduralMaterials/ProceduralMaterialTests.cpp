// Inputs, animation, linking, image inputs and the serialized forms of the procedural
// material, texture and archive.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"
#include "tests/Runtime/ProceduralMaterials/ProceduralTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class ProceduralMaterialTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        // With the thread stepped by hand, a test decides when work happens: Step lets the
        // generation side run, and System().Update(false) then integrates the results on the main
        // side. Checks placed between the two see the state in the middle.
        StepByHand();
    }
    float Read(ProceduralMaterial* material, const char* name, int component = 0)
    {
        // Left unset on purpose: GetInputValue fills all four floats even for an unknown name,
        // which the check of "missing" below depends on.
        float v[4];
        material->GetInputValue(name, v);
        return v[component];
    }
    unsigned Flags(ProceduralMaterial* material, const char* name)
    {
        // The inputs are shared with the generation thread, so the flags are copied out under the
        // lock. The name must belong to an existing input.
        Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
        return material->FindInput(name)->flags;
    }
};
} // namespace

TEST_F(ProceduralMaterialTest, ValuesAreClampedRoundedAndOnlyChangesAreFlagged)
{
    ProceduralDemo demo = MakeDemo(1, 1, 0); // unlinked: values apply at once
    ProceduralMaterial* m = demo.material;
    {
        Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
        // Changes the demo's inputs into the kinds the table needs: a seed without clamping, and a
        // $time that is an enumeration with only the values 3 and 5.
        for (SubstanceInput& input : m->GetInputs())
            input.flags &= ~kSubstanceInputSendAfterLoad;
        SubstanceInput& seed = *m->FindInput("$randomseed");
        seed.flags &= ~kSubstanceInputClamp;
        SubstanceInput& time = *m->FindInput("$time");
        time.type = kSubstancePropertyEnum;
        time.enumValues = {{3, "three"}, {5, "five"}};
    }
    // The rows run in order on one material and build on each other: the second colorA row is no
    // change only because the first one stored 1.0.
    struct Case
    {
        const char* name;
        float set;
        // The value read back after clamping or rounding. For the seed, 2.6 + 0.5 = 3.1 is cut to
        // 3, while -7.4 + 0.5 = -6.9 is cut towards zero to -6, not to -7.
        float stored;
        // Whether this set alone must raise the changed flag.
        bool flagged;
    } cases[] = {
        {"colorA", 1.5f, 1.0f, true},       // float clamped to [0, 1]
        {"colorA", 1.0f, 1.0f, false},      // its current value: no change
        {"$randomseed", 2.6f, 3.0f, true},  // integer rounded
        {"$randomseed", -7.4f, -6.0f, true}, // no clamp flag: rounded only (v + 0.5, truncated)
        {"$outputsize", 20.0f, 12.0f, true}, // integer clamped to its range
        {"$time", 4.0f, 3.0f, true},        // enumeration: not an item, the first item's value
        {"$time", 5.0f, 5.0f, true},
    };
    for (const Case& c : cases)
    {
        {
            // Clears the flag left by earlier rows, so the check below sees the effect of this set
            // only. The inner scope releases the lock before SetInputValue and the helpers run, as
            // Flags takes it again.
            Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
            m->FindInput(c.name)->flags &= ~kSubstanceInputChanged;
        }
        // All four components hold the same number, so the row works for the four-component colour
        // as well as for the single values.
        const float value[4] = {c.set, c.set, c.set, c.set};
        EXPECT_TRUE(m->SetInputValue(c.name, value));
        EXPECT_FLOAT_EQ(Read(m, c.name), c.stored) << c.name << " " << c.set;
        EXPECT_EQ((Flags(m, c.name) & kSubstanceInputChanged) != 0, c.flagged) << c.name << " " << c.set;
    }
    // An input the material does not have reads 0 and is not set.
    const float value[4] = {1, 2, 3, 4};
    EXPECT_FALSE(m->SetInputValue("missing", value));
    EXPECT_EQ(Read(m, "missing", 3), 0.0f);
}

TEST_F(ProceduralMaterialTest, AnimationFollowsItsRateAndBehaviour3IgnoresRebuilds)
{
    ProceduralDemo demo = MakeDemo(1, 1, 0);
    ProceduralMaterial* m = demo.material;
    // Gives the rate a known start. At 1.04 only 0.04 seconds have passed and $time keeps its 0;
    // at 1.05 the step is due and $time takes the time passed in. Going back to 0.5 counts as due
    // at once.
    m->SetLastAnimationTime(1.0f);
    m->UpdateAnimation(1.04f);
    EXPECT_FLOAT_EQ(Read(m, "$time"), 0.0f);
    m->UpdateAnimation(1.05f);
    EXPECT_FLOAT_EQ(Read(m, "$time"), 1.05f);
    m->UpdateAnimation(0.5f); // earlier than the last time: always
    EXPECT_FLOAT_EQ(Read(m, "$time"), 0.5f);

    ProceduralDemo baked = MakeDemo(1, 1, 3, nullptr, "Baked");
    const size_t queued = System().GetQueuedCountForTests();
    // The steps and the update empty the queue of the work started at awake, so a count of 0 after
    // RebuildTextures shows that the rebuild queued nothing.
    Step(); // behaviour 3 with a package generates at awake; then a rebuild does nothing
    Step();
    System().Update(false);
    baked.material->RebuildTextures();
    EXPECT_EQ(System().GetQueuedCountForTests(), 0u);
    (void)queued;
}

TEST_F(ProceduralMaterialTest, ConstantSizeAndSeedRelinkAtOnceWhenChanged)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    demo.material->SetFlag(kProceduralConstSizeAndSeed);
    // Links and generates with the constant flag set, so that the seed change below meets a
    // material that is already linked.
    Step(2);
    System().Update(false);
    SubstanceLinkData* first = demo.material->GetLinkData();
    ASSERT_NE(first, nullptr);
    const float seed[4] = {9, 0, 0, 0};
    // Applied on the generation thread with the next request; the relink happens right there.
    demo.material->SetInputValue("$randomseed", seed);
    demo.material->RebuildTextures();
    Step();
    // The relink drops the constant flag, since the seed has now changed. The material must come
    // out of it linked, unbroken and with the new seed.
    EXPECT_FALSE(demo.material->HasFlag(kProceduralConstSizeAndSeed));
    ASSERT_NE(demo.material->GetLinkData(), nullptr);
    EXPECT_FALSE(demo.material->HasFlag(kProceduralBroken));
    EXPECT_EQ(Read(demo.material, "$randomseed"), 9.0f);
}

TEST_F(ProceduralMaterialTest, SamePrototypeTwiceSharesOneHandle)
{
    ProceduralDemo a = MakeDemo(1, 1, 1, nullptr, "Same");
    ProceduralDemo b = MakeDemo(1, 1, 1, nullptr, "Same");
    // MakeDemo gives each demo its own archive. Sharing a's archive as well as the name "Same"
    // makes both materials one prototype.
    b.material->SetPackage(a.archive);
    Step();
    ASSERT_NE(a.material->GetLinkData(), nullptr);
    EXPECT_EQ(a.material->GetLinkData(), b.material->GetLinkData());
    // One reference for each material; both hold the same link data.
    EXPECT_EQ(a.material->GetLinkData()->referenceCount, 2);
    // The second push renumbered b's outputs: each texture has its own linked identifier.
    EXPECT_NE(a.diffuse->GetLinkedId(), b.diffuse->GetLinkedId());
    // Generates and integrates, which shows that b's textures get their results through the shared
    // handle despite their changed identifiers.
    Step(2);
    System().Update(false);
    EXPECT_EQ(b.diffuse->GetUploadState(), kProceduralUploadGenerated);
}

TEST_F(ProceduralMaterialTest, AnUnreadablePackageOrSizeBreaksTheMaterial)
{
    const std::vector<uint8_t> damaged = {'K', 'P', 'K', 'G', 1, 0};
    // Capturing starts before the demo is made, so a message from any later stage is caught.
    ConsoleCapture console;
    ProceduralDemo demo = MakeDemo(1, 1, 1, &damaged);
    Step();
    EXPECT_TRUE(demo.material->HasFlag(kProceduralBroken));
    EXPECT_TRUE(console.Contains("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"));
    // A failed link leaves no link data behind, only the broken flag.
    EXPECT_EQ(demo.material->GetLinkData(), nullptr);
    demo.material->RebuildTextures(); // never queued again
    EXPECT_EQ(System().GetQueuedCountForTests(), 0u);

    // A package whose "$outputsize" default lies above 4096.
    ProceduralPackage huge = MakeDemoProceduralPackage();
    // Input 2 is "$outputsize", which holds a power of two: 13 means 8192 pixels, while the limit
    // of 4096 is 12.
    huge.inputs[2].value[0] = 13;
    const std::vector<uint8_t> hugeBytes = WriteProceduralPackage(huge);
    // Both cases expect the same message, so the first one must be removed or it would satisfy the
    // second check.
    console.Clear();
    ProceduralDemo big = MakeDemo(1, 1, 1, &hugeBytes, "Big");
    Step();
    EXPECT_TRUE(big.material->HasFlag(kProceduralBroken));
    EXPECT_TRUE(console.Contains("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"));
}

TEST_F(ProceduralMaterialTest, ImageInputsGetTheirRequestedImage)
{
    ProceduralDemo demo = MakeDemo(1, 1, 0);
    ProceduralMaterial* m = demo.material;
    {
        Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
        // Adds an image input by hand. Its internalIndex of 40 is the number by which the requests
        // below find it.
        SubstanceInput image;
        image.name = "picture";
        image.internalType = kSubstanceInputImage;
        image.type = kSubstancePropertyTexture;
        image.internalIndex = 40;
        m->GetInputs().push_back(image);
    }
    // Builds the texture slots from the inputs, so it has to run after the new input is in the
    // list.
    m->ResolveReferences(false);
    ASSERT_EQ(m->GetTextureInputSlots().size(), 1u);
    ConsoleCapture console;
    // Without a source: transparent black of the requested size; 16-bit requests get v x 257.
    m->OnInputImageRequest(40, SubstanceTextureInputRequest{2, 2, 16, 1});
    TextureInputSlot& slot = m->GetTextureInputSlots()[0];
    ASSERT_NE(slot.buffer16, nullptr);
    EXPECT_EQ(slot.record->texture.level0Width, 2);
    // The record points into the slot's own buffer, so that buffer has to stay alive as long as
    // the record is in use.
    EXPECT_EQ(slot.record->texture.buffer, slot.buffer16);
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(slot.buffer16);
    // 2 x 2 pixels with four channels make 16 values.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(wide[i], 0);
    // A source texture's pixels, flipped, times 257.
    Texture2D* source = NewTestTexture<Texture2D>("Source");
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    uint8_t* pixels = source->GetRawImageData();
    // The bytes run 0, 10, 20 up to 150, so each value tells its position: the first row holds 0
    // to 70 and the second 80 to 150.
    for (int i = 0; i < 16; i++)
        pixels[i] = uint8_t(i * 10);
    slot.source = source;
    m->OnInputImageRequest(40, SubstanceTextureInputRequest{2, 2, 16, 1});
    // The pointer from the first request is still used here, as a request of the same size fills
    // the same buffer. The source's second row comes first, so its 80 leads, stored as 80 x 257 =
    // 20560, and the first row's 70 ends the image. The factor 257 maps 255 to 65535 exactly.
    EXPECT_EQ(wide[0], uint16_t(80 * 257)); // the top row comes first
    EXPECT_EQ(wide[15], uint16_t(70 * 257));
    // Two requests that must fail: index 41 belongs to no input, and 99 is no supported format.
    m->OnInputImageRequest(41, SubstanceTextureInputRequest{2, 2, 0, 1});
    m->OnInputImageRequest(40, SubstanceTextureInputRequest{2, 2, 99, 1});
    EXPECT_TRUE(console.Contains("Failed to push Substance texture input"));
    EXPECT_TRUE(console.Contains("Failed to push Substance texture input : unsupported format"));
    m->FreeTextureInputs();
    EXPECT_EQ(slot.image, nullptr);
}

TEST_F(ProceduralMaterialTest, ArchivesKeepTheFirstLinkedDataSaved)
{
    SubstanceArchive* archive = NewTestTexture<SubstanceArchive>("Archive");
    ConsoleCapture console;
    const char first[] = "first", second[] = "second";
    // sizeof counts the terminating zero, so six bytes are stored and the data can be compared as
    // a string later.
    EXPECT_TRUE(archive->SaveLinkedData("Proto", first, sizeof(first)));
    // The second save is refused with a message and must not replace the data, as the checks of
    // content and size show.
    EXPECT_FALSE(archive->SaveLinkedData("Proto", second, sizeof(second)));
    EXPECT_TRUE(console.Contains("Trying to save linked substance data to a package that already has it"));
    EXPECT_STREQ(static_cast<const char*>(archive->GetLinkedData("Proto")), "first");
    EXPECT_EQ(archive->GetLinkedDataSize("Proto"), sizeof(first));
}

TEST_F(ProceduralMaterialTest, SerializedFormsApplyTheirFixUps)
{
    ProceduralDemo demo = MakeDemo(1, 1, 4, nullptr, "Written");
    ProceduralMaterial* m = demo.material;
    m->SetPrototypeName("");
    // State flags belong to the running object: whatever is set when writing must read back as 0.
    m->SetFlagsForTests(0x10001);
    {
        Mutex::AutoLock lock(ProceduralMaterial::GetInputLock());
        // A flag that the read must drop; in its place the input gets the flag to send its value
        // after loading.
        m->GetInputs()[0].flags = kSubstanceInputHintWanted;
    }
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m);
    ProceduralMaterial* read = NewTestTexture<ProceduralMaterial>("Read");
    ReadObjectBytes(*read, bytes);
    EXPECT_EQ(read->GetFlags(), 0u);
    EXPECT_EQ(read->GetLoadingBehavior(), 4);
    EXPECT_EQ(read->GetPrototypeName(), "Written");
    EXPECT_EQ(read->GetInputs()[0].flags, unsigned(kSubstanceInputSendAfterLoad));
    EXPECT_EQ(read->GetInputs().size(), m->GetInputs().size());
    EXPECT_EQ(read->GetInputs()[2].name, "$outputsize");
    // Both outputs depend on the size, so the list names the identifiers of both textures.
    EXPECT_EQ(read->GetInputs()[2].alteredTexturesUID, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(read->GetHash().bytes[0], 7);
    EXPECT_EQ(read->GetTextureReferences().size(), 2u);

    ProceduralTexture* t = demo.diffuse;
    // All bytes of the two identifiers differ, so swapped halves, a cut to 32 bits or a mix-up of
    // the two fields would show.
    t->SetTextureUID(0x0123456789ABCDEFull);
    t->SetAlphaSourceUID(0xFEDCBA9876543210ull);
    struct Case
    {
        // The number patched into the stream. Numbers outside 0 to 3, such as 4, 7 and -3, fall
        // back to 0.
        int format;
        int read;
        // The engine format that follows from the number read; 3 is kept as 3 but uses RGBA32, as
        // 1 does.
        int engine;
    } cases[] = {{4, 0, kTexFormatPVRTC_RGBA4}, {7, 0, kTexFormatPVRTC_RGBA4}, {-3, 0, kTexFormatPVRTC_RGBA4},
                 {1, 1, kTexFormatRGBA32},      {2, 2, kTexFormatPVRTC_RGB4},  {3, 3, kTexFormatRGBA32}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> textureBytes = WriteObjectBytes(*t);
        // Format sits after the name, reference, UID, type, alpha source, its UID, the flag
        // and mipmaps: patch it in the stream as a file would hold it.
        const size_t nameBytes = 4 + ((std::strlen(t->GetName()) + 3) & ~size_t(3));
        // For "Demo_Diffuse" the name takes 4 bytes of length and 12 of text, 16 in all; the seven
        // fields after it take 40, so the format lies at byte 56. A change to the serialized
        // fields before the format has to be repeated in this sum.
        const size_t formatAt = nameBytes + 8 + 8 + 4 + 4 + 8 + 4 + 4;
        std::memcpy(&textureBytes[formatAt], &c.format, 4);
        ProceduralTexture* back = NewTestTexture<ProceduralTexture>("Back");
        ReadObjectBytes(*back, textureBytes);
        back->AwakeAfterThreadedLoad();
        EXPECT_EQ(back->GetFormat(), c.read) << c.format;
        EXPECT_EQ(back->GetEngineFormat(), c.engine) << c.format;
        // Intact identifiers also show that the patch did not shift or hit the neighbouring
        // fields.
        EXPECT_EQ(back->GetTextureUID(), 0x0123456789ABCDEFull);
        EXPECT_EQ(back->GetAlphaSourceUID(), 0xFEDCBA9876543210ull);
        DeleteObject(back);
    }
}

// A renderer's own copy of a procedural material is the material's clone, with the material
// part (saved properties, name) copied as for any material.
TEST_F(ProceduralMaterialTest, ARenderersOwnCopyIsAClone)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    const int mainTex = InternPropertyName("_MainTex");
    KyrelTexEnv env;
    env.m_Texture = PPtr<Texture>(demo.diffuse);
    // A texture entry in the source, so that the copying of saved properties can be seen on the
    // clone.
    demo.material->GetSavedProperties().m_TexEnvs[mainTex] = env;
    Material* own = Material::GetInstantiatedMaterial(demo.material, demo.material, false);
    // GetInstantiatedMaterial returns the base type. The cast gives null if only a plain Material
    // was made, so it proves that the clone hook installed by InitializeClass was used.
    ProceduralMaterial* clone = dynamic_cast<ProceduralMaterial*>(own);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, demo.material);
    EXPECT_TRUE(clone->HasFlag(kProceduralClone));
    EXPECT_TRUE(clone->HasFlag(kProceduralCloneTexturesPending));
    // Still the source's texture: the clone gets textures of its own only at its first rebuild.
    EXPECT_EQ(clone->GetSavedProperties().m_TexEnvs[mainTex].m_Texture.GetInstanceID(), demo.diffuse->GetInstanceID());
    EXPECT_EQ(std::string(clone->GetName()), std::string(demo.material->GetName()) + " (Instance)");
    // Asked again for the same owner, the copy is the owner's already.
    EXPECT_EQ(Material::GetInstantiatedMaterial(own, demo.material, false), own);
    DeleteObject(own);
}

TEST_F(ProceduralMaterialTest, AClonesTexturesAreItsOwnAfterItsFirstRebuild)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    // Links and generates the source before it is cloned.
    Step();
    System().Update(false);
    const int mainTex = InternPropertyName("_MainTex");
    KyrelTexEnv env;
    env.m_Texture = PPtr<Texture>(demo.diffuse);
    demo.material->GetSavedProperties().m_TexEnvs[mainTex] = env;

    ProceduralMaterial* clone = demo.material->Clone();
    ASSERT_NE(clone, nullptr);
    clone->GetSavedProperties() = demo.material->GetSavedProperties(); // the Material part, the caller's
    EXPECT_TRUE(clone->HasFlag(kProceduralClone));
    EXPECT_TRUE(clone->HasFlag(kProceduralCloneTexturesPending));
    EXPECT_FALSE(clone->HasFlag(kProceduralBroken));
    EXPECT_EQ(clone->GetTextures()[0], demo.diffuse); // the source's until the first rebuild

    // Creates the clone's own textures and thereby ends the pending state.
    clone->RebuildTextures();
    EXPECT_FALSE(clone->HasFlag(kProceduralCloneTexturesPending));
    ProceduralTexture* own = clone->GetTextures()[0];
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, demo.diffuse);
    EXPECT_EQ(own->GetSubstanceMaterial(), clone);
    // The new texture exists, but the saved properties still name the source's. The swap waits
    // until the new one has pixels, so the clone never shows an empty texture.
    EXPECT_TRUE(own->IsRebindPending());
    Step(); // linked alone: its linked data are kept by the package for later clones
    EXPECT_TRUE(demo.archive->HasLinkedData(clone->GetPrototypeName()));
    System().Update(false);
    EXPECT_EQ(own->GetUploadState(), kProceduralUploadGenerated);
    EXPECT_FALSE(own->IsRebindPending());
    // The update that uploaded the texture also put it in place of the source's in the clone's
    // properties; the next check shows that the source's own entry is untouched.
    EXPECT_EQ(clone->GetSavedProperties().m_TexEnvs[mainTex].m_Texture.GetInstanceID(), own->GetInstanceID());
    EXPECT_EQ(demo.material->GetSavedProperties().m_TexEnvs[mainTex].m_Texture.GetInstanceID(), demo.diffuse->GetInstanceID());
}
