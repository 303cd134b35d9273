/*
 * Drives an InputManager as a host would: keys, joystick positions and mouse deltas are set,
 * InputProcess turns them into axis values, queries read these by name, and InputEndFrame drops
 * what lasts for one frame. Several axes may share a name, so many tests address the default list
 * by position, with the keyboard Horizontal at 0 and the joystick Horizontal and Vertical at 9 and
 * 10. Later tests reach the manager through the player loop's hooks, then compare its serialized
 * bytes and type tree with hand-built expectations.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Interface/InputFrameInterface.h"
#include "Runtime/Player/PlayerModules.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "tests/support/InputTestSupport.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
using xformtest::Bytes;
using xformtest::ReadObjectBytes;
using xformtest::WriteObjectBytes;

class InputManagerTest : public testing::Test
{
protected:
    // Each test gets a manager of its own with default axes; the fixture keeps a plain pointer,
    // and ReleaseInputManager ends the manager's life.
    void SetUp() override { input = &MakeFreshInputManager(); }
    void TearDown() override { ReleaseInputManager(); }

    // One frame: the host's key changes, the update, the query, the end of the frame.
    float Frame(float dt, const char* axis)
    {
        // The value is read between the two calls because the update computes it and the end of
        // the frame clears one-frame state such as key edges and scroll.
        input->InputProcess(dt);
        const float value = input->GetAxis(axis);
        input->InputEndFrame();
        return value;
    }
    void Key(const char* name, bool down) { input->SetKeyState(StringToKey(name), down); }

    InputManager* input = nullptr;
};

TEST_F(InputManagerTest, DefaultAxesInOrder)
{
    // The order matters as well as the names: other tests, and the index checks below, rely on
    // these positions.
    const std::vector<std::string> expected = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                                               "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical",
                                               "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};
    std::vector<std::string> names;
    for (const InputAxis& axis : input->GetAxes())
        names.push_back(axis.m_Name);
    EXPECT_EQ(expected, names);
    const InputAxis& vertical = input->GetAxes()[10];
    EXPECT_EQ(kInputAxisJoystick, vertical.type);
    EXPECT_TRUE(vertical.invert);
    EXPECT_FLOAT_EQ(0.19f, vertical.dead);
    EXPECT_EQ(StringToKey("escape"), input->GetAxes()[17].positiveButton);
    EXPECT_EQ(StringToKey("joystick button 1"), input->GetAxes()[17].altPositiveButton);
    EXPECT_EQ(2, input->GetAxes()[8].axis);
}

TEST_F(InputManagerTest, HoldingAndReleasingRight)
{
    // The default axis moves by 3 per second, so a frame of 0.1 adds 0.3 until the value is held
    // at 1. Released, it falls by the same step and stops at 0 instead of passing it: 0.1 is
    // followed by 0, not by -0.2.
    const float held[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    const float released[] = {0.7f, 0.4f, 0.1f, 0.0f, 0.0f};
    Key("right", true);
    for (float expected : held)
        EXPECT_NEAR(expected, Frame(0.1f, "Horizontal"), 1e-5f);
    Key("right", false);
    for (float expected : released)
        EXPECT_NEAR(expected, Frame(0.1f, "Horizontal"), 1e-5f);
}

TEST_F(InputManagerTest, SnapJumpsToZeroForOneFrame)
{
    InputAxis& horizontal = input->GetAxes()[0];
    // The value starts on the side opposite to the key. Snap spends the first frame on going to 0,
    // and the next one takes the normal step of 0.3 to the left.
    horizontal.value = 0.5f;
    Key("left", true);
    EXPECT_FLOAT_EQ(0.0f, Frame(0.1f, "Horizontal"));
    EXPECT_NEAR(-0.3f, Frame(0.1f, "Horizontal"), 1e-6f);
}

TEST_F(InputManagerTest, BothKeysKeepTheValueAndRawZero)
{
    // The keys right and a pull the same axis in opposite directions. They cancel in the raw
    // value, while the smoothed value neither moves nor falls back towards 0.
    input->GetAxes()[0].value = 0.4f;
    Key("right", true);
    Key("a", true);
    input->InputProcess(0.1f);
    EXPECT_FLOAT_EQ(0.4f, input->GetAxis("Horizontal"));
    EXPECT_FLOAT_EQ(0.0f, input->GetAxisRaw("Horizontal"));
}

TEST_F(InputManagerTest, LargestMagnitudeWinsAndTheFirstOfEquals)
{
    const struct
    {
        float key, joystick, expected;
    } cases[] = {{0.6f, -0.8f, -0.8f}, {0.6f, -0.6f, 0.6f}, {0.0f, -0.0f, 0.0f}, {-0.2f, 0.0f, -0.2f}};
    for (const auto& c : cases)
    {
        // The values are written straight into the two Horizontal axes and no update runs in
        // between, so GetAxis is tested on its own. On equal magnitudes the axis earlier in the
        // list wins, so 0.6 beats -0.6.
        input->GetAxes()[0].value = c.key;
        input->GetAxes()[9].value = c.joystick;
        EXPECT_FLOAT_EQ(c.expected, input->GetAxis("Horizontal")) << c.key << " " << c.joystick;
    }
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("horizontal"));
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Nothing"));
}

TEST_F(InputManagerTest, JoystickDeadZoneAndInvertedVertical)
{
    // What lies beyond the dead zone is stretched to the full range: with a dead zone of 0.19, an
    // input of 0.595 gives (0.595 - 0.19) / 0.81 = 0.5. Larger inputs are clamped to 1, and the
    // sign is kept.
    const struct
    {
        float in, out;
    } cases[] = {{0.1f, 0.0f}, {0.19f, 0.0f}, {0.595f, 0.5f}, {1.5f, 1.0f}, {-0.595f, -0.5f}, {-3.0f, -1.0f}};
    for (const auto& c : cases)
    {
        input->SetJoystickPosition(1, 0, c.in);
        input->SetJoystickPosition(1, 1, c.in);
        input->InputProcess(0.1f);
        EXPECT_NEAR(c.out, input->GetAxes()[9].value, 1e-6f) << c.in;
        EXPECT_NEAR(-c.out, input->GetAxes()[10].value, 1e-6f) << c.in;
        // The raw value is inverted too, but has neither dead zone nor clamp: an input of 1.5
        // gives -1.5.
        EXPECT_FLOAT_EQ(-c.in, input->GetAxes()[10].rawValue);
    }
}

TEST_F(InputManagerTest, DeadZoneOfOneOrMoreNeverGivesNaN)
{
    InputAxis& axis = input->GetAxes()[9];
    // Stretching divides by 1 - dead, which is 0 for a dead zone of 1: an input of 1 would give 0
    // / 0. For a dead zone of 2 the divisor is negative and would flip the sign. Inputs short of
    // the dead zone must give 0, the others full deflection in their own direction.
    const struct
    {
        float dead, in, out;
    } cases[] = {{1.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, -1.0f}, {2.0f, 1.0f, 0.0f}, {2.0f, -3.0f, -1.0f}};
    for (const auto& c : cases)
    {
        axis.dead = c.dead;
        input->SetJoystickPosition(1, 0, c.in);
        input->InputProcess(0.1f);
        EXPECT_FALSE(std::isnan(axis.value));
        EXPECT_FLOAT_EQ(c.out, axis.value) << c.dead << " " << c.in;
    }
}

TEST_F(InputManagerTest, ControllersMergeIntoRowZero)
{
    // Row 0 takes, for each axis, the position of largest magnitude among the controllers; on a
    // tie, as with 0.5 and -0.5 on axis 3, the lower controller number wins. The default joystick
    // axis follows that row, so it sees -0.9 from controller 2.
    input->SetJoystickPosition(1, 0, 0.4f);
    input->SetJoystickPosition(2, 0, -0.9f);
    input->SetJoystickPosition(1, 3, 0.5f);
    input->SetJoystickPosition(3, 3, -0.5f);
    input->InputProcess(0.1f);
    EXPECT_FLOAT_EQ(-0.9f, input->GetJoystickPosition(0, 0));
    EXPECT_FLOAT_EQ(0.5f, input->GetJoystickPosition(0, 3));
    EXPECT_NEAR(-(0.9f - 0.19f) / 0.81f, input->GetAxes()[9].value, 1e-6f);
    // Outside the table: read 0, not written.
    input->SetJoystickPosition(12, 0, 1.0f);
    input->SetJoystickPosition(-1, 0, 1.0f);
    input->SetJoystickPosition(1, 20, 1.0f);
    EXPECT_FLOAT_EQ(0.0f, input->GetJoystickPosition(12, 0));
    EXPECT_FLOAT_EQ(0.0f, input->GetJoystickPosition(1, -1));
}

TEST_F(InputManagerTest, KeyEdgesWithinAndAcrossFrames)
{
    const int space = StringToKey("space");
    input->SetKeyState(space, true);
    // Reporting the same state twice must not disturb the edge, since a host may repeat a key that
    // is held.
    input->SetKeyState(space, true);
    EXPECT_TRUE(input->GetKeyDown(space));
    input->InputEndFrame();
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_FALSE(input->GetKeyDown(space));
    input->SetKeyState(space, false);
    input->SetKeyState(space, false);
    EXPECT_TRUE(input->GetKeyUp(space));
    EXPECT_FALSE(input->GetKey(space));
    input->InputEndFrame();

    // Down and up between two frames: all three in the next frame, none in the one after.
    input->SetKeyState(space, true);
    input->SetKeyState(space, false);
    // GetKey answers true although the key is already up again, so a tap shorter than a frame is
    // not lost to code that polls once per frame.
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_TRUE(input->GetKeyDown(space));
    EXPECT_TRUE(input->GetKeyUp(space));
    EXPECT_TRUE(input->GetAnyKeyDown());
    input->InputEndFrame();
    EXPECT_FALSE(input->GetKey(space) || input->GetKeyDown(space) || input->GetKeyUp(space) || input->GetAnyKeyDown());

    // Codes outside the key table are ignored on writing and read as not pressed.
    for (int code : {-1, 570, 100000})
    {
        input->SetKeyState(code, true);
        EXPECT_FALSE(input->GetKey(code));
    }
    input->SetKeyState(kFirstMouseButtonKey + 246, true);
    EXPECT_TRUE(input->GetMouseButton(246));
    EXPECT_FALSE(input->GetMouseButton(247));
    EXPECT_FALSE(input->GetMouseButton(-1));
}

TEST_F(InputManagerTest, ButtonsByAxisType)
{
    // "Fire1" has the key axes "left ctrl"/"mouse 0" and "joystick button 0".
    input->SetKeyState(StringToKey("joystick button 0"), true);
    EXPECT_TRUE(input->GetButton("Fire1"));
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    // One physical button can serve several names, here Fire1 and Submit.
    EXPECT_TRUE(input->GetButtonDown("Submit"));
    EXPECT_FALSE(input->GetButton("fire1"));

    // A key named on a joystick axis counts for GetButton only.
    input->InputEndFrame();
    input->GetAxes()[9].positiveButton = StringToKey("x");
    input->SetKeyState(StringToKey("x"), true);
    EXPECT_TRUE(input->GetButton("Horizontal"));
    EXPECT_FALSE(input->GetButtonDown("Horizontal"));
    // The keyboard Horizontal at position 0 also answers to this name, and its key does count for
    // GetButtonDown.
    input->SetKeyState(StringToKey("right"), true);
    EXPECT_TRUE(input->GetButtonDown("Horizontal"));
}

TEST_F(InputManagerTest, MouseAndScrollAxes)
{
    InputAxis horizontalScroll;
    horizontalScroll.m_Name = "Scroll X";
    horizontalScroll.type = kInputAxisMouseMovement;
    horizontalScroll.axis = 3;
    horizontalScroll.sensitivity = 1.0f;
    input->GetAxes().push_back(horizontalScroll);
    // The arguments are x, y, horizontal scroll and vertical scroll. Axis 2 reads the fourth and
    // axis 3 the third, so the wheel gives 4 * 0.1 = 0.4 and Scroll X, with a sensitivity of 1,
    // gives 3. The frame time of 0.1 plays no part, or Scroll X would be 0.3.
    input->SetMouseDelta(10.0f, -20.0f, 3.0f, 4.0f);
    input->InputProcess(0.1f);
    EXPECT_FLOAT_EQ(1.0f, input->GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(-2.0f, input->GetAxis("Mouse Y"));
    EXPECT_FLOAT_EQ(0.4f, input->GetAxis("Mouse ScrollWheel"));
    // The raw value of a movement axis is its value.
    EXPECT_FLOAT_EQ(0.4f, input->GetAxisRaw("Mouse ScrollWheel"));
    EXPECT_FLOAT_EQ(3.0f, input->GetAxis("Scroll X"));
    // The scroll lasts one frame.
    input->InputEndFrame();
    input->InputProcess(0.1f);
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Mouse ScrollWheel"));
}

// Queries by name go through an index of the list: it must follow every change made through
// the list, between queries.
TEST_F(InputManagerTest, QueriesByNameFollowChangesOfTheAxisList)
{
    // InputProcess is not called in this test, so the values set by hand stay as they are. The
    // queries between the changes matter: they give the index a chance to hold on to an outdated
    // list.
    input->GetAxes()[0].value = 0.4f;
    EXPECT_FLOAT_EQ(0.4f, input->GetAxis("Horizontal"));
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Steer"));

    // Renamed: the old name answers from its other axis only, the new one from the renamed axis.
    input->GetAxes()[0].m_Name = "Steer";
    EXPECT_FLOAT_EQ(0.4f, input->GetAxis("Steer"));
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Horizontal"));

    // Added: a second axis of a name joins it, the strongest answering.
    InputAxis extra{std::string("Steer")};
    extra.value = -0.7f;
    input->GetAxes().push_back(extra);
    EXPECT_FLOAT_EQ(-0.7f, input->GetAxis("Steer"));

    // Removed, from the front (every position moves): the added one is what is left of it.
    input->GetAxes().erase(input->GetAxes().begin());
    EXPECT_FLOAT_EQ(-0.7f, input->GetAxis("Steer"));
    Key("space", true);
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButton("Submit"));

    // Replaced in place, the count unchanged: Cancel (next to last) becomes another Jump.
    const size_t count = input->GetAxes().size();
    ASSERT_EQ("Cancel", input->GetAxes()[count - 2].m_Name);
    input->GetAxes()[count - 2] = InputAxis{std::string("Jump")};
    input->GetAxes()[count - 2].positiveButton = StringToKey("j");
    Key("escape", true);
    EXPECT_FALSE(input->GetButton("Cancel"));
    Key("j", true);
    EXPECT_TRUE(input->GetButton("Jump"));

    // Many distinct names: the index grows past its first table.
    for (int i = 0; i < 40; ++i)
    {
        InputAxis numbered{"Axis " + std::to_string(i)};
        numbered.value = float(i) / 100.0f;
        input->GetAxes().push_back(numbered);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_FLOAT_EQ(float(i) / 100.0f, input->GetAxis("Axis " + std::to_string(i))) << i;
    EXPECT_FLOAT_EQ(-0.7f, input->GetAxis("Steer"));

    // Defaults made again replace the list.
    input->ResetFields();
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Steer"));
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Axis 3"));
    input->GetAxes()[9].value = 0.25f;
    EXPECT_FLOAT_EQ(0.25f, input->GetAxis("Horizontal"));
}

// A name answers only for the whole name, whatever its length: a prefix, a longer name or a
// change in any byte finds nothing.
TEST_F(InputManagerTest, QueriesMatchWholeNamesOnly)
{
    // The two long names have the same length and differ in the last byte alone, so a comparison
    // that stopped early would mix them up; their different values reveal which one answered.
    const std::string longName = "Steering wheel, left hand";
    const std::string longNeighbour = "Steering wheel, left hanD";
    input->GetAxes()[0].value = 0.5f;
    InputAxis wheel{longName};
    wheel.value = -0.25f;
    InputAxis neighbour{longNeighbour};
    neighbour.value = 0.75f;
    input->GetAxes().push_back(wheel);
    input->GetAxes().push_back(neighbour);
    const struct
    {
        std::string name;
        float value;
    } cases[] = {{"Horizontal", 0.5f}, {"Horizonta", 0.0f}, {"Horizontal ", 0.0f}, {"horizontal", 0.0f}, {"HorizontaL", 0.0f},
                 {"", 0.0f}, {longName, -0.25f}, {longNeighbour, 0.75f}, {longName.substr(0, 16), 0.0f}, {longName + "s", 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, input->GetAxis(c.name)) << "'" << c.name << "'";
}

TEST_F(InputManagerTest, EmptyAxesAnswerNeutrally)
{
    input->GetAxes().clear();
    // The pressed key belongs to no axis now, so the update and the queries have to cope with an
    // empty list.
    Key("right", true);
    input->InputProcess(0.1f);
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Horizontal"));
    EXPECT_FLOAT_EQ(0.0f, input->GetAxisRaw("Horizontal"));
    EXPECT_FALSE(input->GetButton("Horizontal"));
    EXPECT_FALSE(input->GetButtonDown("Horizontal"));
}

TEST_F(InputManagerTest, ResetClearsAxesKeysAndJoysticks)
{
    Key("right", true);
    input->SetJoystickPosition(2, 4, 0.5f);
    input->SetMouseDelta(1, 2, 3, 4);
    input->InputProcess(0.1f);
    // No update runs after the reset, so the zeros below come from the reset itself. The key
    // counts as released although the host never reported it up.
    input->ResetInputAxes();
    EXPECT_FLOAT_EQ(0.0f, input->GetAxis("Horizontal"));
    EXPECT_FALSE(input->GetKey(StringToKey("right")));
    EXPECT_FLOAT_EQ(0.0f, input->GetJoystickPosition(2, 4));
    EXPECT_FLOAT_EQ(0.0f, input->GetMouseDelta()[3]);
}

// The player's Input module record reaches the input manager through the interface its class
// set-up registered.
TEST_F(InputManagerTest, TheInputModulesHooksRunTheFrame)
{
    // The hooks are looked up by module name because the test goes the way the player loop does,
    // without calling the manager directly.
    const PlayerLoopHooks* found = nullptr;
    for (int i = 0; i < GetPlayerModuleCount(); ++i)
    {
        if (std::string(GetPlayerModuleRecord(i).name) == "Input")
            found = &GetPlayerModuleInstallation(i).hooks;
    }
    ASSERT_NE(nullptr, found);
    const PlayerLoopHooks& hooks = *found;
    ASSERT_NE(nullptr, GetInputFrameInterface());
    Key("space", true);
    hooks.inputUpdate();
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    hooks.inputEndFrame();
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    // The end of the frame has cleared the edge, but the key is still held.
    EXPECT_TRUE(input->GetButton("Jump"));
    input->SetAxisResetFlag(true);
    EXPECT_TRUE(hooks.inputGetResetFlag());
    hooks.inputResetAll();
    EXPECT_FALSE(input->GetButton("Jump"));
    input->SetMousePosition(Vector2f(12.0f, 34.0f));
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(hooks.inputGetMousePosition(&x, &y));
    EXPECT_FLOAT_EQ(12.0f, x);
    EXPECT_FLOAT_EQ(34.0f, y);

    // Without the input manager's interface the frame reads no input.
    IInputFrame* registered = GetInputFrameInterface();
    // The registration is shared state outside the fixture, so it is put back at the end. The
    // checks until then are EXPECT ones, which do not leave the function on failure.
    SetInputFrameInterface(nullptr);
    EXPECT_FALSE(hooks.inputGetMousePosition(&x, &y));
    // The flag is set again so that the false below can come from the absent interface alone, not
    // from an earlier reset.
    input->SetAxisResetFlag(true);
    EXPECT_FALSE(hooks.inputGetResetFlag());
    hooks.inputUpdate();
    SetInputFrameInterface(registered);
}

// ---- Serialized form -------------------------------------------------------------------

struct Bytes4
{
    std::vector<uint8_t> bytes;
    Bytes4& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes4& F32(float f)
    {
        uint32_t v;
        // The float's bit pattern is copied, not its value converted; memcpy does this without
        // breaking the aliasing rules.
        memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes4& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        // Padding counts from the start of the buffer, not of the string, so the next field starts
        // on a multiple of 4. At the start of a buffer, "Horizontal" takes 4 bytes of length, 10
        // of text and 2 of padding.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

void AxisBytes(Bytes4& b, const char* name, const char* negative, const char* positive, const char* altNegative,
               const char* altPositive, int type)
{
    // The calls follow the order of the type tree's nodes: the name, two empty descriptions, four
    // key names, then gravity, dead and sensitivity.
    b.Text(name).Text("").Text("").Text(negative).Text(positive).Text(altNegative).Text(altPositive);
    b.F32(3.0f).F32(0.001f).F32(3.0f);
    // Snap is 1 and invert is 0, each a single byte; the other two bytes pad the pair to 4 before
    // the integers type, axis and joyNum.
    b.bytes.push_back(1);
    b.bytes.push_back(0);
    b.bytes.push_back(0);
    b.bytes.push_back(0);
    b.U32(uint32_t(type)).U32(0).U32(0);
}

Bytes ToBytes(const std::vector<uint8_t>& v)
{
    Bytes bytes;
    for (uint8_t b : v)
        bytes.push_back(b);
    return bytes;
}

TEST_F(InputManagerTest, AxesAreStoredWithKeyNames)
{
    // Cutting the list to its first axis leaves one record to spell out, preceded by the element
    // count.
    input->GetAxes().resize(1);
    Bytes4 expected;
    expected.U32(1);
    AxisBytes(expected, "Horizontal", "left", "right", "a", "d", 0);
    const Bytes written = WriteObjectBytes(*input);
    EXPECT_EQ(expected.bytes, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(InputManagerTest, ReadReplacesAxesAndMapsUnknownNamesToZero)
{
    input->GetAxes()[0].value = 0.7f;
    Bytes4 stored;
    stored.U32(2);
    // Key names are matched with their case, so "Left" is as unknown as "no such key"; both become
    // code 0, just like the empty name.
    AxisBytes(stored, "Horizontal", "Left", "right", "", "no such key", 0);
    AxisBytes(stored, "Fire", "", "joystick 2 button 3", "", "", 0);
    ReadObjectBytes(*input, ToBytes(stored.bytes));

    ASSERT_EQ(2u, input->GetAxes().size());
    const InputAxis& first = input->GetAxes()[0];
    EXPECT_EQ("Horizontal", first.m_Name);
    EXPECT_EQ(0, first.negativeButton);
    EXPECT_EQ(275, first.positiveButton);
    EXPECT_EQ(0, first.altPositiveButton);
    EXPECT_FLOAT_EQ(0.7f, first.value); // a kept axis keeps its run-time value
    EXPECT_EQ(StringToKey("joystick 2 button 3"), input->GetAxes()[1].positiveButton);

    // Written back: the miscased and unknown names are empty now.
    Bytes4 rewritten;
    rewritten.U32(2);
    AxisBytes(rewritten, "Horizontal", "", "right", "", "", 0);
    AxisBytes(rewritten, "Fire", "", "joystick 2 button 3", "", "", 0);
    const Bytes written = WriteObjectBytes(*input);
    EXPECT_EQ(rewritten.bytes, std::vector<uint8_t>(written.begin(), written.end()));

    // An empty list stays empty; nothing is added for missing axes.
    Bytes4 empty;
    empty.U32(0);
    ReadObjectBytes(*input, ToBytes(empty.bytes));
    EXPECT_TRUE(input->GetAxes().empty());
    // The defaults come back through ResetFields, not through loading.
    input->ResetFields();
    EXPECT_EQ(18u, input->GetAxes().size());
}

TEST_F(InputManagerTest, TypeTree)
{
    TypeTree root;
    TypeTreeBuilder builder(root, 0, input, int32_t(sizeof(InputManager)));
    input->BuildObjectTypeTree(builder);
    EXPECT_EQ("InputManager", std::string(root.m_Type.c_str()));
    EXPECT_EQ(2, root.m_Version);
    const TypeTree* axes = FindTypeTreeNodeByPath(root, "m_Axes");
    ASSERT_NE(nullptr, axes) << TypeTreeToText(root).c_str();
    EXPECT_EQ("vector", std::string(axes->m_Type.c_str()));
    EXPECT_EQ(0x800u, axes->m_MetaFlag & 0x800u);
    const TypeTree* data = FindTypeTreeNodeByPath(root, "m_Axes.Array.data");
    ASSERT_NE(nullptr, data) << TypeTreeToText(root).c_str();
    EXPECT_EQ("InputAxis", std::string(data->m_Type.c_str()));
    EXPECT_EQ(3, data->m_Version);

    struct Node
    {
        const char* name;
        const char* type;
    };
    // The nodes are listed in stored order, the same as in AxisBytes. The four buttons are strings
    // here although InputAxis keeps them as integer codes.
    const Node nodes[] = {
        {"m_Name", "string"}, {"descriptiveName", "string"}, {"descriptiveNegativeName", "string"},
        {"negativeButton", "string"}, {"positiveButton", "string"}, {"altNegativeButton", "string"},
        {"altPositiveButton", "string"}, {"gravity", "float"}, {"dead", "float"},
        {"sensitivity", "float"}, {"snap", "bool"}, {"invert", "bool"}, {"type", "int"},
        {"axis", "int"}, {"joyNum", "int"},
    };
    // This must be an ASSERT: with more children than expected, the loop would read past the end
    // of nodes.
    ASSERT_EQ(std::size(nodes), data->m_Children.size());
    size_t i = 0;
    for (const TypeTree& child : data->m_Children)
    {
        const Node& node = nodes[i++];
        SCOPED_TRACE(node.name);
        EXPECT_EQ(node.name, std::string(child.m_Name.c_str()));
        EXPECT_EQ(node.type, std::string(child.m_Type.c_str()));
    }
    // The flag on invert accounts for the two padding bytes after the bools; without it the reader
    // would look for type right behind them.
    const TypeTree* invert = FindTypeTreeNodeByPath(*data, "invert");
    EXPECT_NE(0u, invert->m_MetaFlag & kAlignAfterFieldFlag);
}
} // namespace
