#pragma once
// Points, sizes, rectangles and affine transforms of the view layer, in points (floats as
// double, as the platform's geometry is).
#include <cmath>

struct CGPoint
{
    double x = 0, y = 0;
};
struct CGSize
{
    double width = 0, height = 0;
};
struct CGRect
{
    CGPoint origin;
    CGSize size;
};

inline CGRect MakeRect(double x, double y, double width, double height)
{
    CGRect rect;
    rect.origin.x = x;
    rect.origin.y = y;
    rect.size.width = width;
    rect.size.height = height;
    return rect;
}
inline CGSize MakeSize(double width, double height)
{
    CGSize size;
    size.width = width;
    size.height = height;
    return size;
}
inline bool SizesEqual(const CGSize& a, const CGSize& b)
{
    return a.width == b.width && a.height == b.height;
}

// [a b 0; c d 0; tx ty 1]: a point (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct CGAffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

inline CGAffineTransform AffineIdentity()
{
    return CGAffineTransform();
}
inline CGAffineTransform AffineZero()
{
    CGAffineTransform t;
    t.a = t.d = 0;
    return t;
}
inline CGAffineTransform AffineRotation(double angle)
{
    CGAffineTransform t;
    t.a = std::cos(angle);
    t.b = std::sin(angle);
    t.c = -std::sin(angle);
    t.d = std::cos(angle);
    return t;
}
// t1 then t2.
inline CGAffineTransform AffineConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    CGAffineTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}
// A transform that cannot be inverted comes back unchanged, as the platform's does.
inline CGAffineTransform AffineInvert(const CGAffineTransform& t)
{
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0.0)
        return t;
    CGAffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    r.tx = (t.c * t.ty - t.d * t.tx) / det;
    r.ty = (t.b * t.tx - t.a * t.ty) / det;
    return r;
}
