#pragma once
// Shared pieces of the UI library's suites: the live engine, game objects made and destroyed
// per test, and a log of what the test scripts saw.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "scripting/ui/ExecuteEvents.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace uitest
{
std::vector<std::string>& Notes();
std::string JoinNotes();

class UILive : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A new game object (destroyed after the test), under `parent` when given.
    KyrelEngine::GameObject* Make(const char* name, KyrelEngine::GameObject* parent = nullptr);
    // The same with a RectTransform of the size, anchored and placed at its parent's middle.
    KyrelEngine::GameObject* UIObject(const char* name, KyrelEngine::GameObject* parent = nullptr,
                                      KyrelEngine::Vector2 size = KyrelEngine::Vector2{100.0f, 100.0f});
    TalvexGCVector<KyrelEngine::GameObject*> m_Made;
};

// The name of a game object, "null" for none.
std::string NameOf(KyrelEngine::Object* object);
} // namespace uitest
