/*
 * Builds the demo material and runs the frames that the procedural tests share. Each test gets a
 * fresh procedural system on top of the texture fixture, while class registration is done once for
 * the whole process. MakeDemo wires an archive, a material and two textures together as a load
 * from disk would, and RunFramesUntilGenerated then alternates updates with waits for the
 * generation thread. Progress is judged by the texture's state together with the device's recorded
 * uploads, and DemoChecker computes the pixels to expect.
 */
#include "tests/Runtime/ProceduralMaterials/ProceduralTestSupport.h"
#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The class tables are built after all four classes are registered, and InitializeClass follows
// them. The static flag makes later calls return at once, as the registration outlives a single
// test.
void EnsureProceduralClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Material::RegisterClass();
    SubstanceArchive::RegisterClass();
    ProceduralMaterial::RegisterClass();
    ProceduralTexture::RegisterClass();
    BuildClassTables();
    // What the class start installs (its internal calls, the clone for renderers' own copies).
    ProceduralMaterial::InitializeClass();
}
} // namespace

void ProceduralTest::SetUp()
{
    EnsureProceduralClassesRegistered();
    TextureTest::SetUp();
    CreateSubstanceSystem();
}

// The objects go first, while the system they are registered with still exists.
void ProceduralTest::TearDown()
{
    TextureTest::TearDown();
    DestroySubstanceSystem();
}

int ProceduralTest::UploadsOf(const ProceduralTexture* texture) const
{
    char prefix[48];
    snprintf(prefix, sizeof(prefix), "UploadTexture2D(%u,", texture->GetTextureID().m_ID);
    int count = 0;
    for (const std::string& call : device.CallsNamed("UploadTexture2D"))
        if (call.rfind(prefix, 0) == 0)
            count++;
    return count;
}

// Needs both the generated state and more uploads than previousUploads, since a texture that is
// generated again may still show the state of its last result. Returns false when the frames run
// out.
bool ProceduralTest::RunFramesUntilGenerated(ProceduralTexture* texture, int frames, int previousUploads)
{
    for (int frame = 0; frame < frames; frame++)
    {
        System().Update(false);
        if (texture->GetUploadState() == kProceduralUploadGenerated && UploadsOf(texture) > previousUploads)
            return true;
        // The thread's batch, then the next frame integrates it.
        for (int i = 0; i < 5000 && !System().IsIdle() && System().GetCompletedCountForTests() == 0; i++)
            Thread::Sleep(0.001);
    }
    // Integrates the batch that the last frame of the loop waited for.
    System().Update(false);
    return texture->GetUploadState() == kProceduralUploadGenerated && UploadsOf(texture) > previousUploads;
}

// A package passed in replaces only the archive's bytes. Inputs and outputs are still described
// from the demo package, so a damaged package reaches the linker with a complete material around
// it.
ProceduralDemo ProceduralTest::MakeDemo(int diffuseFormat, int normalFormat, int loadingBehavior, const std::vector<uint8_t>* package,
                                        const char* name)
{
    ProceduralDemo demo;
    const ProceduralPackage description = MakeDemoProceduralPackage();
    demo.archive = NewTestTexture<SubstanceArchive>("DemoArchive");
    demo.archive->SetPackageData(package != nullptr ? *package : WriteProceduralPackage(description));
    demo.material = NewTestTexture<ProceduralMaterial>(name);
    demo.diffuse = NewTestTexture<ProceduralTexture>("Demo_Diffuse");
    demo.normal = NewTestTexture<ProceduralTexture>("Demo_Normal");
    ProceduralTexture* textures[2] = {demo.diffuse, demo.normal};
    const int formats[2] = {diffuseFormat, normalFormat};
    for (int i = 0; i < 2; i++)
    {
        const uint64_t id = uint64_t(description.outputs[size_t(i)].id);
        // The output's id goes into both halves: an id of 1 gives 0x0000000100000001.
        textures[i]->SetTextureUID((id << 32) | id);
        textures[i]->SetType(int(description.outputs[size_t(i)].usage));
        textures[i]->SetFormat(formats[i]);
        textures[i]->SetMipmapSetting(1);
        // Alpha from the output's own alpha: the checker's colours are opaque.
        textures[i]->SetAlphaSourceGrayscale(false);
        textures[i]->SetSubstanceMaterial(demo.material);
        textures[i]->AwakeAfterLoad(kDidLoadFromDisk);
        demo.material->GetTextureReferences().push_back(PPtr<ProceduralTexture>(textures[i]));
    }
    demo.material->SetPackage(demo.archive);
    demo.material->SetPrototypeName(name);
    demo.material->GetInputs() = DescribeProceduralInputs(description);
    demo.material->SetLoadingBehavior(loadingBehavior);
    demo.material->GetHash().bytes[0] = 7;
    // Comes last, because waking can already start generation and needs the package, inputs,
    // textures and loading behaviour in place.
    demo.material->AwakeAfterLoad(kDidLoadFromDisk);
    return demo;
}

std::vector<uint8_t> DemoChecker(const float a[4], const float b[4], int size)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
        {
            // Squares of 8 pixels: at (8, 0) the sum is 1, so b is used; at (8, 8) it is 2, so a
            // again.
            const float* c = ((x / 8) + (y / 8)) % 2 == 0 ? a : b;
            for (int k = 0; k < 4; k++)
                pixels[(size_t(y) * size + x) * 4 + k] = uint8_t(c[k] * 255.0f + 0.5f);
        }
    return pixels;
}
