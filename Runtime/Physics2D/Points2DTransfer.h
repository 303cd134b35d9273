#pragma once
// Points as the 2D components' scene fields hold them: one "Vector2f", or a list as an array of
// "Vector2f" records with the float children "x" and "y" (a 32-bit count, then the pairs).
#include <cmath>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/FloatFields.h"

inline bool IsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// One point as a "Vector2f" field.
template<class TransferFunction>
void TransferVector2(TransferFunction& transfer, Vector2f& value, const char* name)
{
    TransferVectorField(transfer, name, value);
}

struct Point2DRecord
{
    float x, y;

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

template<class TransferFunction>
void TransferPoints2D(TransferFunction& transfer, DynamicArray<Vector2f>& points, const char* name)
{
    DynamicArray<Point2DRecord> records(kMemPhysics);
    if constexpr (!TransferFunction::kIsReading)
        for (const Vector2f& p : points)
            records.push_back(Point2DRecord{p.x, p.y});
    transfer.Transfer(records, name);
    if constexpr (TransferFunction::kIsReading)
    {
        points.clear();
        for (const Point2DRecord& r : records)
            points.push_back(Vector2f(r.x, r.y));
    }
}
