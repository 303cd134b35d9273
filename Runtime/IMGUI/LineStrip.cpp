/*
 * Turns a polyline into a band facing the camera. BuildLineStrip moves each point into camera
 * space, finds the direction across both the line and the view ray, and writes one vertex on
 * either side, with the colour taken from LineStripTableColor or from a blend of two colours.
 */
#include "Runtime/IMGUI/LineStrip.h"
#include <cmath>

ColorRGBA32 LineStripTableColor(const ColorRGBA32* table, float t)
{
    // t in 16.16 fixed point over four segments: the integer part picks the segment, bits 8
    // to 15 the fraction in 256ths.
    const int fixed = int(t * 262143.0f);
    // At t = 0.5 fixed is 131071: segment 1, fraction 255, almost table[2]. At t = 1 it is segment
    // 3, fraction 255, so table[4] is approached within 1/256.
    int segment = fixed >> 16;
    segment = segment < 0 ? 0 : segment > 3 ? 3 : segment;
    const int fraction = (fixed >> 8) & 255;
    const ColorRGBA32& a = table[segment];
    const ColorRGBA32& b = table[segment + 1];
    auto mix = [fraction](uint8_t from, uint8_t to) { return uint8_t(int(from) + ((int(to) - int(from)) * fraction) / 256); };
    return ColorRGBA32(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count)
{
    // Two points at least also keep the step below from dividing by zero.
    if (count < 2 || points == nullptr || parameters.outVertices == nullptr)
        return;
    const Matrix4x4f& view = parameters.viewMatrix;
    const ColorRGBA start = parameters.startColor.ToColorRGBA();
    const ColorRGBA end = parameters.endColor.ToColorRGBA();
    const float step = 1.0f / float(count - 1);
    LineStripVertex* out = parameters.outVertices;
    Vector3f d(0.0f, 0.0f, 0.0f);
    Vector3f c = view.MultiplyPoint3(points[0]);
    for (int i = 0; i < count; i++)
    {
        Vector3f next;
        if (i + 1 < count)
        {
            next = view.MultiplyPoint3(points[i + 1]);
            // Not updated at the last point, which so keeps the direction of the segment before
            // it.
            d = c - next;
        }
        if (parameters.outAABB != nullptr)
            parameters.outAABB->Encapsulate(points[i]);
        const float t = float(i) * step;
        // The camera is the origin here, so c is also the view ray.
        const Vector3f cross = Cross(c, d);
        float sideX = cross.x, sideY = cross.y;
        const float length = std::sqrt(sideX * sideX + sideY * sideY);
        // The length is zero when points coincide or the segment runs along the view ray; both
        // vertices then fall on the point instead of becoming NaN.
        if (length > 0.0f)
        {
            sideX /= length;
            sideY /= length;
        }
        else
            sideX = sideY = 0.0f;
        const float halfWidth = ((1.0f - t) * parameters.startWidth + t * parameters.endWidth) * 0.5f;
        uint32_t color;
        if (parameters.colorTable != nullptr)
            color = LineStripTableColor(parameters.colorTable, t).GetUInt32();
        else
            color = ColorRGBA32::FromColorRGBA(start * (1.0f - t) + end * t).GetUInt32();
        out[2 * i] = LineStripVertex{Vector3f(c.x - sideX * halfWidth, c.y - sideY * halfWidth, c.z), color, t, 1.0f};
        out[2 * i + 1] = LineStripVertex{Vector3f(c.x + sideX * halfWidth, c.y + sideY * halfWidth, c.z), color, t, 0.0f};
        if (i + 1 < count)
            c = next;
    }
    // The last point counts twice in the box.
    if (parameters.outAABB != nullptr)
        parameters.outAABB->Encapsulate(points[count - 1]);
}
