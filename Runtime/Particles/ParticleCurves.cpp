/*
 * Turns animation curves into cubic pieces that can be evaluated, integrated once or twice, and
 * searched for their extremes. PolynomialCurve holds two pieces and suits short curves spanning 0
 * to 1, while SegmentedPolynomialCurve holds more and adds constant pieces before the first key
 * and after the last. Both are built first and then integrated in place, which rewrites the
 * coefficients, so a built curve takes one integration call before the matching Evaluate or Find
 * method. MinMaxCurve pairs an upper and a lower curve under one scalar, blends them by a random
 * factor, and merges their ranges. Pieces work in local time, measured from their own start.
 */
#include "Runtime/Particles/ParticleCurves.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The Hermite cubic of the curve between keys lhs and rhs in the left key's local time.
void SegmentCoefficients(const AnimationCurve& curve, int lhs, int rhs, float out[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
    // Highest power first: out[0] belongs to the cube and out[3] is the value at the left key. The
    // code below relies on this order.
    out[0] = cache.a;
    out[1] = cache.b;
    out[2] = cache.c;
    out[3] = cache.d;
}

float Cubic(const float k[4], float u)
{
    return ((k[0] * u + k[1]) * u + k[2]) * u + k[3];
}

// Integrated piece: u·(d + u·(c + u·(b + u·a))).
float Integrated(const float k[4], float u)
{
    // Expects coefficients already divided by Integrate or DoubleIntegrate. The constant of
    // integration is zero, so each piece starts from 0 and callers add what came before it.
    return u * (k[3] + u * (k[2] + u * (k[1] + u * k[0])));
}

void Widen(std::pair<float, float>& range, float value)
{
    // A NaN value leaves the range alone, because std::min and std::max return their first
    // argument when the comparison is false.
    range.first = std::min(range.first, value);
    range.second = std::max(range.second, value);
}

// Widens the range by the integral at the extrema of one integrated piece on [t0, t1).
template<class Form>
void WidenByPieceExtrema(const Form& form, const float k[4], float t0, float t1, std::pair<float, float>& range)
{
    float roots[3];
    // The integral turns where the original curve crosses zero. Multiplying by 4, 3 and 2 undoes
    // the divisions made by Integrate and recovers that curve.
    int count = SolveCubic(4.0f * k[0], 3.0f * k[1], 2.0f * k[2], k[3], roots);
    for (int i = 0; i < count; ++i)
    {
        // Roots are in local time. Those outside the piece belong to a stretch where this cubic
        // does not apply.
        float t = t0 + roots[i];
        if (t0 <= t && t < t1)
            Widen(range, form.EvaluateIntegrated(t));
    }
    // The piece's start needs no test: it is either the end of the piece before or time 0, where
    // the integral is the 0 the range starts from.
    Widen(range, form.EvaluateIntegrated(t1));
}

template<class Form>
std::pair<float, float> SampleDoubleIntegrated(const Form& form)
{
    // A double integral is 0 at time 0, so the range begins there. The loop samples 0.05 to 1 in
    // twenty steps rather than solving for extremes, so a peak between two samples is
    // approximated.
    std::pair<float, float> range(0.0f, 0.0f);
    for (int i = 1; i <= 20; ++i)
        Widen(range, form.EvaluateDoubleIntegrated(0.05f * float(i)));
    return range;
}

float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

AnimationCurve MakeFlatCurve(float value)
{
    // Keys at exactly 0 and 1 make the curve pass PolynomialCurve::IsBakeable.
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, value));
    curve.AddKey(Keyframe(1.0f, value));
    return curve;
}
} // namespace

int SolveCubic(float a, float b, float c, float d, float roots[3])
{
    // A leading coefficient this small would blow up the divisions by a below, so the equation is
    // solved as a quadratic instead.
    if (std::fabs(double(a)) >= 0.0001)
    {
        double A = a, B = b, C = c, D = d;
        // Shifting u by b / 3a removes the square term; the shift is taken off again in the root.
        double f = B / (3.0 * A);
        double g = C / (3.0 * A) - f * f;
        double h = g * g * g;
        double q = D / (2.0 * A) + f * f * f - C * f / (2.0 * A);
        double disc = h + q * q;
        double r;
        if (disc >= 0.0)
        {
            double w = std::cbrt(std::sqrt(disc) - q);
            r = (w != 0.0) ? w - f - g / w : -f;
        }
        else
        {
            // A negative discriminant means three real roots, and g is then negative, so -h is
            // positive. The cosine form gives the largest: for u^3 - 3u^2 + 2u, with roots 0, 1
            // and 2, it gives 2. The clamp keeps rounding from pushing acos out of its domain.
            double sq = std::sqrt(-h);
            double m = std::cbrt(sq);
            double phi = std::acos(std::clamp(-q / sq, -1.0, 1.0));
            r = (m - g / m) * std::cos(phi / 3.0) - f;
        }
        float root = float(r);
        roots[0] = root;
        // Divides the cubic by (u - root), leaving a quadratic for the other two roots. In the
        // example above, root 2 leaves u^2 - u, whose roots are 1 and 0.
        float qb = a * root + b;
        float qc = root * b + c + root * root * a;
        float qdisc = qb * qb - 4.0f * a * qc;
        if (qdisc < 0.0f)
            return 1;
        float s = std::sqrt(qdisc);
        roots[1] = (0.5f / a) * (s - qb);
        roots[2] = (0.5f / a) * (-s - qb);
        return 3;
    }
    // With no square term left the equation is linear. If its slope is also near zero, no root is
    // reported, even where the constant is zero too.
    if (std::fabs(b) < 0.00001f)
    {
        if (std::fabs(c) > 0.00001f)
        {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    float disc = c * c - 4.0f * b * d;
    if (disc < 0.0f)
        return 0;
    // A double root is returned twice, which does no harm to callers that just widen a range.
    float s = std::sqrt(disc);
    roots[0] = (0.5f / b) * (s - c);
    roots[1] = (0.5f / b) * (-s - c);
    return 2;
}

// ---- PolynomialCurve -------------------------------------------------------------------------

PolynomialCurve::PolynomialCurve()
{
    std::memset(segments, 0, sizeof(segments));
    split = 1.0f;
    integral0 = 0.0f;
}

// Two or three keys fit the two pieces, provided the first lies at 0 and the last at 1 within
// 0.0001. An empty curve or a single key is a constant and always fits.
bool PolynomialCurve::IsBakeable(const AnimationCurve& curve)
{
    int n = curve.GetKeyCount();
    if (n < 2)
        return true;
    if (n > 3)
        return false;
    return std::fabs(curve.GetKey(0).time) <= 0.0001f && std::fabs(curve.GetKey(n - 1).time - 1.0f) <= 0.0001f;
}

bool PolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    // Tested before anything is written, so a refused curve leaves the previous contents intact.
    if (!IsBakeable(curve))
        return false;
    std::memset(segments, 0, sizeof(segments));
    split = 1.0f;
    integral0 = 0.0f;
    int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        // Both pieces get the constant, so the value does not depend on which side of the split is
        // read.
        segments[0][3] = segments[1][3] = curve.GetKey(0).value * scale;
        return true;
    }
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < n)
            SegmentCoefficients(curve, i, i + 1, segments[i]);
        else
            std::memcpy(segments[1], segments[0], sizeof(segments[0]));
    }
    split = n == 3 ? curve.GetKey(1).time : 1.0f;
    // A cubic is linear in its coefficients, so scaling them scales the values and later the
    // integrals as well.
    for (auto& segment : segments)
        for (float& k : segment)
            k *= scale;
    return true;
}

void PolynomialCurve::BuildConstant(float value)
{
    BuildFromCurve(MakeFlatCurve(value), 1.0f);
}

// Divides each coefficient by its new power; the last power of u is supplied by Integrated. The
// divisions happen in place, so a second call would divide again.
void PolynomialCurve::Integrate()
{
    for (auto& k : segments)
    {
        k[0] /= 4.0f;
        k[1] /= 3.0f;
        k[2] /= 2.0f;
    }
}

void PolynomialCurve::DoubleIntegrate()
{
    const float* k0 = segments[0];
    float s = split;
    // Must be taken before the loop below changes the coefficients. It is the first integral at
    // the split, the slope with which the double integral enters the second piece.
    integral0 = s * (k0[3] + s * (k0[2] / 2.0f + s * (k0[1] / 3.0f + s * k0[0] / 4.0f)));
    for (auto& k : segments)
    {
        // Integrating u^3 twice gives u^5 / 20, u^2 gives u^4 / 12, u gives u^3 / 6 and a constant
        // gives u^2 / 2.
        k[0] /= 20.0f;
        k[1] /= 12.0f;
        k[2] /= 6.0f;
        k[3] /= 2.0f;
    }
}

float PolynomialCurve::EvaluateIntegrated(float x) const
{
    // Up to the split the second piece gets length 0 and adds nothing; beyond it the first piece
    // is held at its full length and the second adds the rest.
    float x0 = std::min(x, split);
    float x1 = std::max(x - split, 0.0f);
    return Integrated(segments[0], x0) + Integrated(segments[1], x1);
}

float PolynomialCurve::EvaluateDoubleIntegrated(float x) const
{
    float x0 = std::min(x, split);
    float x1 = std::max(x - split, 0.0f);
    // For a constant 2 split at 0.5, integral0 is 1 and the halved constant is 1. At x = 1 each
    // piece gives 0.25 and the last term 0.5, making 1, which is 2 x 1^2 / 2.
    return x0 * Integrated(segments[0], x0) + x1 * Integrated(segments[1], x1) + x1 * integral0;
}

std::pair<float, float> PolynomialCurve::FindIntegratedMinMax() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    WidenByPieceExtrema(*this, segments[0], 0.0f, split, range);
    WidenByPieceExtrema(*this, segments[1], split, 1.0f, range);
    return range;
}

std::pair<float, float> PolynomialCurve::FindDoubleIntegratedMinMax() const
{
    return SampleDoubleIntegrated(*this);
}

// ---- SegmentedPolynomialCurve ----------------------------------------------------------------

SegmentedPolynomialCurve::SegmentedPolynomialCurve()
{
    std::memset(segments, 0, sizeof(segments));
    std::memset(firstIntegrals, 0, sizeof(firstIntegrals));
    std::memset(secondIntegrals, 0, sizeof(secondIntegrals));
    std::memset(ends, 0, sizeof(ends));
    // The end lies past 1 so that a time of 1, or one rounded slightly above it, still finds a
    // piece.
    ends[0] = 1.01f;
    count = 1;
}

bool SegmentedPolynomialCurve::IsExpressible(const AnimationCurve& curve)
{
    int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    // The n - 1 stretches between keys, plus one constant piece if the last key is not at 1 and
    // one if the first is not at 0. Eight keys from 0 to 0.9 need 7 + 1 = 8 pieces and pass.
    int pieces = n + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0) - (curve.GetKey(0).time == 0.0f ? 1 : 0);
    return pieces < 9;
}

bool SegmentedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    *this = SegmentedPolynomialCurve();
    int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return true;
    }
    int piece = 0;
    auto addConstant = [&](float value, float end) {
        if (piece >= kMaxSegments)
            return;
        float* k = segments[piece];
        k[0] = k[1] = k[2] = 0.0f;
        k[3] = value;
        ends[piece++] = end;
    };
    // Before its first key and after its last the curve holds that key's value, so those gaps
    // become constant pieces.
    if (curve.GetKey(0).time != 0.0f)
        addConstant(curve.GetKey(0).value, curve.GetKey(0).time);
    for (int i = 0; i + 1 < n && piece < kMaxSegments; ++i)
    {
        SegmentCoefficients(curve, i, i + 1, segments[piece]);
        ends[piece++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
        addConstant(curve.GetKey(n - 1).value, 1.0f);
    count = std::max(piece, 1);
    // Stretches the last piece past 1, for the same reason as in the constructor.
    ends[count - 1] = 1.01f;
    for (int i = 0; i < count; ++i)
        for (float& k : segments[i])
            k *= scale;
    return true;
}

// Fills in the integral reached at the start of each piece. It divides by 4, 3 and 2 itself, so it
// has to run on the original coefficients, before either integration method rewrites them.
void SegmentedPolynomialCurve::AccumulateFirstIntegrals()
{
    firstIntegrals[0] = 0.0f;
    for (int i = 0; i + 1 < count; ++i)
    {
        float delta = ends[i] - (i > 0 ? ends[i - 1] : 0.0f);
        const float* k = segments[i];
        firstIntegrals[i + 1] = firstIntegrals[i] + delta * (k[3] + delta * (k[2] / 2.0f + delta * (k[1] / 3.0f + delta * k[0] / 4.0f)));
    }
}

void SegmentedPolynomialCurve::Integrate()
{
    AccumulateFirstIntegrals();
    for (int i = 0; i < count; ++i)
    {
        segments[i][0] /= 4.0f;
        segments[i][1] /= 3.0f;
        segments[i][2] /= 2.0f;
    }
}

void SegmentedPolynomialCurve::DoubleIntegrate()
{
    AccumulateFirstIntegrals();
    for (int i = 0; i < count; ++i)
    {
        segments[i][0] /= 20.0f;
        segments[i][1] /= 12.0f;
        segments[i][2] /= 6.0f;
        segments[i][3] /= 2.0f;
    }
    // Runs after the divisions, because the sum below uses the reduced coefficients.
    secondIntegrals[0] = 0.0f;
    for (int i = 0; i + 1 < count; ++i)
    {
        float delta = std::max(0.0f, ends[i] - (i > 0 ? ends[i - 1] : 0.0f));
        const float* k = segments[i];
        // The total at the piece's start, plus the first integral there carried across the piece,
        // plus the piece's own share. For a constant 2 with a first piece ending at 0.5 this
        // stores 0.25 for the second.
        secondIntegrals[i + 1] = secondIntegrals[i] + delta * firstIntegrals[i] + delta * delta * (k[3] + delta * (k[2] + delta * (k[1] + delta * k[0])));
    }
}

float SegmentedPolynomialCurve::EvaluateIntegrated(float x) const
{
    for (int i = 0; i < count; ++i)
    {
        // The first piece that ends at or after x is taken, so a time on a boundary is read from
        // the end of the earlier piece.
        if (x <= ends[i])
        {
            float u = x - (i > 0 ? ends[i - 1] : 0.0f);
            return firstIntegrals[i] + Integrated(segments[i], u);
        }
    }
    return 1.0f;
}

float SegmentedPolynomialCurve::EvaluateDoubleIntegrated(float x) const
{
    for (int i = 0; i < count; ++i)
    {
        if (x <= ends[i])
        {
            float u = x - (i > 0 ? ends[i - 1] : 0.0f);
            return secondIntegrals[i] + u * firstIntegrals[i] + u * Integrated(segments[i], u);
        }
    }
    return 1.0f;
}

std::pair<float, float> SegmentedPolynomialCurve::FindIntegratedMinMax() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        float t0 = i > 0 ? ends[i - 1] : 0.0f;
        // The last piece ends at 1.01, so the range also takes in the integral slightly past 1.
        WidenByPieceExtrema(*this, segments[i], t0, ends[i], range);
    }
    return range;
}

std::pair<float, float> SegmentedPolynomialCurve::FindDoubleIntegratedMinMax() const
{
    return SampleDoubleIntegrated(*this);
}

// ---- MinMaxCurve -----------------------------------------------------------------------------

MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(kMMCScalar), isBaked(false)
{
    maxCurve = MakeFlatCurve(1.0f);
    minCurve = MakeFlatCurve(0.0f);
    polyMax.BuildFromCurve(maxCurve, 1.0f);
    // Built from the max curve on purpose of the same rule as Bake: outside the two-curve and
    // two-constant states both polynomials are the same.
    polyMin.BuildFromCurve(maxCurve, 1.0f);
}

float MinMaxCurve::EvaluateVarying(float t, float r) const
{
    switch (minMaxState)
    {
    case kMMCScalar:
        return scalar;
    case kMMCCurve:
        if (isBaked)
            return (1.0f - r) * polyMin.Evaluate(t) + r * polyMax.Evaluate(t);
        return maxCurve.Evaluate(t) * scalar;
    case kMMCTwoCurves:
        if (isBaked)
            return (1.0f - r) * polyMin.Evaluate(t) + r * polyMax.Evaluate(t);
        return (1.0f - r) * minCurve.Evaluate(t) * scalar + r * maxCurve.Evaluate(t) * scalar;
    case kMMCTwoConstants:
        // A constant is stored as the value of a curve's first key; the later keys are ignored.
        return (1.0f - r) * FirstKeyValue(minCurve) * scalar + r * FirstKeyValue(maxCurve) * scalar;
    default:
        return scalar;
    }
}

// Builds both polynomials with the scalar included, so they go stale when a curve, the scalar or
// the state changes. isBaked is not touched here; false means that at least one curve does not
// fit.
bool MinMaxCurve::Bake()
{
    if (!polyMax.BuildFromCurve(maxCurve, scalar))
        return false;
    const AnimationCurve& lower = (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants) ? minCurve : maxCurve;
    return polyMin.BuildFromCurve(lower, scalar);
}

std::pair<float, float> FindCurveMinMax(const AnimationCurve& curve)
{
    // Starts inverted so that the first value sets both ends. A curve without keys returns it
    // unchanged, with the minimum above the maximum.
    std::pair<float, float> range(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    int n = curve.GetKeyCount();
    if (n == 0)
        return range;
    Widen(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        // A flat segment (the usual scalar curve) is its end value throughout.
        const Keyframe& lhs = curve.GetKey(i);
        const Keyframe& rhs = curve.GetKey(i + 1);
        if (lhs.value == rhs.value && lhs.outSlope == 0.0f && rhs.inSlope == 0.0f)
        {
            Widen(range, rhs.value);
            continue;
        }
        float k[4];
        SegmentCoefficients(curve, i, i + 1, k);
        float t0 = curve.GetKey(i).time;
        float delta = curve.GetKey(i + 1).time - t0;
        Widen(range, Cubic(k, delta));
        // Coefficients of the slope, whose zeros are the possible peaks inside the segment.
        float a = 3.0f * k[0], b = 2.0f * k[1], c = k[2];
        float roots[2];
        int count = 0;
        // An almost straight slope would divide by nearly zero in the quadratic formula, so it is
        // solved as a line.
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
                roots[count++] = -c / b;
        }
        else
        {
            float disc = b * b - 4.0f * a * c;
            if (disc >= 0.0f)
            {
                float s = std::sqrt(disc);
                roots[count++] = (-b + s) / (2.0f * a);
                roots[count++] = (-b - s) / (2.0f * a);
            }
        }
        for (int r = 0; r < count; ++r)
        {
            // Roots count from the left key, so they are shifted by its time before the test
            // against the right key.
            if (roots[r] >= 0.0f && t0 + roots[r] < curve.GetKey(i + 1).time)
                Widen(range, Cubic(k, roots[r]));
        }
    }
    return range;
}

std::pair<float, float> MinMaxCurve::FindMinMax() const
{
    std::pair<float, float> range = FindCurveMinMax(maxCurve);
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
    {
        std::pair<float, float> lower = FindCurveMinMax(minCurve);
        range.first = std::min(range.first, lower.first);
        range.second = std::max(range.second, lower.second);
    }
    return std::make_pair(scalar * range.first, scalar * range.second);
}

bool MinMaxCurve::IsIntegrable() const
{
    if (!SegmentedPolynomialCurve::IsExpressible(maxCurve))
        return false;
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
        return SegmentedPolynomialCurve::IsExpressible(minCurve);
    return true;
}

// Chooses the lower curve as Bake does, so both forms describe the same pair.
void MinMaxCurve::BuildSegmented(SegmentedPolynomialCurve& max, SegmentedPolynomialCurve& min) const
{
    max.BuildFromCurve(maxCurve, scalar);
    const AnimationCurve& lower = (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants) ? minCurve : maxCurve;
    min.BuildFromCurve(lower, scalar);
}

namespace
{
// The range of one curve's integral (or double integral) over its whole length.
template<bool Double, class Curve>
std::pair<float, float> IntegratedCurveRange(Curve curve)
{
    // The curve was passed by value: integration overwrites its coefficients, and the caller's
    // polynomials must stay usable for plain evaluation.
    if (Double)
    {
        curve.DoubleIntegrate();
        return curve.FindDoubleIntegratedMinMax();
    }
    curve.Integrate();
    return curve.FindIntegratedMinMax();
}

template<bool Double>
std::pair<float, float> IntegratedRange(const MinMaxCurve& curve)
{
    std::pair<float, float> a, b;
    if (curve.isBaked)
    {
        a = IntegratedCurveRange<Double>(curve.polyMax);
        b = IntegratedCurveRange<Double>(curve.polyMin);
    }
    else
    {
        SegmentedPolynomialCurve max, min;
        curve.BuildSegmented(max, min);
        a = IntegratedCurveRange<Double>(max);
        b = IntegratedCurveRange<Double>(min);
    }
    // A blend of the two curves lies between them at each time, so the lowest and highest of both
    // ranges enclose it.
    return std::make_pair(std::min(a.first, b.first), std::max(a.second, b.second));
}
} // namespace

std::pair<float, float> MinMaxCurve::FindIntegratedMinMax() const
{
    return IntegratedRange<false>(*this);
}

std::pair<float, float> MinMaxCurve::FindDoubleIntegratedMinMax() const
{
    return IntegratedRange<true>(*this);
}

// Returns the scale and offset that take x to 0 and y to 1, so that callers need one multiply and
// one add per particle.
std::pair<float, float> SpeedRangeToScaleOffset(float x, float y)
{
    float span = y - x;
    // A range that is empty or rounds to nothing becomes a narrow ramp ending at y: a step.
    if (!(span > 0.0f) || !std::isfinite(1.0f / span))
    {
        // The width follows the size of y, so that y - span still differs from y in float: y = 10
        // gives 0.00001. Near zero the fixed minimum applies.
        span = std::max(std::fabs(y) * 1e-6f, 1e-6f);
        x = y - span;
    }
    float scale = 1.0f / span;
    return std::make_pair(scale, -x * scale);
}
