// A damaged file's reference may name an object of any class. Following it gives null, with
// one error naming the field's class, the object's class and its identifier, never the
// object used as the field's class.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Player/ClassRegistration/EngineClassesFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/lib/SerializedFileWriter.h"

namespace wrongclassref
{
using classreg::EngineClassesWithFiles;
using classreg::MemoryFile;

namespace
{
const char* const kDamagedPath = "memory/damaged";

enum
{
    kRendererPath = 1,
    kCameraPath = 2,
    kShaderPath = 3,
    kSkyboxPath = 4,
    kFilterPath = 5,
};

// A Skybox (Behaviour: game object, enabled with its alignment) whose material names the
// renderer; a MeshFilter whose game object names the shader.
const std::vector<uint8_t> kSkyboxBytes = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, kRendererPath, 0, 0, 0};
const std::vector<uint8_t> kFilterBytes = {0, 0, 0, 0, kShaderPath, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

class WrongClassReference : public EngineClassesWithFiles
{
protected:
    static int IdForPath(int pathID) { return GetPersistentManager().GetInstanceIdForPath(kDamagedPath, pathID); }

    // A mesh renderer whose one material slot names a camera, the camera, a shader, and the
    // skybox and mesh filter above; then a fresh manager with nothing in memory.
    MemoryFile WriteAndForgetDamagedFile()
    {
        PersistentManager& manager = GetPersistentManager();
        MeshRenderer* renderer = static_cast<MeshRenderer*>(CreateObjectByClassId(kClassID_MeshRenderer, IdForPath(kRendererPath), kMemBaseObject, kCreateObjectDefault));
        Object* camera = CreateObjectByClassId(kClassID_Camera, IdForPath(kCameraPath), kMemBaseObject, kCreateObjectDefault);
        Object* shader = CreateObjectByClassId(kClassID_Shader, IdForPath(kShaderPath), kMemBaseObject, kCreateObjectDefault);
        PPtr<Material> cameraAsMaterial;
        cameraAsMaterial.SetInstanceID(camera->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(cameraAsMaterial, 0);

        SerializedFileWriter writer;
        manager.LockFiles();
        manager.PushActiveFile(manager.InsertPathName(kDamagedPath, true));
        writer.AddObject(kRendererPath, *renderer);
        writer.AddObject(kCameraPath, *camera);
        writer.AddObject(kShaderPath, *shader);
        manager.PopActiveFile();
        manager.UnlockFiles();
        writer.AddRawObject(kSkyboxPath, kClassID_Skybox, kSkyboxBytes.data(), kSkyboxBytes.size());
        writer.AddRawObject(kFilterPath, kClassID_MeshFilter, kFilterBytes.data(), kFilterBytes.size());

        MemoryFile file(writer.WriteToMemory());
        Restart();
        return file;
    }
};

TEST_F(WrongClassReference, AnObjectOfAnotherClassReadsAsNullWithOneErrorNamingBothClasses)
{
    MemoryFile file = WriteAndForgetDamagedFile();
    // From the load on: awakening an object may follow its references already.
    ConsoleCapture capture;
    ASSERT_TRUE(GetPersistentManager().LoadFileFromMemory(kDamagedPath, file.blocks.data(), 0, file.bytes.size()));

    struct Case
    {
        const char* what;
        int holderPath;
        int targetPath;
        const char* fieldClass;
        const char* objectClass;
    };
    const Case cases[] = {
        {"skybox material naming a mesh renderer", kSkyboxPath, kRendererPath, "Material", "MeshRenderer"},
        {"material slot naming a camera", kRendererPath, kCameraPath, "Material", "Camera"},
        {"component whose game object is a shader", kFilterPath, kShaderPath, "GameObject", "Shader"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Object* holder = ObjectFromInstanceId(IdForPath(c.holderPath));
        ASSERT_NE(nullptr, holder);
        Object* followed = nullptr;
        // Twice: a field read every frame reports once.
        for (int i = 0; i < 2; ++i)
        {
            if (c.holderPath == kSkyboxPath)
                followed = static_cast<Skybox*>(holder)->GetMaterial();
            else if (c.holderPath == kRendererPath)
                followed = static_cast<MeshRenderer*>(holder)->GetMaterial(0).Get();
            else
                followed = static_cast<Component*>(holder)->GetGameObject();
            EXPECT_EQ(nullptr, followed);
        }
        const std::string expected = "A reference to a " + std::string(c.fieldClass) + " names the object " +
                                     std::to_string(IdForPath(c.targetPath)) + ", a " + c.objectClass + ": it is read as null.";
        EXPECT_EQ(1, CountOccurrences(capture.Text(), expected)) << capture.Text();
        // The named object itself is still there, as what it is.
        Object* target = FindObjectById(IdForPath(c.targetPath));
        ASSERT_NE(nullptr, target);
        EXPECT_STREQ(c.objectClass, ClassNameOfObject(target).c_str());
    }
}

TEST_F(WrongClassReference, AReferenceToTheFieldsClassOrADerivedOneStillResolves)
{
    Object* camera = CreateObjectByClassId(kClassID_Camera, 0, kMemBaseObject, kCreateObjectDefault);
    Object* renderer = CreateObjectByClassId(kClassID_MeshRenderer, 0, kMemBaseObject, kCreateObjectDefault);
    ConsoleCapture capture;
    PPtr<Camera> asCamera;
    asCamera.SetInstanceID(camera->GetInstanceID());
    PPtr<Component> asComponent;
    asComponent.SetInstanceID(renderer->GetInstanceID());
    PPtr<Object> asObject;
    asObject.SetInstanceID(renderer->GetInstanceID());
    LazyObjectPtr<Component> lazy;
    lazy.SetInstanceIDUnresolved(camera->GetInstanceID());
    EXPECT_EQ(camera, asCamera.Get());
    EXPECT_EQ(renderer, asComponent.Get());
    EXPECT_EQ(renderer, asObject.Get());
    EXPECT_EQ(camera, lazy.Get());
    // The other way round is refused, and a lazy reference keeps its null answer.
    PPtr<Camera> rendererAsCamera;
    rendererAsCamera.SetInstanceID(renderer->GetInstanceID());
    LazyObjectPtr<Renderer> cameraAsRenderer;
    cameraAsRenderer.SetInstanceIDUnresolved(camera->GetInstanceID());
    EXPECT_EQ(nullptr, rendererAsCamera.Get());
    EXPECT_EQ(nullptr, cameraAsRenderer.Get());
    EXPECT_TRUE(cameraAsRenderer.IsResolved());
    EXPECT_EQ(nullptr, cameraAsRenderer.Get());
    EXPECT_EQ(2, CountOccurrences(capture.Text(), "it is read as null.")) << capture.Text();
}
} // namespace wrongclassref
