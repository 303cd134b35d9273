#pragma once
// The one GL fixture of the GLES suites: a headless OpenGL ES context (Mesa, surfaceless EGL)
// with a 64 x 64 display framebuffer, the dispatch table loaded and the capabilities set up
// as an OpenGL ES 3.0 device would (or 2.0 when a suite asks for it). Also a recorder that
// routes every dispatch-table call through a wrapper that notes its name.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"

class GLESFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The API the context and capabilities are made for (3 unless a suite overrides it).
    virtual int API() const { return 3; }

    // Compiles and links a program from two sources with plain GL (for checks, not the code
    // under test); 0 on failure, with the logs in *log.
    static unsigned LinkTestProgram(const std::string& vertex, const std::string& fragment, std::string* log);
    // RGBA8 of the display framebuffer at (x, y).
    static void ReadPixel(int x, int y, unsigned char rgba[4]);

    std::string m_CachesFolder;
};

// While alive, every gGL entry goes through a wrapper that appends the GL name ("glCompileShader").
class GLCallRecorder
{
public:
    GLCallRecorder();
    ~GLCallRecorder();
    const std::vector<std::string>& Calls() const;
    int Count(const char* name) const;
    void Clear();

private:
    GLESCoreFunctions m_Saved;
};
