// The engine's built-in shaders (data/builtin) drawn by the OpenGL ES 3.0 device on Mesa:
// their passes have no programs, so the device draws them through generated fixed-function
// programs.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
const float kBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};

std::string ReadBuiltinSource(const char* fileName)
{
    const std::string path = std::string(SourceRootFolder()) + "/data/builtin/" + fileName;
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string PixelText(const uint8_t* pixel)
{
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]) + "," + std::to_string(pixel[3]);
}

Shader* s_ErrorShaderForLookup = nullptr;
Shader* s_ClearShaderForLookup = nullptr;

Object* LookUpTestBuiltins(int classID, const char* name)
{
    if (classID != kClassID_Shader)
        return nullptr;
    if (std::string(name) == "Internal-ErrorShader.shader")
        return s_ErrorShaderForLookup;
    if (std::string(name) == "Internal-Clear.shader")
        return s_ClearShaderForLookup;
    return nullptr;
}
} // namespace

class BuiltinShaderPixels : public GLES30DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES30DeviceFixture::SetUp();
        EnsureShaderClassesRegistered();
        m_SavedCaps = Tintforge::GetShaderDeviceCaps();
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
        Tintforge::ShaderSystemInit();
        // The error shader first: shaders built after it fall back to its form.
        s_ErrorShaderForLookup = NewShader("Internal-ErrorShader.shader");
        s_ClearShaderForLookup = NewShader("Internal-Clear.shader");
        SetBuiltinResourceLookup(&LookUpTestBuiltins);
        ASSERT_EQ(s_ErrorShaderForLookup, Shader::GetErrorShader());
        ASSERT_EQ(s_ClearShaderForLookup, Shader::GetClearShader());
        PrepareFlatDrawing();
        m_Device->Clear(kGfxClearAll, kBackground, 1.0f, 0);
    }

    void TearDown() override
    {
        // The clear and the other shaders go before the error shader, whose form they may share.
        for (auto it = m_Shaders.rbegin(); it != m_Shaders.rend(); ++it)
            DeleteObject(*it);
        m_Shaders.clear();
        SetBuiltinResourceLookup(nullptr);
        s_ErrorShaderForLookup = s_ClearShaderForLookup = nullptr;
        Shader::CleanupShaderSystem();
        Tintforge::GetShaderDeviceCaps() = m_SavedCaps;
        GLES30DeviceFixture::TearDown();
    }

    Shader* NewShaderFromText(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        ConsoleCapture quiet;
        shader->SetScript(EngineString(text.c_str()));
        m_LastConsole = quiet.Text();
        return shader;
    }

    Shader* NewShader(const char* fileName)
    {
        const std::string text = ReadBuiltinSource(fileName);
        EXPECT_FALSE(text.empty()) << fileName;
        Shader* shader = NewShaderFromText(text);
        EXPECT_NE(nullptr, shader->GetParsedForm()) << fileName << "\n" << m_LastConsole;
        return shader;
    }

    // A quad over the middle half of clip space, texture coordinates 0 to 1, wound as the
    // clear's quad is (clockwise: the engine's front faces).
    void DrawCentreQuad(float halfSize = 0.5f)
    {
        m_Device->ImmediateBegin(kPrimitiveQuads);
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const float* corner : corners)
        {
            m_Device->ImmediateTexCoordAll(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f, 0.0f);
            m_Device->ImmediateVertex(corner[0] * halfSize, corner[1] * halfSize, 0.0f);
        }
        m_Device->ImmediateEnd();
    }

    std::vector<Shader*> m_Shaders;
    std::string m_LastConsole;
    Tintforge::ShaderDeviceCaps m_SavedCaps;
};

// The error shader's quad is magenta, and so is that of a shader whose source fails, which
// draws with the error shader's form.
TEST_F(BuiltinShaderPixels, ErrorShaderAndAFailedShaderDrawMagenta)
{
    Shader* broken = NewShaderFromText("Shader \"Test/Broken\" { SubShader { Pass { ZWrite Sideways } } }");
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_NE(std::string::npos, m_LastConsole.find("Unsupported: 'Test/Broken' - Setting to default shader.")) << m_LastConsole;

    for (Shader* shader : {s_ErrorShaderForLookup, broken})
    {
        m_Device->Clear(kGfxClearAll, kBackground, 1.0f, 0);
        ASSERT_NE(nullptr, shader->GetParsedForm());
        shader->ApplyPass(0, 0, 0, nullptr);
        DrawCentreQuad();
        const std::vector<uint8_t> image = Capture();
        EXPECT_TRUE(Near(Pixel(image, 32, 32), 1, 0, 1, 1)) << shader->GetShaderName() << ": " << PixelText(Pixel(image, 32, 32));
        EXPECT_TRUE(Near(Pixel(image, 2, 2), kBackground[0], kBackground[1], kBackground[2], 1)) << shader->GetShaderName();
    }
}

// Where the device cannot clear a partial viewport itself, the clear draws a quad with the
// clear shader's pass for its flags: only the pixels inside the viewport change. The GL
// devices always clear with the device, so the capability is turned off for this.
TEST_F(BuiltinShaderPixels, ClearShaderPassOneFillsOnlyThePartialViewport)
{
    const bool saved = GetGraphicsCaps().hasClearWithDeviceInPartialViewport;
    GetGraphicsCaps().hasClearWithDeviceInPartialViewport = false;
    m_Device->SetViewport(16, 8, 32, 24);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    ClearRenderTarget(kGfxClearColor, red, 1.0f, 0);
    GetGraphicsCaps().hasClearWithDeviceInPartialViewport = saved;
    m_Device->SetViewport(0, 0, 64, 64);

    const std::vector<uint8_t> image = Capture();
    int inside = 0;
    for (int y = 0; y < 64; y++)
    {
        for (int x = 0; x < 64; x++)
        {
            const bool within = x >= 16 && x < 48 && y >= 8 && y < 32;
            if (within)
            {
                inside++;
                ASSERT_TRUE(Near(Pixel(image, x, y), 1, 0, 0, 1)) << x << "," << y;
            }
            else
                ASSERT_TRUE(Near(Pixel(image, x, y), kBackground[0], kBackground[1], kBackground[2], 1)) << x << "," << y;
        }
    }
    EXPECT_EQ(32 * 24, inside);
}

// "Hidden/BlitCopy" copies a 64 x 64 render texture into another, pixel for pixel.
TEST_F(BuiltinShaderPixels, BlitCopyCopiesARenderTexture)
{
    Shader* blit = NewShader("Internal-BlitCopy.shader");
    ASSERT_TRUE(blit->IsSupported()) << m_LastConsole;
    EXPECT_EQ("Hidden/BlitCopy", blit->GetShaderName());

    const TextureID sourceTexture = m_Device->CreateTextureID();
    RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(sourceTexture, 64, 64, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    const TextureID targetTexture = m_Device->CreateTextureID();
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(targetTexture, 64, 64, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle noDepth = m_Device->CreateRenderDepthSurface(TextureID(), 64, 64, 1, kTexDimension2D, 0, 0);
    // Point sampling without mip maps, as a render texture sets up its texture.
    m_Device->SetTextureParams(sourceTexture, kTexDimension2D, 0, 1, 0, false, false);

    // The source: background with a green triangle.
    m_Device->SetRenderTargets(1, &source, noDepth, 0, -1);
    m_Device->Clear(kGfxClearAll, kBackground, 1.0f, 0);
    PrepareFlatDrawing();
    DrawImmediateTriangle(0.0f, 1.0f, 0.0f);
    const std::vector<uint8_t> expected = Capture();

    m_Device->SetRenderTargets(1, &target, noDepth, 0, -1);
    const float red[4] = {1, 0, 0, 1};
    m_Device->Clear(kGfxClearAll, red, 1.0f, 0);
    Tintforge::PropertySheet* sheet = blit->CreatePropertySheet();
    FastPropertyName mainTex;
    sheet->SetTextureId(mainTex.Init("_MainTex"), sourceTexture, 64, 64, 1.0f / 64, 1.0f / 64, 1.0f, 1.0f);
    blit->ApplyPass(0, 0, 0, sheet);
    DrawCentreQuad(1.0f);
    const std::vector<uint8_t> copied = Capture();
    Tintforge::PropertySheet::Release(sheet, kMemShader);

    int differing = 0;
    for (size_t i = 0; i < expected.size(); i++)
        if (std::abs(int(expected[i]) - int(copied[i])) > 2)
            differing++;
    EXPECT_EQ(0, differing);
    EXPECT_TRUE(Near(Pixel(copied, 32, 28), 0, 1, 0, 1)) << PixelText(Pixel(copied, 32, 28));
    EXPECT_TRUE(Near(Pixel(copied, 1, 62), kBackground[0], kBackground[1], kBackground[2], 1));

    for (RenderSurfaceHandle* handle : {&source, &target, &noDepth})
        m_Device->DestroyRenderSurface(*handle);
    m_Device->DeleteTexture(sourceTexture);
    m_Device->DeleteTexture(targetTexture);
}
