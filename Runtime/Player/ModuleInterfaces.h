#pragma once
// The registry of the optional modules' interfaces. The core reaches audio, 3D physics and
// raycasts, terrain, the animator runtime and legacy animation networking only through these
// pointers: each module sets its own when it starts and clears it with null at clean-up;
// readers fetch the pointer each time and skip their work when it is null. A second
// registration replaces the first. The physics interface lives with the physics seam
// (Runtime/Physics/PhysicsModuleInterface.h), which the object model already reads.

// The interfaces of the other modules are specified with their modules; the registry only
// carries their pointers.
class IAnimationStateNetworkProvider;
class IRaycast;
class ITerrainManager;
class IAnimation;

// The operations of the audio module the player calls.
class IAudio
{
public:
    virtual ~IAudio() {}
    // Pauses or resumes all audio.
    virtual void SetPause(bool pause) = 0;
    // Once per fixed step.
    virtual void FixedUpdate() = 0;
    // Once per frame.
    virtual void Update() = 0;
    // On quit: every video texture stops, then is unloaded from and uploaded to the device again.
    virtual void ResetVideoTextures() = 0;
    // Once per frame while the device is valid.
    virtual void UpdateVideoTextures() = 0;
    // Before a level unload.
    virtual void OnLevelLoadVideoTextures() = 0;
};

void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetRaycastInterface(IRaycast* raycast);
IRaycast* GetRaycastInterface();
void SetTerrainManagerInterface(ITerrainManager* terrain);
ITerrainManager* GetTerrainManagerInterface();
void SetAudioInterface(IAudio* audio);
IAudio* GetAudioInterface();
void SetAnimationInterface(IAnimation* animation);
IAnimation* GetAnimationInterface();

// A raycast segment: a tag and its two end points.
struct RaycastSegment
{
    int tag;
    float start[3];
    float end[3];
};

// The smallest box (minimum and maximum corners) holding both points of every segment; for no
// segments the inverted infinite box (+inf minimum, -inf maximum).
void ComputeSegmentBounds(const RaycastSegment* segments, int count, float minimum[3], float maximum[3]);
// Whether the segment's box overlaps any of the boxes, each given as centre then extents
// (six floats per box).
bool SegmentOverlapsAnyBox(const RaycastSegment& segment, const float* boxes, int count);
