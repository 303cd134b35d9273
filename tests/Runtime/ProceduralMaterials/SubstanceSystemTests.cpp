// The system's queues, frame step, wake-ups and load batches, with the thread stopped and the
// thread's steps run by hand.
#include <gtest/gtest.h>
#include "Runtime/Persistence/LoadProgress.h"
#include "tests/Runtime/ProceduralMaterials/ProceduralTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class SubstanceSystemTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        StepByHand();
    }
};

const float kRed[4] = {1, 0, 0, 1};
} // namespace

TEST_F(SubstanceSystemTest, WakesOnlyWithWorkAndOnceWhileBusy)
{
    System().Update(false);
    EXPECT_EQ(System().GetWakeCountForTests(), 0);
    ProceduralDemo demo = MakeDemo(1, 1, 0); // behaviour 0: nothing at load
    EXPECT_EQ(System().GetWakeCountForTests(), 0);
    demo.material->RebuildTextures(); // links first
    System().Update(false);
    System().Update(false); // the thread has not finished its batch: no second wake-up
    EXPECT_EQ(System().GetWakeCountForTests(), 1);
}

TEST_F(SubstanceSystemTest, LinksThenGeneratesAndIntegratesOnTheNextFrame)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    EXPECT_EQ(demo.diffuse->GetUploadState(), kProceduralUploadPlaceholder);
    Step(); // links, queues the generation and computes it
    ASSERT_NE(demo.material->GetLinkData(), nullptr);
    EXPECT_EQ(System().GetQueuedCountForTests(), 0u);
    EXPECT_EQ(System().GetCompletedCountForTests(), 1u);
    EXPECT_EQ(demo.diffuse->GetUploadState(), kProceduralUploadPlaceholder);
    System().Update(false);
    EXPECT_EQ(demo.diffuse->GetUploadState(), kProceduralUploadGenerated);
    EXPECT_EQ(demo.diffuse->GetDataWidth(), 64);
    EXPECT_EQ(demo.normal->GetUploadState(), kProceduralUploadGenerated);
    // A second generation with nothing changed is not started; its item is dropped.
    demo.material->RebuildTextures();
    Step();
    EXPECT_EQ(System().GetCompletedCountForTests(), 0u);
}

TEST_F(SubstanceSystemTest, QueuedValuesTravelWithTheirRequestOrAreDropped)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    Step(2);
    System().Update(false);
    float value[4];
    // A value without a generation request in the same frame is gone after the next update.
    demo.material->SetInputValue("colorA", kRed);
    EXPECT_EQ(System().GetPendingInputCountForTests(), 1u);
    System().Update(false);
    EXPECT_EQ(System().GetPendingInputCountForTests(), 0u);
    Step();
    demo.material->GetInputValue("colorA", value);
    EXPECT_FLOAT_EQ(value[0], 0.9f);
    // With the request its item moves to the generation queue; a second request adds none.
    demo.material->SetInputValue("colorA", kRed);
    demo.material->RebuildTextures();
    demo.material->RebuildTextures();
    EXPECT_EQ(System().GetQueuedCountForTests(), 1u);
    EXPECT_EQ(System().GetPendingInputCountForTests(), 0u);
    Step();
    demo.material->GetInputValue("colorA", value);
    EXPECT_FLOAT_EQ(value[1], 0.0f);
    EXPECT_EQ(System().GetCompletedCountForTests(), 1u);
}

// Drained, the system answers idle and done at once; the next value with its request is
// seen as work again, travels and is integrated, and the system is idle again after it.
TEST_F(SubstanceSystemTest, ADrainedSystemIsIdleUntilTheNextRequest)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    Step();
    System().Update(false);
    EXPECT_TRUE(System().IsIdle());
    EXPECT_TRUE(System().IsLoadingDone());
    System().Update(false);
    demo.material->SetInputValue("colorA", kRed);
    EXPECT_FALSE(System().IsIdle()) << "a pending value";
    demo.material->RebuildTextures();
    EXPECT_FALSE(System().IsIdle()) << "a queued generation";
    Step();
    EXPECT_FALSE(System().IsIdle()) << "a generated item waiting for its upload";
    float value[4];
    demo.material->GetInputValue("colorA", value);
    EXPECT_FLOAT_EQ(value[1], 0.0f);
    System().Update(false);
    EXPECT_EQ(System().GetCompletedCountForTests(), 0u);
    EXPECT_TRUE(System().IsIdle());
}

TEST_F(SubstanceSystemTest, IntegratesAtMost41ItemsAFrameAndStoppingEmptiesTheQueue)
{
    ProceduralDemo demo = MakeDemo(1, 1, 0);
    for (int i = 0; i < 45; i++)
    {
        SubstanceQueueItem* item = new SubstanceQueueItem();
        item->material = demo.material;
        System().PushCompletedForTests(item);
    }
    System().Update(false);
    EXPECT_EQ(System().GetCompletedCountForTests(), 4u);
    System().Update(false);
    EXPECT_EQ(System().GetCompletedCountForTests(), 0u);

    demo.material->RebuildTextures();
    Step(); // linked and generated: behaviour 0 asked for a generation after the link
    System().Update(false);
    demo.material->RebuildTextures();
    EXPECT_EQ(System().GetQueuedCountForTests(), 1u);
    demo.material->SetFlag(kProceduralAnimated);
    System().RegisterAnimated(demo.material);
    demo.material->SetLastAnimationTime(-10.0f);
    System().Update(true);
    EXPECT_EQ(System().GetQueuedCountForTests(), 0u);
    EXPECT_EQ(System().GetPendingInputCountForTests(), 0u); // animation left alone
}

TEST_F(SubstanceSystemTest, LoadBatchIsDoneWhenItsMaterialsAreIntegrated)
{
    ProceduralDemo earlier = MakeDemo(1, 1, 1, nullptr, "Earlier");
    System().AdvanceLoadingGeneration();
    EXPECT_TRUE(System().IsLoadBatchDone()); // the earlier batch's material does not count
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    EXPECT_FALSE(System().IsLoadBatchDone());
    Step(4);
    EXPECT_FALSE(System().IsLoadBatchDone()); // completed, not integrated
    System().Update(false);
    EXPECT_TRUE(System().IsLoadBatchDone());
    EXPECT_EQ(earlier.diffuse->GetUploadState(), kProceduralUploadGenerated);
    EXPECT_EQ(demo.diffuse->GetUploadState(), kProceduralUploadGenerated);
}

TEST_F(SubstanceSystemTest, BudgetFollowsTheComputingMaterial)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    Step(2);
    System().Update(false);
    EXPECT_EQ(demo.material->GetComputingCacheLevel(), 0);
    ASSERT_NE(demo.material->GetKitHandle(), nullptr);
    // A raise through the budget-exceeded path lifts the computing level.
    System().SetMaterialBudget(demo.material, true, true);
    EXPECT_EQ(demo.material->GetComputingCacheLevel(), 1);
}

TEST_F(SubstanceSystemTest, DestroyingAMaterialOrItsArchivePurgesItsWork)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    Step(); // linked, generation queued
    ProceduralDemo other = MakeDemo(1, 1, 1, nullptr, "Other");
    DeleteObject(demo.archive);
    EXPECT_EQ(System().GetQueuedCountForTests(), 0u); // the archive's material left the queue
    Step(3);
    System().Update(false);
    EXPECT_EQ(other.diffuse->GetUploadState(), kProceduralUploadGenerated);
    DeleteObject(other.material);
    EXPECT_TRUE(System().IsIdle());
}
