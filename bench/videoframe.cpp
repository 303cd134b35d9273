// A 1280 x 720 camera frame (BGRA) through SampleVideoFrame into a GL texture (the texture
// cache's texture, its sampler set) against one glTexSubImage2D of the same pixels into a
// texture of that size; both on Mesa's OpenGL ES 3, each frame ended by glFinish. The
// sampling path should cost at most 1.2x the plain upload.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <vector>
#include "Classes/HeadlessGLDisplay.h"
#include "bench/support/BenchMain.h"
#include "platform/ios/services/VideoSampling.h"

namespace
{
enum
{
    kWidth = 1280,
    kHeight = 720,
};
bool s_DisplayOpen = false;

CMSampleBufferRef MakeCameraFrame()
{
    CVPixelBufferRef image = CVPixelBufferCreateWithRowBytes(kWidth, kHeight, size_t(kWidth) * 4);
    for (size_t i = 0; i < image->bytes.size(); i++)
        image->bytes[i] = uint8_t(i * 7);
    CMSampleBufferRef sample = new CMSampleBuffer(image, CMTimeMake(1, 30));
    CVPixelBufferRelease(image);
    return sample;
}

void BM_SampleVideoFrame720p(benchmark::State& state)
{
    if (!s_DisplayOpen)
    {
        state.SkipWithError("no GL display");
        return;
    }
    CMSampleBufferRef frame = MakeCameraFrame();
    CMVideoSampling sampling;
    StartVideoSampling(&sampling);
    for (auto _ : state)
    {
        int w = 0, h = 0;
        benchmark::DoNotOptimize(SampleVideoFrame(&sampling, frame, &w, &h));
        glFinish();
    }
    StopVideoSampling(&sampling);
    CMSampleBufferRelease(frame);
}
BENCHMARK(BM_SampleVideoFrame720p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TexSubImage720p(benchmark::State& state)
{
    if (!s_DisplayOpen)
    {
        state.SkipWithError("no GL display");
        return;
    }
    CMSampleBufferRef frame = MakeCameraFrame();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kWidth, kHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, frame->image->bytes.data());
        glFinish();
    }
    glDeleteTextures(1, &texture);
    CMSampleBufferRelease(frame);
}
BENCHMARK(BM_TexSubImage720p)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

void BenchSetUp()
{
    s_DisplayOpen = OpenHeadlessGLDisplay(3, 64, 64);
    VideoHostGraphics host;
    host.selectedRenderingAPI = [] { return 3; };
    // The texture cache needs a context to stand for: the display's current one.
    host.mainDisplayEAGLContext = [] { return static_cast<void*>(&s_DisplayOpen); };
    SetVideoHostGraphics(host);
}

void BenchTearDown()
{
    SetVideoHostGraphics(VideoHostGraphics());
    if (s_DisplayOpen)
        CloseHeadlessGLDisplay();
}
