#pragma once
// Procedural materials for tests: the classes registered, a recording device, the system made
// per test (its thread stopped when a test steps the queues by hand), and the demo's archive,
// material and two textures built as the data tool builds them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "tests/support/TextureTestSupport.h"

struct ProceduralDemo
{
    SubstanceArchive* archive = nullptr;
    ProceduralMaterial* material = nullptr;
    ProceduralTexture* diffuse = nullptr; // package output 1, the checker
    ProceduralTexture* normal = nullptr;  // package output 2, the noise normal map
};

class ProceduralTest : public TextureTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    SubstanceSystem& System() { return *GetSubstanceSystem(); }
    // The thread stops; the test runs the thread's steps with Step.
    void StepByHand() { System().StopThreadForTests(); }
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; i++)
            System().ThreadStep();
    }
    // Frames of the player loop until the material's first texture was generated (at most
    // `frames`), waiting for the thread between them. True when it was.
    bool RunFramesUntilGenerated(ProceduralTexture* texture, int frames, int previousUploads = 0);

    // The demo as loaded: textures awake (placeholders), material awake (queued by its
    // loading behaviour). Formats are the textures' Format values.
    ProceduralDemo MakeDemo(int diffuseFormat, int normalFormat, int loadingBehavior, const std::vector<uint8_t>* package = nullptr,
                            const char* name = "Demo");
    // The last UploadTexture2D calls' bytes, newest last.
    std::vector<std::vector<uint8_t>>& UploadedData() { return device.uploadedTexture2DData; }
    int UploadsOf(const ProceduralTexture* texture) const;
};

// The checker the demo's diffuse output holds at 64 x 64 in 8-pixel cells of the two colours.
std::vector<uint8_t> DemoChecker(const float a[4], const float b[4], int size = 64);
