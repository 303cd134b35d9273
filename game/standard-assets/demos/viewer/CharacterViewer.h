#pragma once
// The character viewer's scripts. characterRotate plays the character's clips from a row of ten
// buttons. Elf_Manager steps through character variants, animations, wands and pets with
// previous and next buttons: a wand and a pet on display, and (while an animation past the first
// plays) the same wand and pet held by the character. Manager orbits the viewer camera's pivot
// and zooms the camera with held buttons until the touch is released.
#include "scripting/engine/Animation.h"
#include "scripting/engine/Camera.h"

struct characterRotate : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* frog;   // its Animation plays the clips
TALVEX_PRIVATE:
    // Kept for the scenes that set them; the script reads none of them.
    KyrelEngine::Rect FpsRect;
    TalvexString* frpString;
    KyrelEngine::GameObject* instanceObj;
TALVEX_PUBLIC:
    TalvexArrayOf<KyrelEngine::GameObject*>* gameObjArray;
    TalvexArrayOf<KyrelEngine::AnimationClip*>* AniList;
TALVEX_PRIVATE:
    float minimum;
    float maximum;
    float touchNum;
    TalvexString* touchDirection;
    KyrelEngine::GameObject* Clown;

    void ctor();
    void Start();
    // Escape quits.
    void Update();
    void OnGUI();

    TALVEX_OBJECT(characterRotate);
};

struct Elf_Manager : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* Elf;   // the character root whose Animation plays
    TalvexArrayOf<TalvexString*>* aniname;
    TalvexArrayOf<KyrelEngine::GameObject*>* ElfChar;   // the variants
    // ElfWand and Wand are parallel (the held and the displayed wand of one index), as are
    // ElfPet and Pet.
    TalvexArrayOf<KyrelEngine::GameObject*>* ElfWand;
    TalvexArrayOf<KyrelEngine::GameObject*>* Wand;
    TalvexArrayOf<KyrelEngine::GameObject*>* ElfPet;
    TalvexArrayOf<KyrelEngine::GameObject*>* Pet;
    int32_t iElf;
    int32_t iWand;
    int32_t iPet;
    int32_t iani;

TALVEX_PRIVATE:
    void OnGUI();
TALVEX_PUBLIC:
    void Reset();
    void prevChar();
    void nextChar();
    void prevAni();
    void nextAni();
    void prevWand();
    void nextWand();
    void prevPet();
    void nextPet();

    TALVEX_OBJECT(Elf_Manager);

private:
    int32_t ViewerAnimationCount();
    TalvexString* ViewerAnimationName(int32_t index);
    void ViewerShowHeld();
    void ViewerShowAnimation();
    void ViewerShowCharacter();
    void ViewerShowWand();
    void ViewerShowPet();
};

struct Manager : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* CameraObj;   // the pivot that turns
    KyrelEngine::Camera* camera;          // whose field of view zooms
    // Set by the held buttons, cleared together by a release.
    bool left;
    bool right;
    bool cameraIn;
    bool cameraOut;

TALVEX_PRIVATE:
    void Start();
    void Update();
    void OnGUI();

    TALVEX_OBJECT(Manager);
};
