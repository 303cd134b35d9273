/*
 * Moves a sensor clock by hand and checks when, where and in what order accelerometer samples
 * reach their handler. A manager turns elapsed clock time into samples and puts them on an
 * operation queue, which runs the handler on its own thread. The free clock function returns with
 * the samples already delivered, while a manager's own Advance only queues them and returns the
 * queue it used. Tests taking the second way must therefore wait for the queue before they read
 * results.
 */
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "substitutes/coremotion/CoreMotion.h"

namespace
{
// Filled by the handler on the queue's thread; entry i of both lists belongs to the same sample.
struct Received
{
    std::mutex mutex;
    std::vector<CMAccelerometerData> samples;
    std::vector<std::thread::id> threads;
};

TEST(CoreMotion, SamplesArriveOnTheQueueThreadAtTheInterval)
{
    CMOperationQueue queue;
    CMMotionManager manager;
    Received received;
    CMSetDeviceAcceleration(0.25, 0.5, -1.0);
    manager.StartAccelerometerUpdatesToQueue(&queue, [&received](const CMAccelerometerData& data) {
        std::lock_guard<std::mutex> lock(received.mutex);
        received.samples.push_back(data);
        received.threads.push_back(std::this_thread::get_id());
    });
    manager.SetAccelerometerUpdateInterval(1.0 / 60.0);
    // The first advance only sets the starting point: the ten seconds before it yield no samples,
    // and the first one falls due at 10 + 1/60.
    CMAdvanceSensorClock(10.0);
    EXPECT_TRUE(received.samples.empty());
    for (int frame = 1; frame <= 6; ++frame)
        CMAdvanceSensorClock(10.0 + frame / 60.0);
    ASSERT_EQ(6u, received.samples.size());
    for (size_t i = 0; i < received.samples.size(); ++i)
    {
        EXPECT_NEAR(10.0 + double(i + 1) / 60.0, received.samples[i].timestamp, 1e-9);
        EXPECT_EQ(queue.GetThreadId(), received.threads[i]);
        EXPECT_NE(std::this_thread::get_id(), received.threads[i]);
    }
    EXPECT_DOUBLE_EQ(-1.0, received.samples[0].acceleration.z);

    // A clock that jumps far ahead is capped; a stopped accelerometer sends nothing.
    CMAdvanceSensorClock(1e6);
    // A million seconds at 60 samples a second would be about 60 million samples; one advance may
    // add at most 1000.
    EXPECT_LE(received.samples.size(), 6u + 1000u);
    manager.StopAccelerometerUpdates();
    const size_t before = received.samples.size();
    CMAdvanceSensorClock(2e6);
    EXPECT_EQ(before, received.samples.size());
    // The device acceleration is shared by the whole process, so it is put back for later tests.
    CMSetDeviceAcceleration(0, 0, 0);
}

TEST(CoreMotion, QueueRunsOperationsInOrder)
{
    CMOperationQueue queue;
    std::vector<int> order;
    // The vector has no lock, so this also relies on the queue running one operation at a time.
    for (int i = 0; i < 100; ++i)
        queue.AddOperation([&order, i] { order.push_back(i); });
    queue.WaitUntilAllOperationsAreFinished();
    ASSERT_EQ(100u, order.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i, order[size_t(i)]);
}
TEST(CoreMotion, AdvanceHandsOverOnlyDueSamplesInTheirPlaceOnTheQueue)
{
    CMOperationQueue queue;
    std::vector<std::string> order;
    {
        CMMotionManager manager;
        EXPECT_EQ(nullptr, manager.Advance(1.0)); // no handler: nothing handed over
        manager.StartAccelerometerUpdatesToQueue(&queue, [&order](const CMAccelerometerData& data) {
            // Adding 0.5 before the cut to int rounds to the nearest number, so a product of
            // 1.9999 still reads as sample 2.
            order.push_back("sample " + std::to_string(int(data.timestamp * 60.0 + 0.5)));
        });
        manager.SetAccelerometerUpdateInterval(1.0 / 60.0);
        EXPECT_EQ(nullptr, manager.Advance(0.0));        // the first sample is one interval away
        EXPECT_EQ(nullptr, manager.Advance(0.5 / 60.0)); // none due yet
        // Two advances with an operation between them, none waited for: each advance's samples
        // run where it was made, and a manager deleted meanwhile still delivers what it sent.
        EXPECT_EQ(&queue, manager.Advance(2.0 / 60.0));
        queue.AddOperation([&order] { order.push_back("between"); });
        // Samples 1 and 2 went out with the advance to 2/60, so only sample 3 is new here.
        EXPECT_EQ(&queue, manager.Advance(3.0 / 60.0));
    }
    queue.WaitUntilAllOperationsAreFinished();
    const std::vector<std::string> expected = {"sample 1", "sample 2", "between", "sample 3"};
    EXPECT_EQ(expected, order);
}
} // namespace
