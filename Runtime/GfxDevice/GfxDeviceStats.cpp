/*
 * Adds up what a frame costs and derives the screen memory from the stored screen parameters, both
 * at construction and after each SetScreenParams. Draw and client counters sit in separate
 * structs, so one side can be copied between records without touching the other.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include <chrono>

GfxDeviceStats::GfxDeviceStats()
{
    RecomputeScreenBytes();
}

void GfxDeviceStats::RecomputeScreenBytes()
{
    // Sample counts 0 and 1 both count as one. The front buffer is not multiplied: 64 x 64 at 4
    // bytes each with 4 samples gives 4096 * (4 + 4 * 8) = 147456.
    const int samples = m_Samples > 1 ? m_Samples : 1;
    m_ScreenBytes = m_ScreenWidth * m_ScreenHeight * (m_FrontBytesPerPixel + samples * (m_BackBytesPerPixel + m_DepthBytesPerPixel));
}

void GfxDeviceStats::SetScreenParams(int width, int height, int backBytesPerPixel, int frontBytesPerPixel, int depthBytesPerPixel, int samples)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (backBytesPerPixel >= 0)
        m_BackBytesPerPixel = backBytesPerPixel;
    if (frontBytesPerPixel >= 0)
        m_FrontBytesPerPixel = frontBytesPerPixel;
    if (depthBytesPerPixel >= 0)
        m_DepthBytesPerPixel = depthBytesPerPixel;
    if (samples >= 0)
        m_Samples = samples;
    RecomputeScreenBytes();
}

void GfxDeviceStats::ResetCounters()
{
    m_Draw = DrawStats();
    m_Client.shadowCasters = 0;
    m_Client.reservedClient = 0;
    m_Client.clearTicks = 0;
}

void GfxDeviceStats::BeginFrame(double now)
{
    m_Running = true;
    m_FrameStartTime = now;
}

void GfxDeviceStats::EndFrame(double now)
{
    m_Running = false;
    // Adds instead of assigning, so several begin and end pairs sum up; the subtraction is done in
    // double before narrowing to float.
    m_Client.clientFrameTime += float(now - m_FrameStartTime);
}

void GfxDeviceStats::CopyDrawStats(GfxDeviceStats& destination, const GfxDeviceStats& source)
{
    destination.m_Draw = source.m_Draw;
    destination.m_RenderThreadFrameTime = source.m_RenderThreadFrameTime;
}

void GfxDeviceStats::CopyClientStats(GfxDeviceStats& destination, const GfxDeviceStats& source)
{
    destination.m_Client = source.m_Client;
}

void GfxDeviceStats::ClearClientStats(GfxDeviceStats& record)
{
    record.m_Client = ClientStats();
}

int64_t GetGfxStatsTicks()
{
    // The steady clock never runs backwards, but only differences between two readings mean
    // anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
