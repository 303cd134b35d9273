/*
 * Builds a small probe set by hand, one inner tetrahedron and one open cell below it, and checks
 * how a position becomes a cell, four weights and blended coefficients. SetUp makes the default
 * set through MakeProbes, tests alter it or make further sets, and Interpolate runs the lookup and
 * gathers its outputs in a Result. The cell index goes in as the start of the walk and comes back
 * as the cell where it ended. Other tests write a set to bytes and read it back, to check the
 * stored form and that inconsistent data is refused on load.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Rendering/LightProbes.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
// Probes 0 (1, 0, 0), 1 (0, 1, 0), 2 (0, 0, 1), 3 at the origin, each with all coefficients
// equal to its index + 1. Cell 0 is the tetrahedron over them (its matrix the identity); cell
// 1 the open cell below its face in the plane z = 0, extruded straight down, so that its
// extrusion parameter is -z (a linear equation: b = 1, c = z).
class LightProbesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static, so the class is registered and the tables built once per
        // process, however many tests run.
        static const bool registered = [] {
            xformtest::EnsureTransformTestEnvironment();
            LightProbes::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        probes = MakeProbes("probes");
    }

    // Deletes whatever the test put in made, so a test must not delete those objects itself.
    void TearDown() override
    {
        for (LightProbes* p : made)
            DeleteObject(p);
    }

    // The object is owned by made. The four arrays must stay consistent: positions, hull rays and
    // coefficients run in parallel, one entry per probe.
    LightProbes* MakeProbes(const char* name)
    {
        LightProbes* p = static_cast<LightProbes*>(CreateObjectByClassId(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        p->SetName(name);
        made.push_back(p);
        const LightProbeVector positions[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        for (int i = 0; i < 4; i++)
        {
            p->GetPositions().push_back(positions[i]);
            p->GetHullRays().push_back(LightProbeVector{0, 0, -1});
            LightProbeCoefficients c;
            for (float& v : c.sh)
                v = float(i + 1);
            p->GetCoefficients().push_back(c);
        }
        Tetrahedron inner{};
        inner.indices[0] = 0;
        inner.indices[1] = 1;
        inner.indices[2] = 2;
        inner.indices[3] = 3;
        // Neighbour i lies across the face opposite vertex i. Only face 2, left when z goes
        // negative, leads to cell 1; the others name the cell itself.
        inner.neighbors[0] = inner.neighbors[1] = inner.neighbors[3] = 0;
        inner.neighbors[2] = 1;
        inner.matrix[0][0] = inner.matrix[1][1] = inner.matrix[2][2] = 1.0f;
        Tetrahedron hull{};
        hull.indices[0] = 3;
        hull.indices[1] = 0;
        hull.indices[2] = 1;
        // A negative last index marks an open cell: -2 selects the linear equation for the
        // extrusion, -1 the cubic one.
        hull.indices[3] = -2;
        hull.neighbors[0] = hull.neighbors[1] = hull.neighbors[2] = 1;
        hull.neighbors[3] = 0;
        hull.matrix[1][3] = 1.0f; // b
        hull.matrix[2][2] = 1.0f; // c = z
        p->GetTetrahedra().push_back(inner);
        p->GetTetrahedra().push_back(hull);
        return p;
    }

    struct Result
    {
        float sh[kLightProbeCoefficientCount];
        int tet;
        float weights[4];
        float extrusion;
    };

    // The start is passed in r.tet, which the lookup overwrites with the final cell; -1 means that
    // no start is given.
    Result Interpolate(const LightProbes& p, const Vector3f& position, int start = -1, int* rendererIndex = nullptr)
    {
        Result r{};
        r.tet = start;
        p.InterpolateProbes(position, rendererIndex, r.sh, r.tet, r.weights, r.extrusion);
        return r;
    }

    LightProbes* probes = nullptr;
    std::vector<LightProbes*> made;
};

TEST_F(LightProbesTest, WeightsInsideAndOutsideTheHull)
{
    struct Case
    {
        Vector3f position;
        int tet;
        float w[4];
        float sh;
    };
    // Weights follow the cell's own vertex order. In cell 1 that is 3, 0, 1, so (0.2, 0.2) gives
    // probe 3 the remainder 1 - 0.2 - 0.2 = 0.6, and the blend is 2.4 + 0.2 + 0.4 = 3.
    const Case cases[] = {
        // Exactly at a probe: weight 1 for it.
        {Vector3f(0, 0, 1), 0, {0, 0, 1, 0}, 3.0f},
        {Vector3f(0.25f, 0.25f, 0.25f), 0, {0.25f, 0.25f, 0.25f, 0.25f}, 2.5f},
        // Far outside below the face: the three face probes (3, 0, 1), weights summing to 1.
        {Vector3f(0.2f, 0.2f, -50.0f), 1, {0.6f, 0.2f, 0.2f, 0}, 0.6f * 4 + 0.2f * 1 + 0.2f * 2},
    };
    for (const Case& c : cases)
    {
        // The result must not depend on where the walk begins: without a start, in the inner cell
        // or in the open one.
        for (int start : {-1, 0, 1})
        {
            const Result r = Interpolate(*probes, c.position, start);
            ASSERT_EQ(c.tet, r.tet) << c.position.z << " from " << start;
            for (int i = 0; i < 4; i++)
                EXPECT_NEAR(c.w[i], r.weights[i], 1e-5f) << c.position.z << " weight " << i;
            // A probe's coefficients are all equal, so the first one and one far along the array
            // must blend to the same value.
            EXPECT_NEAR(c.sh, r.sh[0], 1e-4f);
            EXPECT_NEAR(c.sh, r.sh[26], 1e-4f);
        }
    }
    EXPECT_NEAR(50.0f, Interpolate(*probes, Vector3f(0.2f, 0.2f, -50.0f)).extrusion, 1e-4f);
}

TEST_F(LightProbesTest, CubicHullCellSolvesForTheRealRoot)
{
    // t^3 + z = 0: at z = -8 the face is pushed out by t = 2.
    Tetrahedron& hull = probes->GetTetrahedra()[1];
    // Switches the open cell to the cubic form and clears b, which leaves only the cube and c = z.
    hull.indices[3] = -1;
    hull.matrix[1][3] = 0.0f;
    const Result r = Interpolate(*probes, Vector3f(0.2f, 0.2f, -8.0f), 1);
    EXPECT_EQ(1, r.tet);
    EXPECT_NEAR(2.0f, r.extrusion, 1e-5f);
    EXPECT_NEAR(0.6f, r.weights[0], 1e-5f);
    EXPECT_EQ(0.0f, r.weights[3]);
}

TEST_F(LightProbesTest, RendererIndexIsTheStartAndRestartsWhenStale)
{
    int rendererIndex = 99; // from another scene's probes
    // 99 is out of range for two cells, so the walk must restart; the cell it finds is then stored
    // back for the next call.
    const Result r = Interpolate(*probes, Vector3f(0.2f, 0.2f, -1.0f), -1, &rendererIndex);
    EXPECT_EQ(1, r.tet);
    EXPECT_EQ(1, rendererIndex);
    // A given index in range wins over the renderer's.
    rendererIndex = 1;
    EXPECT_EQ(0, Interpolate(*probes, Vector3f(0.1f, 0.1f, 0.1f), 0, &rendererIndex).tet);
    EXPECT_EQ(0, rendererIndex);
}

TEST_F(LightProbesTest, WalkThatOscillatesStopsWithTheFirstCellsWeights)
{
    // Two copies of the inner cell, each naming the other across every face.
    LightProbes* p = MakeProbes("oscillating");
    Tetrahedron copy = p->GetTetrahedra()[0];
    p->GetTetrahedra().resize_uninitialized(2);
    for (int t = 0; t < 2; t++)
    {
        p->GetTetrahedra()[t] = copy;
        for (int& n : p->GetTetrahedra()[t].neighbors)
            n = 1 - t;
    }
    // At (2, 2, 2) the weights are 2, 2, 2 and 1 - 6 = -5. Both cells give the same negative
    // weight and point at each other, so only a limit on the walk can end it.
    const Result r = Interpolate(*p, Vector3f(2, 2, 2), 0);
    EXPECT_EQ(0, r.tet);
    EXPECT_FLOAT_EQ(-5.0f, r.weights[3]);
    // Coefficients are still blended with the negative weights.
    EXPECT_NEAR(2 * 1 + 2 * 2 + 2 * 3 - 5 * 4, r.sh[0], 1e-4f);
}

TEST_F(LightProbesTest, DamagedDataIsReportedAndDropped)
{
    struct Case
    {
        const char* what;
        std::function<void(LightProbes&)> damage;
    };
    // Each entry breaks one rule: vertex indices stay below the four probes, neighbours below the
    // two cells, a negative value is no valid index in the first slot, and coefficients and hull
    // rays match the positions in number.
    const Case cases[] = {
        {"probe index", [](LightProbes& p) { p.GetTetrahedra()[0].indices[2] = 4; }},
        {"negative probe index", [](LightProbes& p) { p.GetTetrahedra()[1].indices[0] = -3; }},
        {"neighbour index", [](LightProbes& p) { p.GetTetrahedra()[0].neighbors[1] = 2; }},
        {"coefficient count", [](LightProbes& p) { p.GetCoefficients().resize_uninitialized(3); }},
        {"hull ray count", [](LightProbes& p) { p.GetHullRays().push_back(LightProbeVector{0, 0, 1}); }},
    };
    for (const Case& c : cases)
    {
        LightProbes* source = MakeProbes("Damaged");
        c.damage(*source);
        const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*source);
        LightProbes* loaded = static_cast<LightProbes*>(CreateObjectByClassId(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(loaded);
        // Made anew for each case, so that a message from an earlier one cannot satisfy the check.
        ConsoleCapture console;
        xformtest::ReadObjectBytes(*loaded, bytes);
        // The message carries the source's name although the loaded object was never given one, so
        // the name has to be read before the data is checked.
        EXPECT_TRUE(console.Contains("LightProbes 'Damaged': tetrahedra do not match the probes")) << c.what;
        EXPECT_EQ(0, loaded->GetProbeCount()) << c.what;
        // Start 0 would be a valid cell in an intact set; here the lookup must answer -1 because
        // the arrays were emptied.
        const Result r = Interpolate(*loaded, Vector3f(0.1f, 0.1f, 0.1f), 0);
        EXPECT_EQ(-1, r.tet) << c.what;
        EXPECT_EQ(0.0f, r.sh[0]);
    }
}

TEST_F(LightProbesTest, SerializedFormRoundTrips)
{
    ConsoleCapture console;
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*probes);
    // Four counts, 4 positions, 4 coefficient records, 2 tetrahedra, 4 hull rays after the name.
    const size_t payload = 4 * 4 + 4 * 12 + 4 * 108 + 2 * 80 + 4 * 12;
    // The payload is 16 + 48 + 432 + 160 + 48 = 704 bytes. It is a lower bound only, because the
    // name is stored as well.
    ASSERT_GE(bytes.size(), payload);
    LightProbes* loaded = static_cast<LightProbes*>(CreateObjectByClassId(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(loaded);
    xformtest::ReadObjectBytes(*loaded, bytes);
    EXPECT_EQ(std::string(), console.Text());
    EXPECT_STREQ("probes", loaded->GetName());
    ASSERT_EQ(2u, loaded->GetTetrahedra().size());
    EXPECT_EQ(1.0f, loaded->GetTetrahedra()[1].matrix[1][3]);
    EXPECT_EQ(-2, loaded->GetTetrahedra()[1].indices[3]);

    TypeTree tree;
    xformtest::BuildTypeTree(*probes, tree);
    const std::vector<std::string> expected = {"m_Name:string", "bakedPositions:vector", "bakedCoefficients:vector", "tetrahedra:vector",
                                               "hullRays:vector"};
    // Compares names, container types and order together, so renaming or moving a serialized field
    // fails here.
    EXPECT_EQ(expected, xformtest::ChildFields(tree));
}

TEST_F(LightProbesTest, NoTetrahedraGivesNoLight)
{
    LightProbes* empty = static_cast<LightProbes*>(CreateObjectByClassId(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(empty);
    // The start of 3 shows that the lookup itself writes -1 instead of leaving the index as it
    // was.
    const Result r = Interpolate(*empty, Vector3f(0, 0, 0), 3);
    EXPECT_EQ(-1, r.tet);
    EXPECT_EQ(0.0f, r.weights[0]);
    EXPECT_EQ(0.0f, r.sh[5]);
}
} // namespace
