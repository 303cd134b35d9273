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
    // Kept for the scenes that set them; the script reads none of them.
    KyrelEngine::Rect FpsRect;
    TalvexString* frpString;
    KyrelEngine::GameObject* instanceObj;
    TalvexArrayOf<KyrelEngine::GameObject*>* gameObjArray;
    TalvexArrayOf<KyrelEngine::AnimationClip*>* AniList;
    float minimum;
    float maximum;
    float touchNum;
    TalvexString* touchDirection;
    KyrelEngine::GameObject* Clown;
    TALVEX_OBJECT(characterRotate);
};

void characterRotate_ctor(characterRotate* self);
void characterRotate_Start(characterRotate* self);
// Escape quits.
void characterRotate_Update(characterRotate* self);
void characterRotate_OnGUI(characterRotate* self);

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
    TALVEX_OBJECT(Elf_Manager);
};

void Elf_Manager_OnGUI(Elf_Manager* self);
void Elf_Manager_Reset(Elf_Manager* self);
void Elf_Manager_prevChar(Elf_Manager* self);
void Elf_Manager_nextChar(Elf_Manager* self);
void Elf_Manager_prevAni(Elf_Manager* self);
void Elf_Manager_nextAni(Elf_Manager* self);
void Elf_Manager_prevWand(Elf_Manager* self);
void Elf_Manager_nextWand(Elf_Manager* self);
void Elf_Manager_prevPet(Elf_Manager* self);
void Elf_Manager_nextPet(Elf_Manager* self);

struct Manager : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* CameraObj;   // the pivot that turns
    KyrelEngine::Camera* camera;          // whose field of view zooms
    // Set by the held buttons, cleared together by a release.
    bool left;
    bool right;
    bool cameraIn;
    bool cameraOut;
    TALVEX_OBJECT(Manager);
};

void Manager_Start(Manager* self);
void Manager_Update(Manager* self);
void Manager_OnGUI(Manager* self);
