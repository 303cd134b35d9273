#pragma once
// The data tool's object maker, shared by the demo scenes and the game's content: it makes
// engine objects at consecutive path IDs of one file (their instance IDs those the persistent
// manager gives that file), remembers them for the caller to delete, and hands them to the
// file's writer at the end. Beside it the small makers the scenes share.
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/mkdata/BuiltinResources.h"

class Camera;
class Light;
class Mesh;
class TalvexManager;
class TalvexScript;

// Reports a content writer's failure on the tool's error stream; false, for returning.
inline bool MkdataFail(const char* what)
{
    fprintf(stderr, "kyrel-mkdata: %s\n", what);
    return false;
}

// Lists an object in the resources table under its path in lower case (the look-ups lower-case
// what scripts ask for), with the objects to load before it; SortDependentAssets follows.
inline void ListDemoResource(ResourceManager& resources, const std::string& path, Object* object, const std::vector<Object*>& dependencies)
{
    std::string lower = path;
    for (char& c : lower)
        c = ToLower(c);
    resources.AddPath(EngineString(lower.c_str()), PPtr<Object>(object));
    if (dependencies.empty())
        return;
    ResourceManager_Dependency dependency;
    dependency.m_Object = PPtr<Object>(object);
    for (Object* needed : dependencies)
        dependency.m_Dependencies.push_back(PPtr<Object>(needed));
    resources.m_DependentAssets.push_back(dependency);
}

// Path IDs after the sample level's (18-21).
const int kDemoFirstPath = 22;

// The file a DemoWriter made without a file name makes its objects in: "mainData", except while
// a folder of several levels writes one of its level files (DemoLevelFileScope).
inline const char*& DemoLevelFile()
{
    static const char* file = "mainData";
    return file;
}

class DemoLevelFileScope
{
public:
    explicit DemoLevelFileScope(const char* file) : m_Previous(DemoLevelFile()) { DemoLevelFile() = file; }
    ~DemoLevelFileScope() { DemoLevelFile() = m_Previous; }
    DemoLevelFileScope(const DemoLevelFileScope&) = delete;
    DemoLevelFileScope& operator=(const DemoLevelFileScope&) = delete;

private:
    const char* m_Previous;
};

class DemoWriter
{
public:
    DemoWriter(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath = kDemoFirstPath, const char* file = nullptr)
        : m_Writer(writer), m_Made(made), m_NextPath(firstPath), m_File(file != nullptr ? file : DemoLevelFile())
    {
    }

    Object* Make(int classID)
    {
        const int path = m_NextPath++;
        const int instanceID = GetPersistentManager().GetInstanceIdForPath(m_File, path);
        Object* object = CreateObjectByClassId(classID, instanceID, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
        {
            m_Failed = true;
            return nullptr;
        }
        object->ResetFields();
        m_Made.push_back(object);
        m_Objects.push_back({path, object});
        return object;
    }

    // A named active game object with a Transform at the position.
    // The game object MakeGameObject made last.
    GameObject* LastGameObject() const { return m_LastGameObject; }

    GameObject* MakeGameObject(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = static_cast<GameObject*>(Make(kClassID_GameObject));
        Transform* transform = static_cast<Transform*>(Make(kClassID_Transform));
        if (gameObject == nullptr || transform == nullptr)
            return nullptr;
        gameObject->SetName(name);
        gameObject->AddComponentInternal(*transform);
        transform->SetGameObjectInternal(gameObject);
        transform->SetLocalPosition(position);
        gameObject->SetActive(true);
        m_LastGameObject = gameObject;
        return gameObject;
    }

    // MakeGameObject under a parent, at a local position, in the parent's layer.
    GameObject* MakeChild(const char* name, GameObject& parent, const Vector3f& localPosition)
    {
        GameObject* child = MakeGameObject(name, localPosition);
        if (child != nullptr)
        {
            child->GetTransform()->SetParent(parent.GetTransform(), kDisableTransformMessages);
            child->GetTransform()->SetLocalPosition(localPosition);
            child->SetLayer(parent.GetLayer());
        }
        return child;
    }

    template<class T> T* Attach(GameObject& gameObject, int classID)
    {
        T* component = static_cast<T*>(Make(classID));
        if (component == nullptr)
            return nullptr;
        gameObject.AddComponentInternal(*component);
        component->SetGameObjectInternal(&gameObject);
        return component;
    }

    Material* MakeMaterial(const std::string& shaderText)
    {
        std::string name;
        if (!ParseDataShaderSource("a demo shader", shaderText, name))
        {
            m_Failed = true;
            return nullptr;
        }
        Shader* shader = static_cast<Shader*>(Make(kClassID_Shader));
        Material* material = static_cast<Material*>(Make(kClassID_Material));
        if (shader == nullptr || material == nullptr)
        {
            m_Failed = true;
            return nullptr;
        }
        // Stored as text only, as the built-in shaders are: this tool has no device to build
        // it for, the player builds it for its own when it loads.
        shader->SetName(name.c_str());
        shader->SetScriptText(EngineString(shaderText.c_str()), 0);
        material->SetShader(shader);
        return material;
    }

    bool WriteAll()
    {
        if (m_Failed)
            return false;
        for (const auto& entry : m_Objects)
            m_Writer.AddObject(entry.first, *entry.second);
        return true;
    }

private:
    SerializedFileWriter& m_Writer;
    std::vector<Object*>& m_Made;
    std::vector<std::pair<int, Object*>> m_Objects;
    int m_NextPath;
    const char* m_File;
    GameObject* m_LastGameObject = nullptr;
    bool m_Failed = false;
};

Mesh* MakeQuadMesh(DemoWriter& demo);
// A unit cube with one normal per face (24 vertices).
Mesh* MakeCubeMesh(DemoWriter& demo);
Mesh* MakeSphereMesh(DemoWriter& demo);
Camera* AddDemoCamera(DemoWriter& demo, const Vector3f& position, const ColorRGBA& background);
Light* AddDemoLight(DemoWriter& demo);
bool AddMeshObject(DemoWriter& demo, const char* name, const Vector3f& position, Mesh* mesh, Material* material);
// A lit diffuse shader of the demos (white, with shadows).
std::string DemoLitShader();
// A mono 16-bit WAV file of a sine tone.
std::vector<uint8_t> MakeDemoToneWav(double hz, double amplitude, int rate, int frames);
// A script's asset (class of the same name in Assembly-CSharp); made before the components that
// use it: a component reads its fields only when the asset was read.
TalvexScript* MakeDemoScriptAsset(DemoWriter& demo, const char* className);
// A behaviour running the script on the object; the scripting manager (when there is one) lists
// the script and the behaviour gets its managed instance.
bool AttachDemoScript(DemoWriter& demo, GameObject& gameObject, TalvexScript& script, TalvexManager* scripting);
