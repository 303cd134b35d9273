#pragma once
// The manager and awake-queue suites' fixture, on the shared recording stand-ins
// (tests/support/RecordingStandIns.h).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/RecordingStandIns.h"

namespace mgrtest
{
using objtest::Animator;
using objtest::AwakeCall;
using objtest::AwakeLog;
using objtest::AwakenedIds;
using objtest::BuildSettings;
using objtest::DestroyOnAwake;
using objtest::GraphicsSettings;
using objtest::InputManager;
using objtest::LightmapSettings;
using objtest::NetworkManager;
using objtest::PlayerSettings;
using objtest::QualitySettings;
using objtest::Recording;
using objtest::RecordAwake;
using objtest::RenderSettings;
using objtest::Rigidbody;
using objtest::Texture2D;

// A registered run-time object of T made the way class factories make objects.
template<class T>
T* NewRegistered()
{
    Object* object = ProduceObject<T>(kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceId(object);
    return static_cast<T*>(object);
}

// Registers the stand-ins, the time manager and the object test classes once per process,
// then fills the manager context's class identifiers.
void EnsureManagerTestClasses();

// Objects, awake log, manager slots and execution-order hook start empty in every test.
class ManagerTest : public objtest::ObjectRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
} // namespace mgrtest
