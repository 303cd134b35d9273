// libFuzzer target: the input is read as an avatar constant into a chained allocator (as the
// avatar asset reads it: the human's node map rebuilt when its count is off, then checked); a
// constant that passes gets the avatar's and a built controller's runtime records, and the
// controller's state machine is evaluated ten times.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/avatar/ holds them): a generic and a humanoid avatar from the builder.
#include <cstdlib>
#include <fstream>
#include <string>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/NameKeys.h"
#include "tests/Runtime/Animator/ConstantStreams.h"
#include "tests/fuzz/FuzzAnimatorRun.h"
#include "tests/fuzz/FuzzRead.h"
#include "tools/lib/AnimatorBuilders.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
void WriteSeeds(const char* folder)
{
    animatorbuilder::HumanMap map;
    const std::vector<animatorbuilder::Transform> hierarchy = animatorbuilder::HumanoidHierarchy(map);
    map.fingers = {{0, 12}, {15, 15}};
    for (int human = 0; human < 2; ++human)
    {
        memory::ChainedAllocator allocator(4096);
        AvatarConstant* constant = animatorbuilder::BuildAvatar(hierarchy, human != 0 ? &map : nullptr, allocator);
        const std::vector<uint8_t> bytes = WriteRecord(*constant, "m_Avatar", &allocator);
        std::ofstream out(std::string(folder) + "/avatar" + std::to_string(human), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

const ControllerConstant& Controller(memory::Allocator& allocator)
{
    animatorbuilder::Controller description;
    description.parameters = {{"speed", kFloatType}};
    description.layers = {{}};
    animatorbuilder::StateMachine machine;
    animatorbuilder::State a, b;
    a.name = "A";
    a.motions = {animatorbuilder::Motion::Clip(1)};
    b.name = "B";
    b.motions = {animatorbuilder::Motion::Clip(2)};
    animatorbuilder::Transition go;
    go.destination = 1;
    go.conditions = {{kConditionExitTime, "", 0.0f, 0.5f}};
    go.duration = 0.2f;
    a.transitions = {go};
    machine.states = {a, b};
    description.stateMachines = {machine};
    return *animatorbuilder::BuildController(description, allocator);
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
    static memory::ChainedAllocator controllerAllocator(4096);
    static const ControllerConstant& controller = Controller(controllerAllocator);
    memory::ChainedAllocator allocator(4096);
    AvatarConstant constant;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer)
                    {
                        transfer.SetUserData(static_cast<memory::Allocator*>(&allocator));
                        transfer.Transfer(constant, "m_Avatar");
                    });
    RebuildHumanSkeletonIndexArray(constant, allocator);
    if (!ValidateAvatarConstant(constant, "fuzz"))
        return 0;
    RunAnimatorConstants(controller, constant, 0.25f, ComputeCRC32("B"));
    return 0;
}
