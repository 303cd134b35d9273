// KyrelEngine.ProceduralMaterial as compiled scripts use it, over the started player: the inputs'
// values and their descriptions.
#include <gtest/gtest.h>
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/Material.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "talvex/TalvexRuntime.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"

namespace proceduralcallstest
{
namespace Calls = TalvexICall::KyrelEngine_ProceduralMaterial;

class ProceduralMaterialCalls : public LiveObjectsTest
{
protected:
    // Builds the native material first, fills its inputs from the demo package, and only then asks
    // for the script-side object. No package is linked to the material, so the calls under test
    // work on the inputs alone.
    KyrelEngine::ProceduralMaterial* Make()
    {
        auto* native = static_cast<::ProceduralMaterial*>(CreateObjectByClassId(kClassID_ProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
        native->SetName("Scripted");
        {
            // Changes to the inputs are made under the input lock. The inner block releases it
            // before the script object is created.
            Mutex::AutoLock lock(::ProceduralMaterial::GetInputLock());
            native->GetInputs() = DescribeProceduralInputs(MakeDemoProceduralPackage());
            // Clears a single flag and leaves the others. The descriptions test expects exactly
            // this input, index 3, to report no range.
            native->GetInputs()[3].flags &= ~kSubstanceInputClamp; // "$randomseed" without a range
            // Gives the first input, colorA, four labels, so the descriptions test has a filled
            // label array to read.
            native->GetInputs()[0].componentLabels = {"R", "G", "B", "A"};
        }
        auto* managed = static_cast<KyrelEngine::ProceduralMaterial*>(ObjectToScriptingObject(native));
        m_Made.push_back(managed);
        return managed;
    }
};

// Passes the length along with the characters, so the copy does not depend on a terminator.
std::string Text(TalvexString* s)
{
    const EngineString text = ScriptingStringToUtf8(s);
    return std::string(text.c_str(), text.size());
}

TEST_F(ProceduralMaterialCalls, InputsReadAndSetByName)
{
    KyrelEngine::ProceduralMaterial* m = Make();
    // colorA is a colour input, yet reading it as a float is allowed and gives the single value
    // 0.9.
    EXPECT_FLOAT_EQ(Calls::GetProceduralFloat(m, TalvexStringNew("colorA")), 0.9f);
    const KyrelEngine::Color b = Calls::GetProceduralColor(m, TalvexStringNew("colorB"));
    EXPECT_FLOAT_EQ(b.b, 0.8f);
    // An undefined input reads 0 and is not set.
    Calls::SetProceduralFloat(m, TalvexStringNew("missing"), 3.0f);
    // The 3.0 written just before must not have created the input, so the read still gives 0.
    EXPECT_EQ(Calls::GetProceduralFloat(m, TalvexStringNew("missing")), 0.0f);
    const KyrelEngine::Color none = Calls::GetProceduralColor(m, TalvexStringNew("missing"));
    EXPECT_EQ(none.r + none.g + none.b + none.a, 0.0f);
    // Not linked yet: the values go straight to the inputs.
    Calls::SetProceduralFloat(m, TalvexStringNew("$time"), 2.5f);
    EXPECT_FLOAT_EQ(Calls::GetProceduralFloat(m, TalvexStringNew("$time")), 2.5f);
    KyrelEngine::Color white{1, 1, 1, 0.5f};
    // This binding takes the colour by address, so it needs a named variable rather than a
    // temporary.
    Calls::INTERNAL_CALL_SetProceduralColor(m, TalvexStringNew("colorA"), &white);
    // Alpha is the one component that differs from 1, so reading back 0.5 shows that the fourth
    // component is carried too.
    EXPECT_FLOAT_EQ(Calls::GetProceduralColor(m, TalvexStringNew("colorA")).a, 0.5f);
    Calls::RebuildTextures(m); // a material without package or textures: nothing to do
    // rfind with position 0 matches only at the start of the text, so the exception's type is
    // checked and its message is left open.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { Calls::GetProceduralFloat(nullptr, TalvexStringNew("colorA")); }).rfind("NullReferenceException", 0));
}

TEST_F(ProceduralMaterialCalls, DescriptionsFollowTheInputsInOrder)
{
    KyrelEngine::ProceduralMaterial* m = Make();
    auto* descriptions = KyrelEngine::ProceduralMaterial_GetProceduralPropertyDescriptions(m);
    ASSERT_NE(descriptions, nullptr);
    const char* const names[] = {"colorA", "colorB", "$outputsize", "$randomseed", "$time"};
    // Stops the test on a wrong length, because the loop below indexes all five entries.
    ASSERT_EQ(TalvexArrayLength(descriptions), 5);
    for (int i = 0; i < 5; i++)
    {
        KyrelEngine::ProceduralPropertyDescription* d = TalvexArrayGet(descriptions, i);
        EXPECT_EQ(Text(d->name), names[i]);
        // True for every input but "$randomseed", whose clamp flag Make() cleared.
        EXPECT_EQ(d->hasRange, i != 3) << names[i]; // bit 4 of the flags
    }
    KyrelEngine::ProceduralPropertyDescription* first = TalvexArrayGet(descriptions, 0);
    EXPECT_EQ(first->type, 6); // a colour
    EXPECT_FLOAT_EQ(TalvexArrayGet(descriptions, 2)->maximum, 12.0f);
    // The labels set in Make() arrive in order, so index 3 of "R", "G", "B", "A" is "A".
    ASSERT_EQ(TalvexArrayLength(first->componentLabels), 4);
    EXPECT_EQ(Text(TalvexArrayGet(first->componentLabels, 3)), "A");
    EXPECT_EQ(TalvexArrayLength(first->enumOptions), 0);
}
} // namespace proceduralcallstest
