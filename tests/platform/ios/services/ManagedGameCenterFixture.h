#pragma once
// The managed game-centre platform over the kit stand-in, for the suites that drive it as
// scripts do: the started player, a fresh kit world and platform, the managed platform's
// statics cleared, and Settle to let every answer arrive.
#include <gtest/gtest.h>
#include <string>
#include "platform/ios/services/GameCenter.h"
#include "scripting/engine/GameCenter.h"
#include "substitutes/gamekit/GameKit.h"
#include "substitutes/uikit/RunLoop.h"
#include "tests/support/LiveEngine.h"

class ManagedGameCenterFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        GKResetWorld();
        ResetGameKitPlatformForTests();
        UseManagedGameCenterReceiver();
        *KyrelEngine::SocialPlatforms::GameCenter::GameCenterPlatform_Statics() = KyrelEngine::SocialPlatforms::GameCenter::GameCenterPlatformStatics{};
    }
    void TearDown() override
    {
        Settle();
        RunLoop::Main().Reset();
        GKResetWorld();
        ResetGameKitPlatformForTests();
    }
    // The kit's completions, the main queue and the callback queue, until all are quiet.
    static void Settle()
    {
        for (int i = 0; i < 50; i++)
        {
            GKWaitForCompletions();
            RunLoop::Main().RunUntilIdle();
            GKWaitForCompletions();
            while (GetGameKitCallbackQueueLength() > 0)
                DeliverGameKitCallbacks();
            if (!RunLoop::Main().HasPending())
                return;
        }
    }
};
