#pragma once
// The rendering fixture with lights: the light class and its cookie textures registered and a
// light manager made for each test.
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/support/RenderingTestSupport.h"

class LightingTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
            Texture::RegisterClass();
            Texture2D::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        Light::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        GlobalKeywordSet.Reset();
    }

    void TearDown() override
    {
        rendertest::RenderingTest::TearDown();
        DestroyLightManager();
        GlobalKeywordSet.Reset();
    }
};
