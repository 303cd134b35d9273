// The 35 first-appearance scenes: each member's steps, its cast (which of its fields plays which
// part of the steps) and its registration. Times are seconds, positions and angles world space.
#include "game/FirstScenes.h"
#include "game/GameNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;
using namespace scenestep;

// Short names for the tables below. A step without an ease takes its builder's default. Tweens
// carry their own duration and run on while later steps follow, so the waits decide what overlaps;
// the times quoted for a scene are its waits added up.
constexpr int8_t L = kEaseLinear;
constexpr int8_t Q = kEaseInQuad;
constexpr SceneTarget Cam = kSceneCamera;

// clang-format off
constexpr SceneStep kScene1[] = {
    Move(Cam, XYZ(-0.06f, -0.3f, 12.8f), 6.5f, L), Play(kSound1), Wait(6.5f), Stop(kSound1), Play(kSound2),
    Move(Cam, XYZ(-0.247f, -0.1913f, 12.8f), 0.1f, L), Wait(5), End()};

// The camera's 3 s move lies inside the first 5 s wait, so it rests 2 s before the door step. The
// ending sets the player's position and a heading of 92.3 degrees itself instead of using
// PlacePlayer.
constexpr SceneStep kScene2[] = {
    Play(kSound1), Move(Cam, X(10), 3, L), Wait(5), Play(kSound2), Door(30, 20, 1), Wait(2), Stop(kSound1), Play(kSound3), Play(kSound4),
    Move(Cam, XYZ(11.66f, -2.5f, 11.94f), 0.2f, L), Wait(3.5f), Position(kScenePlayer, 10.07f, -1.8f, 11.65f), Euler(kScenePlayer, 0, 92.3f, 0), End()};

// figure1 is also cast as sound1, so the Position and Euler steps move that sound's object too,
// after figure1 was hidden at 7 s. figure2 is shown at 10 s.
constexpr SceneStep kScene3[] = {
    Hide(kFigure2), Play(kSound1), Wait(2), Play(kSound2), Move(Cam, XYZ(1.78f, -1.75f, 10.3f), 5, Q), Wait(5), Hide(kFigure1), Stop(kSound2),
    Play(kSound3), Wait(3), Show(kFigure2), Position(kFigure1, 1.17f, -4.38f, 9.75f), Euler(kFigure1, 0, 61.5f, 0), Play(kSound4), Wait(3),
    PlacePlayer(), End()};

// The three half-second turns swing the camera to -45, past -90 to -125 and back to -90, each with
// a matching wait. The light is at 0 until kPowerOn at 11.5 s, when the figure is shown.
constexpr SceneStep kScene4[] = {
    LightIntensity(0), Play(kSound1), Wait(0.5f), Play(kSound2), Play(kSound3), Rotate(Cam, Y(-45), 0.5f), Wait(0.5f), Rotate(Cam, Y(-125), 0.5f),
    Wait(0.5f), Rotate(Cam, Y(-90), 0.5f), Wait(0.5f), Wait(1.5f), Play(kSound4), Rotate(Cam, Y(-85), 5), Wait(5), Stop(kSound2), Wait(3),
    Show(kFigure), Play(kSound1), LightOp(kPowerOn), Vibrate(), Wait(3), PlacePlayer(), End()};

// Everything meets at 11 s: the figure moves for 11 s from the start, the camera for 8 s from 3 s
// on, and the waits are 3 + 5 + 3. figure is also sound1, so Stop(kSound1) acts on the figure's
// own sound.
constexpr SceneStep kScene5[] = {
    Play(kSound1), Move(kFigure, XYZ(10.5f, -3.5f, 6.96f), 11, Q), Wait(3), Play(kSound2), Move(Cam, XYZ(12, -1.44f, 6.82f), 8, Q),
    LightOp(kStartPowerDown), Wait(5), Wait(3), PlacePlayer(), Stop(kSound1), Stop(kSound2), End()};

// Angles are absolute: 180, back to 130, then 150, each turn with its own 0.5 s wait. The slow 5 s
// drift to 145 ends 1 s before the 6 s wait does, and then the figure appears.
constexpr SceneStep kScene6[] = {
    Wait(0.5f), Play(kSound1), LightIntensity(0), Wait(0.5f), Rotate(Cam, Y(180), 0.5f), Wait(0.5f), Rotate(Cam, Y(130), 0.5f), Wait(0.5f),
    Rotate(Cam, Y(150), 0.5f), Wait(0.5f), Wait(1.5f), Play(kSound2), Play(kSound3), Rotate(Cam, Y(145), 5), Wait(6), Stop(kSound2),
    Play(kSound4), Show(kFigure), Wait(3), PlacePlayer(), End()};

// PlacePlayer comes 3 s before End here, so the last wait runs with the player already placed.
constexpr SceneStep kScene7[] = {
    Play(kSound1), Vibrate(), Wait(0.5f), Play(kSound2), Wait(1.5f), Move(Cam, XYZ(0.62f, -1.05f, 13.5f), 5, Q), Wait(5), Stop(kSound1), Wait(3),
    Stop(kSound1), Show(kFigure), Play(kSound3), Wait(2), PlacePlayer(), Wait(3), End()};

// The last camera move takes 2.5 s, matched by the waits 0.5 + 4 x 0.5 around the last four plays
// of sound3, so a change to one needs the other. The prop moved to y 0 is the one Start creates.
constexpr SceneStep kScene8[] = {
    Wait(1), Look(Cam, kFigure, 2, L), Wait(1.5f), Move(Cam, XYZ(2.17f, -2.9f, 7.9f), 4.5f, L), Play(kSound1), Wait(4.5f), Move(kProp, Y(0), 0.2f),
    Stop(kSound1), ShakeRotation(Cam, Y(1.5f), 0.5f), Play(kSound2), Wait(0.5f), Play(kSound3), Wait(1.5f), Rotate(Cam, Y(-1.49f), 1), Wait(1.2f),
    Look(Cam, kFigure, 1), Move(Cam, XYZ(10.3f, -1.8f, 7.4f), 2.5f, L), Wait(0.5f),
    Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f),
    Wait(1.5f), PlacePlayer(), End()};

// The turning object starts a 20 s turn to -180 at 9.5 s, but the waits end at 16 s, after 6.5 s
// of it; the closing 0.1 s turn then takes it to -90. The figure's 20 s move likewise gets only
// 2.5 s before PlacePlayer.
constexpr SceneStep kScene9[] = {
    Wait(1), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(90), 1), Wait(3), Play(kSound3), Move(Cam, X(12.5f), 3, Q), Wait(5),
    Play(kSound4), Rotate(kTurningObject, Y(-180), 20), Wait(4), Play(kSound5), Move(kFigure, X(13.8f), 20), Wait(2.5f), PlacePlayer(),
    Rotate(kTurningObject, Y(-90), 0.1f), End()};

// A flicker: the light is on for 0.4, 0.1 and 0.2 s, the last time at about half strength, then
// dark from 1.3 s. Power returns at 10 s, 2.2 s into the camera's 6 s turn, and PlacePlayer comes
// at 13 s, before that turn's full length has passed.
constexpr SceneStep kScene10[] = {
    Vibrate(), LightIntensity(0), Wait(0.2f), LightIntensity(2.04f), Wait(0.4f), LightIntensity(0), Wait(0.2f), LightIntensity(2.04f), Wait(0.1f),
    LightIntensity(0), Wait(0.2f), LightIntensity(1.04f), Wait(0.2f), LightIntensity(0), Wait(1.5f), Play(kSound1), Wait(2), Play(kSound2), Wait(1),
    Play(kSound3), Wait(2), Rotate(Cam, Y(-90), 6), Wait(2.2f), LightOp(kPowerOn), Play(kSound4), Wait(3), PlacePlayer(), End()};

// The figure's two moves follow each other because each wait equals its move, 3 s for y and 1.5 s
// for x. A shorter first wait would start the x move while the y move is still running.
constexpr SceneStep kScene11[] = {
    Wait(1), Play(kSound1), Wait(0.5f), Play(kSound2), Wait(1), Rotate(Cam, Y(-90), 1), Wait(1), Rotate(Cam, Y(0), 0.5f), Wait(0.5f),
    Rotate(Cam, Y(90), 1), Wait(1), Rotate(Cam, Y(0), 0.5f), Wait(0.5f), Rotate(Cam, Y(-90), 1), Wait(3), Move(kFigure, Y(-2.4f), 3, L), Wait(3),
    Move(kFigure, X(5), 1.5f, L), Vibrate(), Wait(1.5f), PlacePlayer(), End()};

// The 7.5 s wait outlasts the 7 s move by half a second, so the camera stands still before it
// turns. At 14.5 s figure2 replaces figure1 with no wait between the two steps.
constexpr SceneStep kScene12[] = {
    Hide(kFigure2), Play(kSound1), Wait(3), Move(Cam, XYZ(10.9f, -3.23f, 15.4f), 7, L), Wait(7.5f), Rotate(Cam, Y(90), 1), Wait(1), Play(kSound2),
    Stop(kSound1), Wait(3), Hide(kFigure1), Show(kFigure2), Play(kSound3), Wait(3), PlacePlayer(), End()};

// The camera travels in three legs, to x 3.2, -1.67 and -4.6, and figure1 is shown only between
// the first two, for 2.8 s. figure2 is moved to y -3.7 within 0.3 s once the third leg is done.
constexpr SceneStep kScene13[] = {
    Hide(kFigure1), Play(kSound1), Wait(1), Rotate(Cam, Y(-90), 1), Wait(3), Move(Cam, X(3.2f), 5, L), Wait(5), Stop(kSound1), Play(kSound2),
    Show(kFigure1), Wait(0.8f), Play(kSound3), Wait(2), Hide(kFigure1), Move(Cam, X(-1.67f), 2, L), Wait(4), Move(Cam, X(-4.6f), 3, L), Wait(3),
    Show(kFigure2), Move(kFigure2, Y(-3.7f), 0.3f, L), Play(kSound4), Wait(3), PlacePlayer(), End()};

// The 10 s turn to -115 starts at 9.5 s and ends at 19.5 s, just when sound3 stops and the figure
// makes its 0.3 s move. The player's fixed position follows PlacePlayer so that it has the last
// word.
constexpr SceneStep kScene14[] = {
    Wait(1), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(90), 1), Wait(3), Play(kSound3), Move(Cam, X(12.5f), 3, Q), Wait(5),
    Stop(kSound1), Play(kSound4), Rotate(kTurningObject, Y(-115), 10), Wait(2), Move(Cam, XZ(13.2f, 6.12f), 2, Q), Wait(2),
    Rotate(Cam, Y(100), 2), Wait(1), Move(Cam, XZ(14.8f, 5.22f), 3, Q), Wait(5), Stop(kSound3), Play(kSound5),
    Move(kFigure, XYZ(15.39f, -4.45f, 5.09f), 0.3f), Wait(3), PlacePlayer(), Position(kScenePlayer, 11, -1.78f, 6.06f),
    Rotate(kTurningObject, Y(-90), 0.1f), End()};

// figure1 doubles as sound1. figure2 is shown from 4.5 s to 10.5 s, then figure3 until after
// PlacePlayer. figure1 gets its new position at 10.5 s, when its 5 s move is long finished, so the
// two do not compete.
constexpr SceneStep kScene15[] = {
    Play(kSound1), Move(kFigure1, XYZ(6.5f, -3.5f, 6.96f), 5, L), Wait(3), Play(kSound2), LightOp(kStartPowerDown), Wait(1.5f), Play(kSound3),
    Show(kFigure2), Wait(6), Hide(kFigure2), Show(kFigure3), Stop(kSound2), Position(kFigure1, 10.31f, -3.62f, 6.81f), Play(kSound4), Wait(3),
    PlacePlayer(), Stop(kSound4), Hide(kFigure3), End()};

// The figure stays hidden until 11.5 s. The camera's pitch of -30, begun at 5.5 s, is still in
// place at the end, where LevelPlayer follows PlacePlayer.
constexpr SceneStep kScene16[] = {
    Hide(kFigure), Wait(1), Play(kSound1), Wait(0.5f), Play(kSound2), Wait(1), Rotate(Cam, Y(-90), 1), Wait(1), Rotate(Cam, Y(0), 0.5f),
    Wait(0.5f), Rotate(Cam, Y(90), 1), Wait(1), Rotate(Cam, Y(0), 0.5f), Wait(0.5f), Rotate(Cam, X(-30), 3), Wait(3),
    Move(Cam, XYZ(6.04f, -0.56f, 8.81f), 3, L), Wait(3), Stop(kSound1), Play(kSound3), Show(kFigure), Wait(5), PlacePlayer(), LevelPlayer(), End()};

// The 3 s move is followed by a 6 s wait, so the camera rests 3 s before the phenomenon is
// spawned. sound1 plays at 6 s and again at 9 s, one second after the figure is shown.
constexpr SceneStep kScene17[] = {
    Hide(kFigure), Move(Cam, XYZ(7.5f, -1.63f, 9.69f), 3, L), Wait(6), Play(kSound1), SpawnPhenomenon(), Hide(kHiddenObject), Wait(0.5f),
    Play(kSound2), Wait(1.5f), Show(kFigure), Wait(1), Play(kSound1), Wait(5), PlacePlayer(), LevelPlayer(), End()};

// The camera's 7 s move has 0.5 s left when sound1 stops. figure1 is shown from 11.5 to 14.5 s,
// when figure2 replaces it; figure3 is shown at 12.5 s and hidden at 15.5 s, so it overlaps both.
constexpr SceneStep kScene18[] = {
    Hide(kFigure1), Hide(kFigure2), Wait(1), Play(kSound1), Wait(1), Move(Cam, XYZ(1.342f, -1.3624f, 12.27f), 7, L), Wait(6.5f), Stop(kSound1),
    Wait(3), Show(kFigure1), Wait(0.5f), Play(kSound2), Vibrate(), Wait(0.5f), Show(kFigure3), Play(kSound3), Wait(2), Hide(kFigure1),
    Show(kFigure2), Rotate(Cam, Y(150), 3), Wait(1), Hide(kFigure3), Wait(0.6f), Play(kSound4), Wait(3), PlacePlayer(), End()};

// The figure's 3 s move spans the waits 0.5 + 0.5 + 2, so it has arrived when it is turned to 90.
// The last camera move takes only 0.1 s, a jolt after the slow 5 s tilt.
constexpr SceneStep kScene19[] = {
    Hide(kFigure), Wait(0.5f), Rotate(Cam, Y(90), 1), Wait(1), Rotate(Cam, Y(0), 0.5f), Wait(0.5f), Show(kFigure), Move(kFigure, XZ(5.78f, 8), 3, L),
    Rotate(Cam, Y(-90), 0.5f), Wait(0.5f), Rotate(Cam, Y(0), 0.5f), Play(kSound1), Wait(0.5f), Play(kSound2), Wait(2), Rotate(kFigure, Y(90), 0.1f),
    Rotate(Cam, Y(-90), 2), Wait(3), Move(Cam, XYZ(6.58f, -2.087f, 7.8f), 2, L), Rotate(Cam, X(-22), 5), Wait(5), Stop(kSound2), Play(kSound3),
    Move(Cam, XYZ(6.432f, -1.396f, 7.933f), 0.1f, L), Wait(3), PlacePlayer(), LevelPlayer(), End()};

// The blocked objects' colliders are off for the whole scene, so the step that turns them on again
// must stay ahead of End. The figure is shown at 7 s, half a second before the camera's 5 s move
// is over.
constexpr SceneStep kScene20[] = {
    Hide(kFigure), Colliders(kBlockedObjects, false), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(120), 1), Wait(2), Play(kSound3),
    Move(Cam, XZ(1.56f, 15.06f), 5, L), Wait(4.5f), Stop(kSound3), Play(kSound4), Show(kFigure), Wait(1), Rotate(Cam, Y(75), 1), Wait(3),
    PlacePlayer(), Colliders(kBlockedObjects, true), End()};

// Both 5 s moves have a longer wait, 7 s and 6 s, which leaves 2 s of stillness before the figure
// moves and 1 s before the player is placed.
constexpr SceneStep kScene21[] = {
    Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(90), 0.5f), Wait(0.5f), Rotate(Cam, Y(0), 0.5f), Wait(0.5f), Rotate(Cam, Y(-90), 0.5f),
    Wait(0.5f), Rotate(Cam, Y(0), 0.5f), Wait(3), Play(kSound3), Move(Cam, Z(14), 5, L), Wait(7), Stop(kSound3),
    Move(kFigure, XYZ(7.8f, -15.8f, 19.8f), 5, L), Wait(6), PlacePlayer(), End()};

// The figure needs no Hide, because Start has already made it transparent; FadeIn brings it up
// after 11.5 s of waits.
constexpr SceneStep kScene22[] = {
    Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(90), 1), Wait(1), Rotate(Cam, Y(180), 1), Wait(3), Play(kSound3), Move(Cam, Z(7), 5, L),
    Wait(7), Stop(kSound3), Play(kSound4), FadeIn(kFigure), Wait(3), PlacePlayer(), End()};

// The closing camera move lasts 4 s and so do the waits beside it: 0.5, then 4 x 0.5 after the
// repeated plays of sound3, then 1.5. PlacePlayer therefore runs as the camera arrives.
constexpr SceneStep kScene23[] = {
    Hide(kFigure), Wait(3), Move(Cam, X(9), 3, L), Wait(3), Show(kFigure), Play(kSound1), Play(kSound2), Wait(0.5f), Play(kSound3), Wait(2),
    Rotate(Cam, Y(-30), 1), Wait(1.5f), Rotate(Cam, Y(-90), 1), Wait(3), Move(Cam, XYZ(-1.47f, -2, 6.44f), 4, L), Wait(0.5f),
    Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f),
    Wait(1.5f), PlacePlayer(), Stop(kSound2), End()};

// The camera pitches to -30 and back to 0 at the same heading of -60, so it is level again before
// its 4 s move, whose waits are split as in scene 23.
constexpr SceneStep kScene24[] = {
    Hide(kFigure), Wait(3), Move(Cam, X(9), 3, L), Wait(3), Rotate(Cam, Y(-60), 1), Wait(2), Show(kFigure), Play(kSound1), Play(kSound2), Wait(0.5f),
    Play(kSound3), Wait(2), Rotate(Cam, Y(-30), 1), Wait(1.5f), Rotate(Cam, XY(-30, -60), 1), Wait(1.5f), Rotate(Cam, XY(0, -60), 1), Wait(1.5f),
    Move(Cam, XYZ(2.187f, -0.53f, 13.87f), 4, L), Wait(0.5f),
    Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f), Play(kSound3), Wait(0.5f),
    Wait(1.5f), PlacePlayer(), Stop(kSound2), End()};

// The camera's pitch goes slowly to -15 in 5 s, then to -50 in 0.3 s as sound3 stops, then to 5 in
// 2 s. The figure is shown at 17 s, 1.5 s after that last turn has ended.
constexpr SceneStep kScene25[] = {
    Hide(kFigure), Play(kSound1), Vibrate(), Wait(0.5f), Move(Cam, Y(-2.45f), 0.5f, L), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(90), 1), Wait(1),
    Rotate(Cam, Y(0), 0.5f), Wait(0.5f), Rotate(Cam, Y(-90), 1), Wait(1), Rotate(Cam, Y(0), 0.5f), Wait(2), Play(kSound3), Rotate(Cam, X(-15), 5),
    Wait(5), Stop(kSound3), Rotate(Cam, X(-50), 0.3f), Wait(3), Rotate(Cam, X(5), 2), Wait(3.5f), Show(kFigure), Wait(1), Play(kSound4), Wait(3),
    PlacePlayer(), End()};

// The roll to -75 is given 10 s but starts at 7.5 s, so only 6.5 s of it have passed when the
// waits end at 14 s. The camera is thus tilted when PlacePlayer runs, and LevelPlayer comes after
// it.
constexpr SceneStep kScene26[] = {
    Rotate(Cam, Y(80), 1), Wait(1), Rotate(Cam, Y(150), 1.5f), Wait(1.5f), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(-90), 1), Wait(3),
    Play(kSound3), Move(Cam, YZ(-3.4f, 12.58f), 5, L), Wait(1.5f), Rotate(Cam, Z(-75), 10), Wait(3.5f), Stop(kSound3), Play(kSound1), Play(kSound4),
    Move(Cam, Y(-3.9f), 0.2f, L), Wait(3), PlacePlayer(), LevelPlayer(), End()};

// The flicker has the timing of scene 10, with sound1 added at 0.6 s. The 7 s camera move begins
// right before the omen shower; the figures are swapped and the power switched on only after the
// shower step and one more frame.
constexpr SceneStep kScene27[] = {
    Hide(kFigure2), LightIntensity(0), Wait(0.2f), LightIntensity(2.04f), Wait(0.4f), Play(kSound1), LightIntensity(0), Wait(0.2f),
    LightIntensity(2.04f), Wait(0.1f), LightIntensity(0), Wait(0.2f), LightIntensity(1.04f), Wait(0.2f), LightIntensity(0), Wait(1.5f),
    Play(kSound2), Wait(3), Rotate(Cam, Y(-155), 1), Wait(3), Move(Cam, XYZ(-0.75f, -2.93f, 6.87f), 7, Q), OmenShower(20, 2), NextFrame(),
    Hide(kFigure1), Show(kFigure2), LightOp(kPowerOn), Stop(kSound2), Play(kSound3), Play(kSound4), Wait(5), PlacePlayer(), Stop(kSound4), End()};

// The light is out from 6.5 to 8.5 s, and figure2 is shown as the power returns. figure1's 8 s
// turn starts at 13.5 s and has had 7 s when the player is placed at 20.5 s; the camera's 5 s move
// ended 2 s before that.
constexpr SceneStep kScene28[] = {
    Hide(kFigure2), Wait(3), Move(Cam, X(9.57f), 3, L), Wait(3), ShakePosition(Cam, X(-20), 1), Play(kSound1), Wait(0.5f), LightIntensity(0), Wait(2),
    LightOp(kPowerOn), Show(kFigure2), Play(kSound2), Wait(0.5f), Play(kSound3), Wait(2), Rotate(Cam, Y(-45), 1), Wait(1.5f),
    Rotate(Cam, Y(-90), 1), Wait(1), Play(kSound4), Move(Cam, XYZ(-1.225f, -1.243f, 8.35f), 5, L), Rotate(kFigure1, Y(90), 8), Wait(7), PlacePlayer(),
    LevelPlayer(), Stop(kSound4), End()};

// The flicker of scene 27, then the three glances of scene 4. The figure starts its 6.5 s move at
// 6.3 s and no Wait follows: only the omen shower and one frame stand between it and PlacePlayer.
constexpr SceneStep kScene29[] = {
    Hide(kFigure), LightIntensity(0), Wait(0.2f), LightIntensity(2.04f), Wait(0.4f), Play(kSound1), LightIntensity(0), Wait(0.2f),
    LightIntensity(2.04f), Wait(0.1f), LightIntensity(0), Wait(0.2f), LightIntensity(1.04f), Wait(0.2f), LightIntensity(0), Wait(1.5f),
    Play(kSound2), Wait(0.5f), Rotate(Cam, Y(-45), 0.5f), Wait(0.5f), Rotate(Cam, Y(-125), 0.5f), Wait(0.5f), Rotate(Cam, Y(-90), 0.5f), Wait(0.5f),
    Wait(1.5f), Show(kFigure), Move(kFigure, X(8.55f), 6.5f, L), OmenShower(25, 1), NextFrame(), PlacePlayer(), Stop(kSound2), End()};

// The camera's tilt to -30 starts at 10.3 s, 2 s into the figure's 5 s move, and is done 1 s
// before the player is placed at 15.3 s. sound1 is played a second time with the figure, and the
// last Stop ends it.
constexpr SceneStep kScene30[] = {
    Hide(kFigure), Wait(0.3f), Play(kSound1), ShakePosition(Cam, X(-1), 1), Vibrate(), Wait(1), Move(Cam, XY(6.25f, -3.14f), 0.2f, Q), Play(kSound2),
    Wait(2.5f), Rotate(Cam, Y(10), 0.5f), Wait(0.5f), Rotate(Cam, Y(120), 1), Wait(1), Rotate(Cam, Y(90), 0.5f), Wait(3), Show(kFigure),
    Move(kFigure, XYZ(4.897f, 1.512f, 7), 5, L), Play(kSound1), Play(kSound3), Wait(2), Rotate(Cam, X(-30), 4), Wait(5), PlacePlayer(),
    LevelPlayer(), Stop(kSound1), End()};

// The sixth door takes 5 s to turn to 90, and the waits before the camera moves on are 2 + 4 s, so
// the door has stood open for 1 s. The closing 0.1 s turn takes it to 0 before the player is
// placed.
constexpr SceneStep kScene31[] = {
    Hide(kFigure2), Move(Cam, X(6.9f), 3, L), Wait(2.5f), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(180), 1), Wait(1.5f),
    Play(kSound3), Wait(3), Play(kSound4), Rotate(kSixthDoor, Y(90), 5), Wait(2), Stop(kSound3), Wait(4), Move(Cam, Z(5.5f), 2, L), Wait(4),
    Hide(kFigure1), Show(kFigure2), Play(kSound5), Play(kSound6), Wait(2.5f), Stop(kSound6), Rotate(kSixthDoor, Y(0), 0.1f), PlacePlayer(), End()};

// Opens like scenes 9 and 14, but the 20 s turn gets 17.5 s, from 9.5 s to the end of the waits at
// 27 s. As in scene 14, the fixed player position comes after PlacePlayer and the object is turned
// to -90 last.
constexpr SceneStep kScene32[] = {
    Wait(1), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(90), 1), Wait(3), Play(kSound3), Move(Cam, X(12.5f), 3, Q), Wait(5),
    Play(kSound4), Rotate(kTurningObject, Y(-180), 20), Wait(4), Wait(2), Stop(kSound3), Wait(4), Move(Cam, X(13.3f), 2, Q), Wait(5),
    Play(kSound5), Move(kFigure, X(14.3f), 0.2f), Wait(2.5f), PlacePlayer(), Position(kScenePlayer, 10.8f, -2.22f, 6.02f),
    Rotate(kTurningObject, Y(-90), 0.1f), End()};

// The colliders go off in the first step and on again in the last before End, so new steps that
// rely on them being off belong between the two. figure1 is shown for 5.5 s, from 8.5 to 14 s, and
// figure2 then replaces it.
constexpr SceneStep kScene33[] = {
    Colliders(kColliderObjects, false), Hide(kFigure1), Hide(kFigure2), Play(kSound1), Wait(0.5f), Play(kSound2), Rotate(Cam, Y(-180), 1), Wait(3),
    Play(kSound3), Rotate(Cam, X(-65), 5), Wait(5), Stop(kSound3), Show(kFigure1), Wait(0.5f), Rotate(Cam, X(0), 0.5f), Play(kSound4), Wait(5),
    Play(kSound1), Hide(kFigure1), Show(kFigure2), Wait(3), PlacePlayer(), Colliders(kColliderObjects, true), End()};

// Matches scene 4 up to the play of sound4, then drifts to -95 instead of -85. sound4 is stopped
// at 8.5 s, played again with the figure at 11.5 s and stopped once more after PlacePlayer.
constexpr SceneStep kScene34[] = {
    LightIntensity(0), Play(kSound1), Wait(0.5f), Play(kSound2), Play(kSound3), Rotate(Cam, Y(-45), 0.5f), Wait(0.5f), Rotate(Cam, Y(-125), 0.5f),
    Wait(0.5f), Rotate(Cam, Y(-90), 0.5f), Wait(0.5f), Wait(1.5f), Play(kSound4), Rotate(Cam, Y(-95), 5), Wait(5), Stop(kSound3), Stop(kSound4),
    Wait(3), Show(kFigure), Play(kSound1), Play(kSound4), Vibrate(), Wait(3), PlacePlayer(), Stop(kSound4), End()};

// No figure takes part: after the 5 s camera move the scene is carried by its sounds, through
// waits of 2.6, 3.5, 3.5 and 3 s, 17.6 s in all.
constexpr SceneStep kScene35[] = {
    Play(kSound1), Play(kSound2), Move(Cam, XYZ(7.35f, 0.151f, 7.48f), 5, Q), Wait(5), Stop(kSound2), Wait(2.6f), Stop(kSound1), Play(kSound3),
    Wait(3.5f), Play(kSound4), Wait(3.5f), Wait(3), PlacePlayer(), LevelPlayer(), Stop(kSound4), End()};
// clang-format on

// Scene 8 starts where the camera first looks from.
constexpr KE::Vector3 kScene8CameraAt{-1.18f, -2.9f, 8.0f};
// Euler angles in degrees, so the camera starts turned by 71 about the y axis.
constexpr KE::Vector3 kScene8CameraTurn{0.0f, 71.0f, 0.0f};

// Adds to the stored alpha and returns the whole colour, so repeated calls build up: from 0, two
// calls with 0.25 give 0.5. The cast to FirstGhostAction22 is unchecked, so only that scene may
// put this function in its cast.
KE::Color FirstGhostAction22_Fade(KE::TalvexBehaviour* scene, float add)
{
    auto* self = static_cast<FirstGhostAction22*>(scene);
    self->fadeColor.a += add;
    return self->fadeColor;
}

// Looks the material up again on each call, so figure must still be set and carry a renderer
// whenever this is used.
KE::Material* FirstGhostAction22_Material(FirstGhostAction22* self)
{
    return TalvexPtr(self->figure)->GetComponent<KE::Renderer>()->material();
}
} // namespace

// A member whose Start is the shared one; the cast follows the member's number.
#define FIRST_SCENE_PLAYS(N, ...) \
    void FirstGhostAction##N::Start() { FirstScene_Start(this); } \
    TalvexCoroutine FirstGhostAction##N::movieMain() { return FirstScene_Play(FirstScene_Cast(this) __VA_ARGS__, kScene##N); }

// Each line writes Start and movieMain for one scene. The arguments begin with a dot because they
// are chained onto FirstScene_Cast(this), and their order gives the part numbers: the first entry
// of Sounds is kSound1 whatever the field is called, as where scene 3 puts figure1. Scenes 8 and
// 22 have a Start of their own and are written out further down.
FIRST_SCENE_PLAYS(1, .Sounds({sound1, sound2}))
FIRST_SCENE_PLAYS(2, .Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(3, .Figures({figure1, figure2}).Sounds({figure1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(4, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(5, .Figures({figure}).Sounds({figure, sound2}))
FIRST_SCENE_PLAYS(6, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(7, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(9, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4, sound5}))
FIRST_SCENE_PLAYS(10, .Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(11, .Figures({figure}).Sounds({sound1, sound2}))
FIRST_SCENE_PLAYS(12, .Figures({figure1, figure2}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(13, .Figures({figure1, figure2}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(14, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4, sound5}))
FIRST_SCENE_PLAYS(15, .Figures({figure1, figure2, figure3}).Sounds({figure1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(16, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(17, .Figures({figure}).Sounds({sound1, sound2}))
FIRST_SCENE_PLAYS(18, .Figures({figure1, figure2, figure3}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(19, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(20, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(21, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(23, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(24, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(25, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(26, .Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(27, .Figures({figure1, figure2}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(28, .Figures({figure1, figure2}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(29, .Figures({figure}).Sounds({sound1, sound2}))
FIRST_SCENE_PLAYS(30, .Figures({figure}).Sounds({sound1, sound2, sound3}))
FIRST_SCENE_PLAYS(31, .Figures({figure1, figure2}).Sounds({sound1, sound2, sound3, sound4, sound5, sound6}))
FIRST_SCENE_PLAYS(32, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4, sound5}))
FIRST_SCENE_PLAYS(33, .Figures({figure1, figure2}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(34, .Figures({figure}).Sounds({sound1, sound2, sound3, sound4}))
FIRST_SCENE_PLAYS(35, .Sounds({sound1, sound2, sound3, sound4}))

// Scene 8 makes ghost 8's prop in the room and starts from a fixed pose.
void FirstGhostAction8::Start()
{
    // Fills the fields passed to it; ShowInterface below uses three of them, so this has to come
    // first.
    FirstScene_FindRoom(player, playerController, interfaceObject1, interfacePanel, interfaceObject2);
    prop = KE::Object::Instantiate<KE::GameObject>(KE::Resources::Load(GameNames::kGhostEffectAPrefab));
    prop->set_name(GameNames::kGhostEffectA);
    FirstScene_ShowInterface(interfaceObject1, interfacePanel, interfaceObject2, false);
    auto camera = TalvexPtr(sceneCamera)->transform();
    camera->set_position(kScene8CameraAt);
    camera->set_rotation(KE::Quaternion::Euler(kScene8CameraTurn));
    // Last, because movieMain puts prop into the cast as soon as it is called; started earlier,
    // the steps would get no prop.
    StartCoroutine(movieMain());
}

TalvexCoroutine FirstGhostAction8::movieMain()
{
    return FirstScene_Play(FirstScene_Cast(this).Figures({figure}).With(kProp, prop).Sounds({sound1, sound2, sound3}), kScene8);
}

// Scene 22's figure is see-through from the first frame until its fade.
void FirstGhostAction22::Start()
{
    FirstScene_Start(this);
    // Keeps the material's own red, green and blue and replaces only alpha, so the later fade adds
    // up from 0.
    fadeColor = FirstGhostAction22_Material(this)->color();
    fadeColor.a = 0.0f;
    FirstGhostAction22_Material(this)->set_color(fadeColor);
}

TalvexCoroutine FirstGhostAction22::movieMain()
{
    SceneCast cast = FirstScene_Cast(this).Figures({figure}).Sounds({sound1, sound2, sound3, sound4});
    // The FadeIn step of kScene22 takes its colours from this function; the casts of the other
    // scenes do not set one.
    cast.fade = FirstGhostAction22_Fade;
    return FirstScene_Play(cast, kScene22);
}

// ---- Registration ----

#define FIRST_SCENE_CLASS(N) TALVEX_SCRIPT_CLASS(FirstGhostAction##N, KE::TalvexBehaviour)
// The fields each scene registers first. sceneCamera is public and serialized; the others are
// marked not serialized, as they are filled at run time.
#define FIRST_SCENE_HEAD_FIELDS \
    TALVEX_FIELD(sceneCamera, kTalvexFieldPublic); \
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, player, interfaceObject1, interfacePanel, interfaceObject2)
// Kept apart from the head fields because it is registered after a scene's own references, and
// scene 17 has one more reference behind it.
#define FIRST_SCENE_CONTROLLER TALVEX_FIELD(playerController, kTalvexFieldPrivate | kTalvexFieldNotSerialized)
// Update is registered by name on the shared FirstScene_Update, so no scene class needs an Update
// of its own.
#define FIRST_SCENE_METHODS \
    TALVEX_METHODS(kTalvexMethodPrivate, Start, movieMain); \
    TALVEX_METHOD("Update", FirstScene_Update, kTalvexMethodPrivate)
// Public references, without the not-serialized flag. Their order often differs from the sound
// numbers, but the cast lines bind by field name, so it does not affect which sound a step plays.
#define REF(...) TALVEX_FIELDS(kTalvexFieldPublic, __VA_ARGS__)

// clang-format off
FIRST_SCENE_CLASS(1) { FIRST_SCENE_HEAD_FIELDS; REF(unused, sound2, sound1); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(2) { FIRST_SCENE_HEAD_FIELDS; REF(sound4, sound2, sound3, sound1); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(3) { FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound4, sound3, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(4) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2, sound4, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(5) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(6) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound4, sound2, sound3, sound1); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(7) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound3, sound2, sound1); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(8)
{
    // prop is made by Start, so it is private and not serialized, and it stands between the two
    // groups of references.
    FIRST_SCENE_HEAD_FIELDS; REF(figure); TALVEX_FIELD(prop, kTalvexFieldPrivate | kTalvexFieldNotSerialized); REF(sound1, sound2, sound3);
    FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS;
}
FIRST_SCENE_CLASS(9) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound5, sound3, sound2, sound1, sound4); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(10) { FIRST_SCENE_HEAD_FIELDS; REF(unused, sound4, sound2, sound3, sound1); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(11) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(12) { FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound1, sound3, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(13) { FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound1, sound2, sound4, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(14) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound5, sound3, sound2, sound1, sound4); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(15) { FIRST_SCENE_HEAD_FIELDS; REF(figure1, sound2, sound3, sound4, figure2, figure3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(16) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound3, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(17) { FIRST_SCENE_HEAD_FIELDS; REF(figure, unused, sound1, sound2); FIRST_SCENE_CONTROLLER; REF(unused2); FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(18)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, figure3, sound4, sound3, sound1, sound2); FIRST_SCENE_CONTROLLER;
    FIRST_SCENE_METHODS;
}
FIRST_SCENE_CLASS(19) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound3, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(20) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound4, sound3, sound1, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(21) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(22)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound4, sound2, sound3); FIRST_SCENE_CONTROLLER;
    // Working state of the fade, set by Start, so it is not serialized.
    TALVEX_FIELD(fadeColor, kTalvexFieldPrivate | kTalvexFieldNotSerialized); FIRST_SCENE_METHODS;
}
FIRST_SCENE_CLASS(23) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(24) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(25) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2, sound4, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(26) { FIRST_SCENE_HEAD_FIELDS; REF(sound1, sound3, sound2, sound4); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(27)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound3, sound2, sound4, sound1); FIRST_SCENE_CONTROLLER;
    // Scenes 27 and 29 are the two with an OmenShower step, and they alone register dispOMEN.
    FIRST_SCENE_METHODS; TALVEX_METHOD("dispOMEN", FirstScene_dispOMEN, kTalvexMethodPrivate);
}
FIRST_SCENE_CLASS(28)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound2, sound1, sound3, sound4); FIRST_SCENE_CONTROLLER;
    FIRST_SCENE_METHODS;
}
FIRST_SCENE_CLASS(29)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure, sound2, sound1); FIRST_SCENE_CONTROLLER;
    FIRST_SCENE_METHODS; TALVEX_METHOD("dispOMEN", FirstScene_dispOMEN, kTalvexMethodPrivate);
}
FIRST_SCENE_CLASS(30) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound2, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(31)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound1, sound6, sound4, sound5, sound2, sound3);
    FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS;
}
FIRST_SCENE_CLASS(32) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound5, sound3, sound2, sound1, sound4); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(33)
{
    FIRST_SCENE_HEAD_FIELDS; REF(figure1, figure2, sound1, sound2, sound4, sound3); FIRST_SCENE_CONTROLLER;
    FIRST_SCENE_METHODS;
}
FIRST_SCENE_CLASS(34) { FIRST_SCENE_HEAD_FIELDS; REF(figure, sound1, sound3, sound4, sound2); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
FIRST_SCENE_CLASS(35) { FIRST_SCENE_HEAD_FIELDS; REF(sound1, sound4, sound2, sound3); FIRST_SCENE_CONTROLLER; FIRST_SCENE_METHODS; }
// clang-format on
