/*
 * Applies the effects that act on particles after birth: spin, added velocity, force, wind, speed
 * limits, size scaling and sheet frames. The stepped Update methods work on [first, end): the
 * motion ones change angularVelocity, animatedVelocity or velocity but not positions, while the
 * size and sheet ones write to a separate array. The UpdateProcedural methods instead add curve
 * integrals since birth straight to rotation, position and velocity, over the whole buffer. Random
 * factors normally come from a particle's seed and the module's salt, so both forms agree. Speed
 * is velocity plus animatedVelocity, so animatedVelocity must be filled before speed is read.
 */
#include "Runtime/Particles/ParticleStepModules.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleBuffer.h"

namespace
{
// Not-a-number fails the first comparison and gives 0, so a bad speed or distance cannot leave [0,
// 1].
float ClampUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

float StepParticleAge(const ParticleBuffer& particles, size_t i)
{
    return NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
}

// A speed's place in the range: 0 at x, 1 at y, clamped.
float SpeedInRange(const ParticleBuffer& particles, size_t i, const std::pair<float, float>& scaleOffset)
{
    const float speed = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
    // With a range of 2 to 6 the scale is 0.25 and the offset -0.5, so a speed of 3 lands at 0.25.
    return ClampUnit(speed * scaleOffset.first + scaleOffset.second);
}

// The three factors of one particle for a module: successive outputs of one generator.
void ThreeFactors(uint32_t seed, uint32_t salt, float r[3])
{
    // The draw order fixes which factor belongs to x, y and z. The stepped and procedural forms of
    // a module both come through here with the same salt; changing the order in one place only
    // would make them pick different blends for the same particle.
    Rand random = ParticleRandomGenerator(seed, salt);
    r[0] = random.GetFloat();
    r[1] = random.GetFloat();
    r[2] = random.GetFloat();
}

// A particle's random factor for a curve: only the two random states use it (a single curve's
// baked pair is one form, which a factor of 1 selects exactly), so the others draw nothing.
float CurveFactor(const MinMaxCurve& curve, uint32_t seed, uint32_t salt)
{
    return curve.minMaxState == kMMCTwoCurves || curve.minMaxState == kMMCTwoConstants ? ParticleRandom(seed, salt) : 1.0f;
}

bool AllConstant(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.minMaxState == kMMCScalar && y.minMaxState == kMMCScalar && z.minMaxState == kMMCScalar;
}

// Unlike std::clamp, this turns not-a-number into low, because the comparison with low fails.
float ClampStepSetting(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

// Negative and not-a-number scalars become 0. The clamp comes before Bake so that anything baked
// from the scalar uses the clamped value.
void ClampScalarAndBake(MinMaxCurve& curve)
{
    curve.scalar = curve.scalar >= 0.0f ? curve.scalar : 0.0f;
    curve.Bake();
}

// A curve's integrals over the normalized age, once or also twice, in the curve's own state:
// constants integrate in closed form, one curve by its upper form, a random pair blended by the
// particle's factor as the values are.
class CurveIntegrals
{
public:
    // Integration works in place, so the polynomials are copied first and the module's own curve
    // stays as it was. The first index is the form (0 upper, 1 lower), the second the number of
    // integrations less one. Built with twice false, slot 1 is only a plain copy, so a varying
    // curve must not then be evaluated with twice true.
    CurveIntegrals(const MinMaxCurve& curve, bool twice) : m_Curve(curve)
    {
        // Constants need no polynomials: Evaluate handles the same two states before it reaches
        // Form.
        if (curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants)
            return;
        m_Baked = curve.isBaked;
        if (m_Baked)
        {
            const PolynomialCurve* forms[2] = {&curve.polyMax, &curve.polyMin};
            for (int f = 0; f < 2; ++f)
            {
                m_Poly[f][0] = m_Poly[f][1] = *forms[f];
                m_Poly[f][0].Integrate();
                if (twice)
                    m_Poly[f][1].DoubleIntegrate();
            }
            return;
        }
        // A curve that is not baked has no polynomial pair to copy, so its segments are built
        // here, once for all the particles of a pass.
        SegmentedPolynomialCurve forms[2];
        curve.BuildSegmented(forms[0], forms[1]);
        for (int f = 0; f < 2; ++f)
        {
            m_Segmented[f][0] = m_Segmented[f][1] = forms[f];
            m_Segmented[f][0].Integrate();
            if (twice)
                m_Segmented[f][1].DoubleIntegrate();
        }
    }
    // The integral from 0 to a (twice: its integral again).
    float Evaluate(float a, float r, bool twice) const
    {
        const int state = m_Curve.minMaxState;
        if (state == kMMCScalar || state == kMMCTwoConstants)
        {
            // The age passed in does not matter for a constant. For a value of 2 at a = 0.5 the
            // single integral is 1 and the double one 0.5 * 2 * 0.25 = 0.25.
            const float value = m_Curve.Evaluate(0.0f, r);
            return twice ? 0.5f * value * a * a : value * a;
        }
        const float upper = Form(0, a, twice);
        if (state == kMMCCurve)
            return upper;
        // Blending the integrals equals integrating the blend, since r is fixed for the particle's
        // life. With r = 0.25, a lower integral of 1 and an upper one of 3 give 1.5.
        return (1.0f - r) * Form(1, a, twice) + r * upper;
    }

private:
    float Form(int f, float a, bool twice) const
    {
        const int k = twice ? 1 : 0;
        if (m_Baked)
            return twice ? m_Poly[f][k].EvaluateDoubleIntegrated(a) : m_Poly[f][k].EvaluateIntegrated(a);
        return twice ? m_Segmented[f][k].EvaluateDoubleIntegrated(a) : m_Segmented[f][k].EvaluateIntegrated(a);
    }

    // Held by reference: the curve must outlive this object and keep its state while it is in use.
    const MinMaxCurve& m_Curve;
    bool m_Baked = false;
    PolynomialCurve m_Poly[2][2];
    SegmentedPolynomialCurve m_Segmented[2][2];
};

// One speed value against a limit: `dampen` of the excess goes.
float LimitSpeed(float speed, float limit, float dampen)
{
    // A speed of 10 against a limit of 4 with dampen 0.5 gives 2 + 5 = 7. Dampen 1 cuts straight
    // to the limit and 0 changes nothing. No time step enters, so the slowing depends on how many
    // steps are run.
    return limit < speed ? limit * dampen + (1.0f - dampen) * speed : speed;
}
} // namespace

// Gives the matrix from the module's space to the simulation's and returns whether the two differ.
// On false m is the identity and callers skip the multiplication. A world-space module in a local
// simulation needs the inverse; if localToWorld cannot be inverted, m is the identity but the
// result is still true.
bool GetModuleToSimulationMatrix(Matrix4x4f& m, bool simulateInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld)
{
    if (simulateInWorld == moduleInWorld)
    {
        m = Matrix4x4f::identity;
        return false;
    }
    if (simulateInWorld)
        m = localToWorld;
    else if (!InvertMatrix4x4Affine(localToWorld, m))
        m = Matrix4x4f::identity;
    return true;
}

// Sets a to the module-to-simulation matrix and b to the one for the opposite direction; both are
// the identity when the spaces match.
bool GetModuleToSimulationMatrices(Matrix4x4f& a, Matrix4x4f& b, bool simulateInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld)
{
    if (!GetModuleToSimulationMatrix(a, simulateInWorld, moduleInWorld, localToWorld))
    {
        b = Matrix4x4f::identity;
        return false;
    }
    // Both spaces swapped: the counterpart of a (the inverse when a is localToWorld, and back).
    GetModuleToSimulationMatrix(b, !simulateInWorld, !moduleInWorld, localToWorld);
    return true;
}

// ---- Rotation --------------------------------------------------------------------------------

namespace
{
// Adds each particle's spin from the curve at its input (age or speed); a constant needs no input.
template<class Input>
void AddSpin(const MinMaxCurve& curve, uint32_t salt, ParticleBuffer& particles, size_t first, size_t end, Input input)
{
    // Nothing is read or written in the angular array unless the buffer says it uses it.
    if (!particles.usesAngularVelocity)
        return;
    float* angular = particles.angularVelocity.data();
    if (curve.minMaxState == kMMCScalar)
    {
        for (size_t i = first; i < end; ++i)
            angular[i] += curve.scalar;
        return;
    }
    // The scalar state has returned above, so only curves that vary or draw a random factor get
    // here, and only they pay for the draw.
    for (size_t i = first; i < end; ++i)
        angular[i] += curve.EvaluateVarying(input(i), ParticleRandom(particles.seed[i], salt));
}
} // namespace

void RotationModule::Update(ParticleBuffer& particles, size_t first, size_t end) const
{
    AddSpin(curve, kSalt, particles, first, end, [&](size_t i) { return StepParticleAge(particles, i); });
}

void RotationModule::UpdateProcedural(ParticleBuffer& particles) const
{
    const CurveIntegrals integral(curve, false);
    // The integral runs over the normalized age, so the start lifetime turns it into seconds: a
    // constant 90 with a lifetime of 4 at age 0.5 adds 4 * 45 = 180, the same as two seconds at
    // 90. It adds to rotation, which must hold the starting value; a second call would count the
    // spin twice.
    for (size_t i = 0, n = particles.GetCount(); i < n; ++i)
        particles.rotation[i] +=
            particles.startLifetime[i] * integral.Evaluate(StepParticleAge(particles, i), ParticleRandom(particles.seed[i], kSalt), false);
}

// Far from zero x + 0.001 rounds back to x: the span is kept positive.
void RotationBySpeedModule::CheckConsistency()
{
    range.y = std::max(range.y, range.x + 0.001f);
    // Near 100000 neighbouring floats lie about 0.008 apart, so adding 0.001 changes nothing and
    // the next float up is taken. The negated test also replaces a y that is not a number. Without
    // a positive span, the scale from speed to curve input would divide by zero.
    if (!(range.y > range.x) && std::isfinite(range.x))
        range.y = std::nextafter(range.x, INFINITY);
}

void RotationBySpeedModule::Update(ParticleBuffer& particles, size_t first, size_t end) const
{
    const std::pair<float, float> scaleOffset = SpeedRangeToScaleOffset(range.x, range.y);
    AddSpin(curve, kSalt, particles, first, end, [&](size_t i) { return SpeedInRange(particles, i, scaleOffset); });
}

// ---- Velocity and force ----------------------------------------------------------------------

void VelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end) const
{
    // An empty range must leave animatedVelocityZero as it is, since nothing is added.
    if (first >= end)
        return;
    Matrix4x4f m;
    // A system that moves with its transform simulates in local space, hence the negation.
    const bool differ = GetModuleToSimulationMatrix(m, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    particles.animatedVelocityZero = false;
    Vector3f* animated = particles.animatedVelocity.data();
    // Constant axes ignore age and random factors, so the vector is turned once and shared by the
    // whole range.
    if (AllConstant(x, y, z))
    {
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (differ)
            v = m.MultiplyVector3(v);
        for (size_t i = first; i < end; ++i)
            animated[i] += v;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        const float age = StepParticleAge(particles, i);
        float r[3];
        ThreeFactors(particles.seed[i], kSalt, r);
        Vector3f v(x.Evaluate(age, r[0]), y.Evaluate(age, r[1]), z.Evaluate(age, r[2]));
        animated[i] += differ ? m.MultiplyVector3(v) : v;
    }
}

namespace
{
// body(i, normalized age, start lifetime, the module's three factors) for every particle.
template<class Body>
void ForEachParticleAge(const ParticleBuffer& particles, uint32_t salt, Body body)
{
    for (size_t i = 0, n = particles.GetCount(); i < n; ++i)
    {
        float r[3];
        ThreeFactors(particles.seed[i], salt, r);
        body(i, StepParticleAge(particles, i), particles.startLifetime[i], r);
    }
}
} // namespace

void VelocityModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles) const
{
    Matrix4x4f m;
    const bool differ = GetModuleToSimulationMatrix(m, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    // Built once before the loop: integrating copies whole polynomials, which would be costly per
    // particle.
    const CurveIntegrals ix(x, false), iy(y, false), iz(z, false);
    if (particles.GetCount() > 0)
        particles.animatedVelocityZero = false;
    ForEachParticleAge(particles, kSalt, [&](size_t i, float age, float life, const float* r) {
        // Distance is the velocity's integral times the start lifetime: a constant 3 with a
        // lifetime of 2 at age 0.5 moves 3 * 0.5 * 2 = 3. The value at the current age goes
        // separately into animatedVelocity, so that code reading speed sees the same velocity as
        // in the stepped form.
        Vector3f moved(ix.Evaluate(age, r[0], false), iy.Evaluate(age, r[1], false), iz.Evaluate(age, r[2], false));
        moved *= life;
        Vector3f v(x.Evaluate(age, r[0]), y.Evaluate(age, r[1]), z.Evaluate(age, r[2]));
        if (differ)
        {
            // Turning the finished integral is enough because the matrix is linear, but it applies
            // the current localToWorld to the whole path since birth.
            moved = m.MultiplyVector3(moved);
            v = m.MultiplyVector3(v);
        }
        particles.position[i] += moved;
        particles.animatedVelocity[i] += v;
    });
}

void ForceModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles) const
{
    Matrix4x4f m;
    const bool differ = GetModuleToSimulationMatrix(m, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    const CurveIntegrals ix(x, true), iy(y, true), iz(z, true);
    ForEachParticleAge(particles, kSalt, [&](size_t i, float age, float life, const float* r) {
        // The first integral scales with the lifetime and the second with its square. A constant
        // force of 10 with a lifetime of 2 at age 0.5 gives dv = 10 * 0.5 * 2 = 10 and dp = 0.5 *
        // 10 * 0.25 * 4 = 5, which is one second of constant acceleration. Factors come from the
        // seed here, whatever randomizePerFrame says.
        Vector3f dv(ix.Evaluate(age, r[0], false), iy.Evaluate(age, r[1], false), iz.Evaluate(age, r[2], false));
        Vector3f dp(ix.Evaluate(age, r[0], true), iy.Evaluate(age, r[1], true), iz.Evaluate(age, r[2], true));
        dv *= life;
        dp *= life * life;
        if (differ)
        {
            dv = m.MultiplyVector3(dv);
            dp = m.MultiplyVector3(dp);
        }
        particles.velocity[i] += dv;
        particles.position[i] += dp;
    });
}

namespace
{
// The range over ages 0 to 1 of a curve's integral (twice: of its second integral), both
// random forms joined; constants in closed form, as the procedural forms integrate them.
std::pair<float, float> IntegralRange(const MinMaxCurve& curve, bool twice)
{
    if (curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants)
    {
        // A constant's integral runs one way from 0, so its extremes are at ages 0 and 1; 0 always
        // belongs to the range because a new particle has not moved. Constants -2 and 3 integrated
        // twice give -1 to 1.5. Taking min and max of both also covers a pair stored in reverse
        // order.
        const float k = twice ? 0.5f : 1.0f;
        const float a = k * curve.Evaluate(0.0f, 0.0f), b = k * curve.Evaluate(0.0f, 1.0f);
        return std::make_pair(std::min(0.0f, std::min(a, b)), std::max(0.0f, std::max(a, b)));
    }
    return twice ? curve.FindDoubleIntegratedMinMax() : curve.FindIntegratedMinMax();
}

// The box of three axis ranges scaled by span, carried into simulation space when the module's
// space differs (the box of the turned box).
void IntegralBox(Vector3f& min, Vector3f& max, const MinMaxCurve* const* curves, bool twice, float span, bool simulateInWorld, bool inWorldSpace,
                 const Matrix4x4f& localToWorld)
{
    float low[3], high[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::pair<float, float> range = IntegralRange(*curves[a], twice);
        low[a] = range.first * span;
        high[a] = range.second * span;
    }
    min = Vector3f(low[0], low[1], low[2]), max = Vector3f(high[0], high[1], high[2]);
    Matrix4x4f m;
    // With matching spaces the axis-aligned box is already the answer.
    if (!GetModuleToSimulationMatrix(m, simulateInWorld, inWorldSpace, localToWorld))
        return;
    const Vector3f centre = m.MultiplyVector3((min + max) * 0.5f), half = (max - min) * 0.5f;
    Vector3f extent;
    // Absolute matrix entries give the largest reach along each axis over all corners. Half sizes
    // (1, 2, 0) turned by 45 degrees about z reach about 0.71 + 1.41 = 2.12 along both x and y.
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(m.Get(r, 0)) * half.x + std::fabs(m.Get(r, 1)) * half.y + std::fabs(m.Get(r, 2)) * half.z;
    min = centre - extent, max = centre + extent;
}
} // namespace

void VelocityModule::GetBounds(Vector3f& min, Vector3f& max, bool simulateInWorld, const Matrix4x4f& localToWorld, float T) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // T stands where the procedural form has the start lifetime. The ranges include 0, so the box
    // for T also covers shorter lifetimes.
    IntegralBox(min, max, curves, false, T, simulateInWorld, inWorldSpace, localToWorld);
}

void ForceModule::GetBounds(Vector3f& min, Vector3f& max, bool simulateInWorld, const Matrix4x4f& localToWorld, float T) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // Displacement under a force grows with the square of the lifetime, hence T * T with the
    // second integral.
    IntegralBox(min, max, curves, true, T * T, simulateInWorld, inWorldSpace, localToWorld);
}

// Changes velocity only. The method is not const because randomizePerFrame advances the module's
// own generator.
void ForceModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end, float dt)
{
    Matrix4x4f m;
    const bool differ = GetModuleToSimulationMatrix(m, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    Vector3f* velocity = particles.velocity.data();
    if (AllConstant(x, y, z))
    {
        Vector3f f(x.scalar, y.scalar, z.scalar);
        if (differ)
            f = m.MultiplyVector3(f);
        const Vector3f dv = f * dt;
        for (size_t i = first; i < end; ++i)
            velocity[i] += dv;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        const float age = StepParticleAge(particles, i);
        float r[3];
        // These draws follow the order of particles and steps instead of the seed, so a particle
        // gets new factors at each call and the motion has no closed form. Constant axes returned
        // earlier and leave the generator untouched.
        if (randomizePerFrame)
        {
            r[0] = random.GetFloat();
            r[1] = random.GetFloat();
            r[2] = random.GetFloat();
        }
        else
        {
            ThreeFactors(particles.seed[i], kSalt, r);
        }
        Vector3f f(x.Evaluate(age, r[0]), y.Evaluate(age, r[1]), z.Evaluate(age, r[2]));
        if (differ)
            f = m.MultiplyVector3(f);
        velocity[i] += f * dt;
    }
}

void ExternalForcesModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end, float dt) const
{
    if (state.windZones.empty() || first >= end)
        return;
    // Zones are given in world space, so a local simulation needs them carried through the
    // inverse; a matrix that cannot be inverted falls back to the identity.
    Matrix4x4f toSimulation = Matrix4x4f::identity;
    if (settings.moveWithTransform && !InvertMatrix4x4Affine(state.localToWorld, toSimulation))
        toSimulation = Matrix4x4f::identity;
    // The reach test below uses the state's box instead of positions, so the box must contain the
    // particles in simulation space for skipping a zone to be right.
    const Vector3f boundsCenter = (state.minBounds + state.maxBounds) * 0.5f;
    const Vector3f boundsHalf = (state.maxBounds - state.minBounds) * 0.5f;
    Vector3f* velocity = particles.velocity.data();
    const Vector3f* position = particles.position.data();
    for (const ParticleWindZone& zone : state.windZones)
    {
        const float k = zone.strength * multiplier;
        if (zone.mode == 0)
        {
            // Mode 0 pushes the whole range equally, wherever the zone is, so position and radius
            // are not read.
            const Vector3f push = toSimulation.MultiplyVector3(zone.direction) * k * dt;
            for (size_t i = first; i < end; ++i)
                velocity[i] += push;
            continue;
        }
        if (zone.mode != 1)
            continue;
        // A zone of no reach (radius 0 or not a number) pushes nothing: its falloff would be 0/0.
        if (!(zone.radius > 0.0f))
            continue;
        const Vector3f c = toSimulation.MultiplyPoint3(zone.position);
        // Squared distance from the zone's centre to the box, adding only the axes on which the
        // centre lies outside. A centre 5 beyond on x and 12 beyond on y gives 25 + 144 = 169, so
        // a radius of 12 (144) is skipped.
        float outside = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = std::fabs(c[axis] - boundsCenter[axis]) - std::fabs(boundsHalf[axis]);
            if (d > 0.0f)
                outside += d * d;
        }
        if (outside > zone.radius * zone.radius)
            continue;
        for (size_t i = first; i < end; ++i)
        {
            const Vector3f v = c - position[i];
            const float s = Magnitude(v);
            // A particle at the centre has no direction to be pushed in.
            if (!(s > 1e-5f))
                continue;
            const float f = ClampUnit(s / zone.radius);
            // The push runs along the line to the centre: a positive k pulls in, a negative one
            // drives away. It fades with the square of the distance: at half the radius 0.75 of it
            // remains, and from the radius outwards f is 1 and nothing is added.
            velocity[i] += v / s * (k * (1.0f - f * f) * dt);
        }
    }
}

// ---- Limit velocity --------------------------------------------------------------------------

void ClampVelocityModule::CheckConsistency()
{
    dampen = ClampStepSetting(dampen, 0.0f, 1.0f);
    // Limits are compared with speeds and absolute values, so they are kept from being negative.
    ClampScalarAndBake(x);
    ClampScalarAndBake(y);
    ClampScalarAndBake(z);
    ClampScalarAndBake(magnitude);
}

void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end) const
{
    Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    if (!separateAxis)
    {
        for (size_t i = first; i < end; ++i)
        {
            // A scalar limit is read directly, which spares the age and the random draw.
            const float limit = magnitude.minMaxState == kMMCScalar
                                    ? magnitude.scalar
                                    : magnitude.EvaluateVarying(StepParticleAge(particles, i), ParticleRandom(particles.seed[i], kSalt));
            // The limit applies to the total speed, but only velocity may be changed, so the
            // animated part is taken off again. Along one axis, velocity 6 plus animated 4 is 10;
            // with limit 4 and dampen 0.5 the total becomes 7 and velocity 3.
            const Vector3f v = velocity[i] + animated[i];
            const float speed = Magnitude(v);
            // A total too small to have a usable direction becomes exactly zero, which avoids
            // dividing by a speed near 0.
            const Vector3f direction = speed > 1e-5f ? v / speed : Vector3f(0, 0, 0);
            velocity[i] = direction * LimitSpeed(speed, limit, dampen) - animated[i];
        }
        return;
    }
    Matrix4x4f a, b;
    const bool differ = GetModuleToSimulationMatrices(a, b, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    for (size_t i = first; i < end; ++i)
    {
        const float age = StepParticleAge(particles, i);
        float r[3];
        ThreeFactors(particles.seed[i], kSalt, r);
        const float limits[3] = {x.Evaluate(age, r[0]), y.Evaluate(age, r[1]), z.Evaluate(age, r[2])};
        Vector3f v = velocity[i] + animated[i];
        if (differ)
            v = a.MultiplyVector3(v);
        Vector3f w;
        for (int k = 0; k < 3; ++k)
        {
            // Each axis is limited by its absolute value and gets its sign back: -10 against 4
            // with dampen 0.5 becomes -7.
            const float sign = v[k] < 0.0f ? -1.0f : 1.0f;
            w[k] = sign * LimitSpeed(std::fabs(v[k]), limits[k], dampen) - animated[i][k];
        }
        velocity[i] = differ ? b.MultiplyVector3(w) : w;
    }
}

// ---- Size ------------------------------------------------------------------------------------

void SizeModule::Update(const ParticleBuffer& particles, float* sizes, size_t first, size_t end) const
{
    if (curve.minMaxState == kMMCScalar)
    {
        // Factors multiply what is already in sizes, so the base sizes must be there first and
        // several size modules can follow each other. Negative factors count as 0, so a curve
        // dipping below zero hides a particle instead of flipping its size.
        const float factor = std::max(0.0f, curve.scalar);
        for (size_t i = first; i < end; ++i)
            sizes[i] *= factor;
        return;
    }
    if (curve.minMaxState == kMMCCurve && curve.isBaked)
    {
        // One baked curve: its factor is 1, which selects the upper form alone; evaluated in
        // line, as most size curves are this.
        const PolynomialCurve& poly = curve.polyMax;
        // __restrict promises that sizes overlaps neither lifetime array; passing one of them as
        // sizes would be undefined.
        const float* __restrict start = particles.startLifetime.data();
        const float* __restrict left = particles.lifetime.data();
        for (size_t i = first; i < end; ++i)
            sizes[i] *= std::max(0.0f, poly.Evaluate(NormalizedAge(start[i], left[i])));
        return;
    }
    for (size_t i = first; i < end; ++i)
        sizes[i] *= std::max(0.0f, curve.EvaluateVarying(StepParticleAge(particles, i), CurveFactor(curve, particles.seed[i], kSalt)));
}

// Far from zero y - 0.001 rounds back to y: the span is kept positive.
void SizeBySpeedModule::CheckConsistency()
{
    // Here the lower end gives way and y is kept, the reverse of RotationBySpeedModule. An x that
    // is not a number passes through min and is replaced by the test below.
    range.x = std::min(range.x, range.y - 0.001f);
    if (!(range.x < range.y) && std::isfinite(range.y))
        range.x = std::nextafter(range.y, -INFINITY);
}

void SizeBySpeedModule::Update(const ParticleBuffer& particles, float* sizes, size_t first, size_t end) const
{
    const std::pair<float, float> scaleOffset = SpeedRangeToScaleOffset(range.x, range.y);
    for (size_t i = first; i < end; ++i)
    {
        const float factor = curve.Evaluate(SpeedInRange(particles, i, scaleOffset), CurveFactor(curve, particles.seed[i], kSalt));
        sizes[i] *= std::max(0.0f, factor);
    }
}

// ---- Texture-sheet animation -----------------------------------------------------------------

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, int(kWholeSheet), int(kSingleRow));
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // Truncated in floating point: a stored 3e9 has no int form.
    cycles = std::isfinite(cycles) ? std::trunc(cycles) : (cycles > 0.0f ? cycles : 1.0f);
    // Whole cycles of at least one: 2.9 was cut to 2 above, and 0.4, cut to 0, becomes 1 here.
    cycles = cycles >= 1.0f ? cycles : 1.0f;
    // Needs tilesY already raised to at least 1; otherwise the upper bound could fall below 0,
    // which std::clamp does not allow.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    frameOverTime.scalar = ClampStepSetting(frameOverTime.scalar, 0.0f, 1.0f);
    frameOverTime.Bake();
}

void UVModule::Update(const ParticleBuffer& particles, float* positions, size_t first, size_t end) const
{
    // The row height 1 / tilesY, as tilesX over the 64-bit tile count.
    const double rowHeight = double(tilesX) / (double(tilesX) * double(tilesY));
    for (size_t i = first; i < end; ++i)
    {
        const float r = ParticleRandom(particles.seed[i], kSalt);
        const float f = frameOverTime.Evaluate(StepParticleAge(particles, i), r);
        const double c = double(f) * double(cycles);
        // Keeps the part within the current cycle: f = 0.5 with 3 cycles gives 1.5 and u = 0.5. As
        // cycles is whole, f = 1 wraps round to 0.
        const double u = c - std::floor(c);
        double position = u;
        if (animationType == kSingleRow)
        {
            // The row has its own salt, so it does not follow from the frame's random factor, and
            // it stays the same for the particle's whole life because it depends only on the seed.
            const double pick = randomRow ? std::floor(double(tilesY) * double(ParticleRandom(particles.seed[i], kRowSalt)))
                                          : std::floor(double(tilesY) * rowHeight * double(rowIndex));
            // Squeezes the cycle into one row's share of the sheet: with 4 rows, row 2 and u = 0.5
            // the position is 0.5 + 0.125 = 0.625.
            position = rowHeight * pick + u * rowHeight;
        }
        // Rounding to single precision may reach 1: the last place below it.
        const float p = float(position);
        positions[i] = p < 1.0f ? p : std::nextafter(1.0f, 0.0f);
    }
}

void UVModule::GetNumTiles(int& x, int& y) const
{
    // A disabled module reports one tile, so the texture counts as a single image whatever the
    // stored tile numbers are.
    x = enabled ? tilesX : 1;
    y = enabled ? tilesY : 1;
}

int64_t UVModule::GetTile(float position) const
{
    // Widened before multiplying, since the product of two large int counts would overflow 32
    // bits.
    const int64_t tiles = int64_t(std::max(tilesX, 1)) * int64_t(std::max(tilesY, 1));
    const double tile = std::floor(double(position) * double(tiles));
    // Inverse of the positions above: 0.625 on an 8 by 4 sheet is tile 20, column 4 of row 2. The
    // negated test sends not-a-number and negative positions to tile 0, and positions of 1 or more
    // end at the last tile.
    if (!(tile > 0.0))
        return 0;
    return tile >= double(tiles) ? tiles - 1 : int64_t(tile);
}
