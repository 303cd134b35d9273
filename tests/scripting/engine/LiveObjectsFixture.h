#pragma once
// The fixture of the rendering-call suites: the started player, and the managed objects a test
// made (m_Made), destroyed after it.
#include <gtest/gtest.h>
#include <string>
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/LiveEngine.h"

class LiveObjectsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
    void TearDown() override
    {
        for (KyrelEngine::Object* object : m_Made)
            KyrelEngine::Object_DestroyImmediate(object);
        m_Made.clear();
    }
    TalvexGCVector<KyrelEngine::Object*> m_Made;
};
