#pragma once
// Stand-ins for the engine's components and assets whose areas are not built yet, under their
// real names and class identifiers, for the object-model suites (component rules, destruction,
// queries, primitives, script components): a mesh filter, the colliders (recording how they
// are reset and awakened), the 2D and 3D physics, audio, UI and light components the component
// rules name, an asset bundle and a script asset. Registered on top of the recording stand-ins.
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/RecordingStandIns.h"
#include "tests/support/StandInClass.h"

namespace objtest
{
class MeshFilter : public Component
{
    REGISTER_CLASS(MeshFilter, Component, kClassID_MeshFilter);
public:
    MeshFilter(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int meshID = 0;
};

// The colliders keep what the primitive set-up touches and record how they were reset.
class Collider : public Component
{
    REGISTER_ABSTRACT_CLASS(Collider, Component, kClassID_Collider);
public:
    Collider(MemLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void ResetFields() override { steps.push_back("ResetFields"); }
    void ResetWithDefaults() override { steps.push_back("ResetWithDefaults"); }
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        steps.push_back("Awake:" + std::to_string(int(mode)));
    }
    std::vector<std::string> steps;
};

class SphereCollider : public Collider
{
    REGISTER_CLASS(SphereCollider, Collider, kClassID_SphereCollider);
public:
    SphereCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    float radius = 0.5f;
    float center[3] = {0.0f, 0.0f, 0.0f};
};

class CapsuleCollider : public Collider
{
    REGISTER_CLASS(CapsuleCollider, Collider, kClassID_CapsuleCollider);
public:
    CapsuleCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    float radius = 0.5f;
    float height = 1.0f;
    int direction = 1;
};

TEST_STAND_IN_CLASS(BoxCollider, Collider, kClassID_BoxCollider)

// Takes the mesh filter's mesh when awakened without one.
class MeshCollider : public Collider
{
    REGISTER_CLASS(MeshCollider, Collider, kClassID_MeshCollider);
public:
    MeshCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Collider::AwakeAfterLoad(mode);
        GameObject* owner = GetGameObject();
        MeshFilter* filter = owner != nullptr ? static_cast<MeshFilter*>(owner->FindComponentDerivedFrom(MeshFilter::kClassID)) : nullptr;
        if (meshID == 0 && filter != nullptr)
            meshID = filter->meshID;
    }
    int meshID = 0;
};

TEST_STAND_IN_CLASS(Rigidbody2D, Component, kClassID_Rigidbody2D)
TEST_STAND_IN_ABSTRACT_CLASS(Joint, Component, kClassID_Joint)
TEST_STAND_IN_CLASS(HingeJoint, Joint, kClassID_HingeJoint)
TEST_STAND_IN_ABSTRACT_CLASS(Collider2D, Component, kClassID_Collider2D)
TEST_STAND_IN_CLASS(BoxCollider2D, Collider2D, kClassID_BoxCollider2D)
TEST_STAND_IN_ABSTRACT_CLASS(Joint2D, Component, kClassID_Joint2D)
TEST_STAND_IN_CLASS(HingeJoint2D, Joint2D, kClassID_HingeJoint2D)
TEST_STAND_IN_CLASS(TextMesh, Component, kClassID_TextMesh)
TEST_STAND_IN_CLASS(Light, Component, kClassID_Light)
TEST_STAND_IN_CLASS(FlareLayer, Component, kClassID_FlareLayer)
TEST_STAND_IN_CLASS(Canvas, Component, kClassID_Canvas)
// Required by nothing of the engine table and without a concrete subclass.
TEST_STAND_IN_ABSTRACT_CLASS(GUIElement, Component, kClassID_GUIElement)
TEST_STAND_IN_ABSTRACT_CLASS(AudioBehaviour, Component, kClassID_AudioBehaviour)
TEST_STAND_IN_CLASS(AudioListener, AudioBehaviour, kClassID_AudioListener)
TEST_STAND_IN_CLASS(AudioSource, AudioBehaviour, kClassID_AudioSource)
TEST_STAND_IN_ABSTRACT_CLASS(AudioFilter, Component, kClassID_AudioFilter)
TEST_STAND_IN_CLASS(AudioEchoFilter, AudioFilter, kClassID_AudioEchoFilter)
TEST_STAND_IN_CLASS(AssetBundle, EditorExtension, kClassID_AssetBundle)
// A script asset: only its name matters to the object model; the suites' script-side doubles
// describe the rest.
TEST_STAND_IN_CLASS(TalvexScript, NamedObject, kClassID_TalvexScript)

// Registers the classes above on top of EnsureRecordingStandInsRegistered, once per process,
// and builds the class tables.
void EnsureEngineStandInsRegistered();
} // namespace objtest
