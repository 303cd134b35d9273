// libFuzzer target: the input, less its last 4 bytes, is read as a controller constant into a
// chained allocator (as the controller asset reads it) and checked; a constant that passes
// gets its runtime records and every state machine is evaluated ten times, with the last 4
// bytes as the step and the identifier of a state change request.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/controller_constant/ holds them): controllers from the builder with
// clips, 1D and 2D blend trees, exit times, triggers and a synchronised layer.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include "Runtime/Animator/ChainedAllocator.h"
#include "tests/Runtime/Animator/ConstantStreams.h"
#include "tests/fuzz/FuzzAnimatorRun.h"
#include "tests/fuzz/FuzzRead.h"
#include "tools/lib/AnimatorBuilders.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
// Each seed is a value copy of one two-state controller with a single part changed, so base must
// be complete before the first push_back and must stay unmodified afterwards.
std::vector<animatorbuilder::Controller> SeedControllers()
{
    using animatorbuilder::Motion;
    std::vector<animatorbuilder::Controller> seeds;
    animatorbuilder::Controller base;
    base.parameters = {{"speed", kFloatType}, {"turn", kFloatType}, {"jump", kTriggerType}, {"count", kInt32Type}, {"on", kBoolType}};
    base.layers = {{}};
    animatorbuilder::StateMachine machine;
    animatorbuilder::State idle;
    idle.name = "Idle";
    idle.motions = {Motion::Clip(1)};
    animatorbuilder::Transition toWalk;
    // Destinations are positions in machine.states, filled below as {idle, walk}: 1 is Walk and 0
    // is Idle. Reordering that list would redirect every transition.
    toWalk.destination = 1;
    toWalk.conditions = {{kConditionGreater, "speed", 0.1f, 0.0f}, {kConditionExitTime, "", 0.0f, 0.9f}};
    toWalk.duration = 0.25f;
    toWalk.atomic = false;
    idle.transitions = {toWalk};
    Motion blend;
    blend.parameter = "speed";
    // Thresholds pair with children by position. The repeated 1.0 gives clips 3 and 4 the same
    // threshold, a zero-width interval that the blend has to cope with.
    blend.thresholds = {0.0f, 1.0f, 1.0f};
    blend.children = {Motion::Clip(2), Motion::Clip(3), Motion::Clip(4, -1.0f)};
    animatorbuilder::State walk;
    walk.name = "Walk";
    walk.motions = {blend};
    animatorbuilder::Transition back;
    back.destination = 0;
    back.conditions = {{kConditionIf, "jump", 0.0f, 0.0f}, {kConditionNotEqual, "count", 2.0f, 0.0f}};
    walk.transitions = {back};
    // The states are copied here, so their motions and transitions have to be filled in first.
    machine.states = {idle, walk};
    animatorbuilder::Transition any;
    any.destination = 1;
    any.conditions = {{kConditionIf, "on", 0.0f, 0.0f}};
    any.canTransitionToSelf = true;
    machine.anyState = {any};
    base.stateMachines = {machine};
    seeds.push_back(base);

    for (uint32_t type : {kBlendSimpleDirectional2D, kBlendFreeformDirectional2D, kBlendFreeformCartesian2D})
    {
        animatorbuilder::Controller twoD = base;
        Motion directional;
        directional.blendType = type;
        directional.parameter = "speed";
        directional.parameterY = "turn";
        // One position per child, in the same order: one at the origin and three around it, with
        // none at (0, -1).
        directional.positions = {{0, 0}, {0, 1}, {1, 0}, {-1, 0}};
        directional.children = {Motion::Clip(5), Motion::Clip(6), Motion::Clip(7), Motion::Clip(8)};
        // Index 1 is Walk, so the 2D tree replaces its 1D blend while the transitions stay as they
        // were.
        twoD.stateMachines[0].states[1].motions = {directional};
        seeds.push_back(twoD);
    }
    animatorbuilder::Controller synced = base;
    synced.stateMachines[0].motionSetCount = 2;
    // Only Idle gains a second motion; Walk keeps its single one although the machine now declares
    // two sets.
    synced.stateMachines[0].states[0].motions.push_back(Motion::Clip(9));
    synced.layers.push_back({0, 1, 0.5f, true});
    seeds.push_back(synced);
    return seeds;
}

void WriteSeeds(const char* folder)
{
    int index = 0;
    for (const animatorbuilder::Controller& description : SeedControllers())
    {
        // The constant lives in this allocator, which therefore has to last until WriteRecord has
        // copied it into bytes.
        memory::ChainedAllocator allocator(4096);
        ControllerConstant* constant = animatorbuilder::BuildController(description, allocator);
        std::vector<uint8_t> bytes = WriteRecord(*constant, "m_Controller", &allocator);
        const float step = 0.3f;
        std::ofstream out(std::string(folder) + "/controller" + std::to_string(index++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The target cuts the last 4 bytes off its input, so without this trailer it would lose
        // the end of the record itself. Read back, 0.3 is also the identifier 0x3E99999A.
        out.write(reinterpret_cast<const char*>(&step), sizeof(step));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Shorter input would make the unsigned size - 4 wrap round to a huge length. Exactly 4 bytes
    // leaves an empty record.
    if (size < 4)
        return 0;
    float step;
    uint32_t bits;
    // The same 4 bytes serve as both float and integer, so step and identifier vary together.
    // Copying avoids an unaligned read, since the tail can start at any address.
    std::memcpy(&step, data + size - 4, 4);
    std::memcpy(&bits, data + size - 4, 4);
    // Declared before the constant so that it is destroyed after it.
    memory::ChainedAllocator allocator(4096);
    ControllerConstant constant;
    ReadFuzzedBytes(data, size - 4, [&](BinaryReadTransfer& transfer)
                    {
                        transfer.SetUserData(static_cast<memory::Allocator*>(&allocator));
                        transfer.Transfer(constant, "m_Controller");
                    });
    if (!ValidateControllerConstant(constant, "fuzz"))
        return 0;
    memory::ChainedAllocator avatarAllocator(4096);
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), avatarAllocator);
    // An infinite or NaN step becomes 0.1, while negative and very large finite ones pass
    // unchanged. The identifier keeps the raw bits either way: 0x7FC00000 is a NaN, giving step
    // 0.1 and identifier 0x7FC00000.
    RunAnimatorConstants(constant, *avatar, std::isfinite(step) ? step : 0.1f, bits);
    return 0;
}
