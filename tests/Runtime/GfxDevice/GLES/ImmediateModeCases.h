#pragma once
// Immediate-mode batches as both GL devices draw and count them (the vertex list is the shared
// GL layer's): each device's suite runs them on its own device, ready to draw.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "tests/support/GLESFixture.h"

inline void ExpectGLESImmediateBatchesDrawnAndCounted(GfxDeviceGLES& device)
{
    struct Case
    {
        const char* what;
        GfxPrimitiveType mode;
        int vertices;
        int draws, primitives, drawnVertices;
    } cases[] = {
        {"one triangle", kPrimitiveTriangles, 3, 1, 1, 3},
        {"triangles and a spare vertex", kPrimitiveTriangles, 7, 1, 2, 7},
        {"two vertices of a triangle", kPrimitiveTriangles, 2, 0, 0, 0},
        {"strip of five", kPrimitiveTriangleStrip, 5, 1, 3, 5},
        {"strip of two", kPrimitiveTriangleStrip, 2, 0, 0, 0},
        {"one quad", kPrimitiveQuads, 4, 1, 2, 4},
        {"a quad and a half", kPrimitiveQuads, 6, 1, 3, 6},
        {"three vertices of a quad", kPrimitiveQuads, 3, 0, 0, 0},
        {"lines and a spare vertex", kPrimitiveLines, 5, 1, 2, 5},
        {"half a line", kPrimitiveLines, 1, 0, 0, 0},
        {"line strips are no immediate mode", kPrimitiveLineStrip, 4, 0, 0, 0},
        // Long lists are drawn before the vertex that would pass 2044 whole primitives' worth.
        {"triangles past the flush", kPrimitiveTriangles, 2049, 2, 682 + 1, 2049},
        {"quads past the flush", kPrimitiveQuads, 2048, 2, 1022 + 2, 2048},
        {"strip past the flush, one vertex left", kPrimitiveTriangleStrip, 2045, 1, 2042, 2044},
        {"lines past the flush", kPrimitiveLines, 2046, 2, 1022 + 1, 2046},
    };
    GfxDeviceStats& stats = device.GetStats();
    // An End with nothing begun draws nothing.
    stats.ResetCounters();
    device.ImmediateEnd();
    EXPECT_EQ(0, stats.GetDrawStats().calls);
    for (const Case& c : cases)
    {
        stats.ResetCounters();
        GLCallRecorder recorder;
        device.ImmediateBegin(c.mode);
        device.ImmediateColor(1, 1, 1, 1);
        for (int i = 0; i < c.vertices; i++)
            device.ImmediateVertex(float(i & 1), float((i >> 1) & 1), 0);
        device.ImmediateEnd();
        // The list is empty after End: another End draws nothing more.
        device.ImmediateEnd();
        const bool indexed = c.mode == kPrimitiveQuads;
        EXPECT_EQ(indexed ? c.draws : 0, recorder.Count("glDrawElements")) << c.what;
        EXPECT_EQ(indexed ? 0 : c.draws, recorder.Count("glDrawArrays")) << c.what;
        EXPECT_EQ(c.draws, stats.GetDrawStats().calls) << c.what;
        EXPECT_EQ(c.primitives, stats.GetDrawStats().primitives) << c.what;
        EXPECT_EQ(c.primitives, stats.GetDrawStats().triangles) << c.what;
        EXPECT_EQ(c.drawnVertices, stats.GetDrawStats().vertices) << c.what;
    }
}
