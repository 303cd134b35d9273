// The 2D solver's step and broad phase, each beside the work it should beat.
// Step: one Advance of a brick-laid pile of 400 boxes (about 1,200 touching contacts) against
// k2CollidePolygonPair called once for every touching pair of the same pile (goal: at most 8x).
// Broad phase: CollectPairs after moving 1,000 of 10,000 proxies (with and without the moves in
// the timing) against testing those 1,000 against all 10,000 bounds one by one (goal: at least
// 20x faster).
// Chain: one Advance of a 100-link chain of revolute joints hanging from a static pivot against
// one Advance of the same 100 bodies resting apart without joints (goal: at most 4x).
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2World.h"

namespace
{
    struct Pile
    {
        std::unique_ptr<k2SimWorld> world;
        int touching = 0;

        Pile() : world(new k2SimWorld(Vector2f(0.0f, -9.81f)))
        {
            k2PolygonShape box;
            k2BodySetup ground;
            ground.kind = k2Body_Static;
            ground.position = Vector2f(0.0f, -0.5f);
            k2RigidBody* groundBody = world->AddBody(ground);
            box.SetAsBox(30.0f, 0.5f);
            k2ShapeInstanceSetup shape;
            shape.shape = &box;
            shape.density = 1.0f;
            shape.friction = 0.6f;
            groundBody->AddShape(shape);

            // 20 rows of 20 unit boxes, every other row shifted by half a box: each box rests on
            // two below and touches its neighbours in the row.
            box.SetAsBox(0.5f, 0.5f);
            for (int row = 0; row < 20; row++)
            {
                for (int column = 0; column < 20; column++)
                {
                    k2BodySetup setup;
                    setup.kind = k2Body_Dynamic;
                    setup.maySleep = false;
                    setup.position = Vector2f(float(column) * 1.015f + float(row % 2) * 0.5075f - 10.0f, 0.515f + float(row) * 1.015f);
                    world->AddBody(setup)->AddShape(shape);
                }
            }
            for (int i = 0; i < 60; i++)
                world->Advance(0.02f, 8, 3);
            for (k2Contact* c = world->GetContactList(); c != nullptr; c = c->m_Next)
                touching += c->IsTouching();
        }
    };

    Pile& SharedPile()
    {
        static Pile pile;
        return pile;
    }

    void BM_AdvancePileOf400Boxes(benchmark::State& state)
    {
        Pile& pile = SharedPile();
        for (auto _ : state)
            pile.world->Advance(0.02f, 8, 3);
        state.counters["touching"] = float(pile.touching);
    }
    BENCHMARK(BM_AdvancePileOf400Boxes)->Unit(benchmark::kMicrosecond);

    void BM_CollidePolygonPairOnThePilesPairs(benchmark::State& state)
    {
        Pile& pile = SharedPile();
        struct Pair
        {
            const k2PolygonShape* a;
            const k2PolygonShape* b;
            k2Pose poseA, poseB;
        };
        std::vector<Pair> pairs;
        for (k2Contact* c = pile.world->GetContactList(); c != nullptr; c = c->m_Next)
        {
            if (!c->IsTouching())
                continue;
            pairs.push_back(Pair{static_cast<const k2PolygonShape*>(c->GetShapeA()->GetShape()),
                                 static_cast<const k2PolygonShape*>(c->GetShapeB()->GetShape()),
                                 c->GetShapeA()->GetBody()->GetPose(), c->GetShapeB()->GetBody()->GetPose()});
        }
        k2ContactManifold manifold;
        for (auto _ : state)
        {
            for (const Pair& p : pairs)
            {
                k2CollidePolygonPair(manifold, *p.a, p.poseA, *p.b, p.poseB);
                benchmark::DoNotOptimize(manifold);
            }
        }
        state.counters["calls"] = float(pairs.size());
    }
    BENCHMARK(BM_CollidePolygonPairOnThePilesPairs)->Unit(benchmark::kMicrosecond);

    struct ProxyField
    {
        k2AabbBroadPhase broadPhase;
        std::vector<int> ids;
        std::vector<k2Bounds> bounds;
        int payloads[10000];
        float offset = 0.0f;

        ProxyField()
        {
            for (int i = 0; i < 10000; i++)
            {
                k2Bounds b;
                b.lower = Vector2f(float(i % 100) * 2.0f, float(i / 100) * 2.0f);
                b.upper = b.lower + Vector2f(1.0f, 1.0f);
                bounds.push_back(b);
                ids.push_back(broadPhase.InsertProxy(b, &payloads[i]));
            }
            struct Sink
            {
                void OnPairFound(void*, void*) {}
            } sink;
            broadPhase.CollectPairs(sink);
        }

        // Moves every tenth proxy out of its fat bounds, alternately right and back.
        void MoveThousand()
        {
            offset = offset == 0.0f ? 0.6f : 0.0f;
            for (int i = 0; i < 10000; i += 10)
            {
                k2Bounds b = bounds[i];
                b.lower.x += offset;
                b.upper.x += offset;
                broadPhase.ShiftProxy(ids[i], b, Vector2f(offset == 0.0f ? -0.6f : 0.6f, 0.0f));
            }
        }
    };

    struct PairCounter
    {
        int pairs = 0;
        void OnPairFound(void*, void*) { pairs++; }
    };

    void BM_CollectPairsAfterMovingThousandOfTenThousand(benchmark::State& state)
    {
        static ProxyField field;
        PairCounter counter;
        for (auto _ : state)
        {
            field.MoveThousand();
            field.broadPhase.CollectPairs(counter);
        }
        benchmark::DoNotOptimize(counter.pairs);
    }
    BENCHMARK(BM_CollectPairsAfterMovingThousandOfTenThousand)->Unit(benchmark::kMicrosecond);

    // The same with the moves (re-insertion of the 1,000 proxies) outside the timing: the pair
    // search alone.
    void BM_CollectPairsOnlyThousandOfTenThousand(benchmark::State& state)
    {
        static ProxyField field;
        PairCounter counter;
        for (auto _ : state)
        {
            state.PauseTiming();
            field.MoveThousand();
            state.ResumeTiming();
            field.broadPhase.CollectPairs(counter);
        }
        benchmark::DoNotOptimize(counter.pairs);
    }
    BENCHMARK(BM_CollectPairsOnlyThousandOfTenThousand)->Unit(benchmark::kMicrosecond);

    void BM_BruteForceThousandAgainstTenThousand(benchmark::State& state)
    {
        static ProxyField field;
        int pairs = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < 10000; i += 10)
            {
                const k2Bounds& moved = field.broadPhase.GetFatBounds(field.ids[i]);
                for (int j = 0; j < 10000; j++)
                {
                    if (j != i && k2Overlap(moved, field.broadPhase.GetFatBounds(field.ids[j])))
                        pairs++;
                }
            }
            benchmark::DoNotOptimize(pairs);
        }
    }
    BENCHMARK(BM_BruteForceThousandAgainstTenThousand)->Unit(benchmark::kMicrosecond);

    // 100 upright links of 0.2 x 1, awake for good: joined end to end below a static pivot, or
    // two units apart in a world without gravity.
    struct Links
    {
        std::unique_ptr<k2SimWorld> world;

        explicit Links(bool chained) : world(new k2SimWorld(chained ? Vector2f(0.0f, -9.81f) : Vector2f(0.0f, 0.0f)))
        {
            k2PolygonShape box;
            box.SetAsBox(0.1f, 0.5f);
            k2ShapeInstanceSetup shape;
            shape.shape = &box;
            shape.density = 1.0f;
            k2BodySetup pivotSetup;
            k2RigidBody* previous = world->AddBody(pivotSetup);
            for (int i = 0; i < 100; i++)
            {
                k2BodySetup setup;
                setup.kind = k2Body_Dynamic;
                setup.maySleep = false;
                setup.position = chained ? Vector2f(0.0f, -0.5f - float(i)) : Vector2f(2.0f * float(i), 0.0f);
                k2RigidBody* link = world->AddBody(setup);
                link->AddShape(shape);
                if (chained)
                {
                    k2RevoluteJointDef def;
                    def.bodyA = previous;
                    def.bodyB = link;
                    def.localAnchorA = i == 0 ? Vector2f(0.0f, 0.0f) : Vector2f(0.0f, -0.5f);
                    def.localAnchorB = Vector2f(0.0f, 0.5f);
                    world->CreateJoint(&def);
                }
                previous = link;
            }
            for (int i = 0; i < 60; i++)
                world->Advance(0.02f, 8, 3);
        }
    };

    void BM_AdvanceHingeChainOf100(benchmark::State& state)
    {
        static Links chain(true);
        for (auto _ : state)
            chain.world->Advance(0.02f, 8, 3);
        state.counters["joints"] = float(chain.world->GetJointCount());
    }
    BENCHMARK(BM_AdvanceHingeChainOf100)->Unit(benchmark::kMicrosecond);

    void BM_AdvanceSame100BodiesApart(benchmark::State& state)
    {
        static Links apart(false);
        for (auto _ : state)
            apart.world->Advance(0.02f, 8, 3);
        state.counters["contacts"] = float(apart.world->GetContactCount());
    }
    BENCHMARK(BM_AdvanceSame100BodiesApart)->Unit(benchmark::kMicrosecond);
}
