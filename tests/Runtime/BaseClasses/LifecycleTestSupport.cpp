/*
 * Prepares the process and each test for suites that create, change and destroy game objects.
 * Class registration happens once per process, while hooks and the destruction flag are reset both
 * before and after each test, so no test inherits them from another.
 */
#include "tests/Runtime/BaseClasses/LifecycleTestSupport.h"
#include "tests/support/TransformTestSupport.h"

namespace lifetest
{
IMPLEMENT_CLASS(Probe)

void EnsureLifecycleClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    objtest::EnsureEngineStandInsRegistered();
    // The probe class has to be registered before the tables are built from the registered
    // classes.
    Probe::RegisterClassCallbacks();
    BuildClassTables();
}

// ---- Fixture -----------------------------------------------------------------------------------

void LifecycleTest::SetUp()
{
    EnsureLifecycleClassesRegistered();
    objtest::ObjectRegistryTest::SetUp();
    xformtest::StartTestMessageHandler();
    SetScriptBridgeHooks(nullptr);
    SetImmediateDestroyForbidden(false);
}

void LifecycleTest::TearDown()
{
    // Hooks go first, so the base's deletion of leftover objects does not call into a test's
    // hooks.
    SetScriptBridgeHooks(nullptr);
    SetImmediateDestroyForbidden(false);
    objtest::ObjectRegistryTest::TearDown();
}

GameObject& LifecycleTest::MakeObject(const char* name, Transform* parent)
{
    return xformtest::MakeGameObject(name, parent);
}

std::string LifecycleTest::ComponentNames(const GameObject& gameObject)
{
    std::string names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (i > 0)
            names += ",";
        names += ClassNameForId(gameObject.GetComponentClassIdAtIndex(i)).c_str();
    }
    return names;
}
} // namespace lifetest
