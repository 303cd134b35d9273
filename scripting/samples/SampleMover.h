#pragma once
// SampleMover: the script component of the default data's first level, and the model of how a
// script is written. Every Update it moves its game object by its step (doubled after the fourth
// Update) and notes where it went in a list of the last positions. A touch (OnMouseDown) starts
// its vanishing: it shrinks away over fadeSeconds, lingers a moment, tells whoever listens to the
// static event Vanished, and destroys its game object. step, fadeSeconds and maxVisited are
// serialized fields: the data gives them.
//
// A script is a plain struct deriving from its managed base, its fields first (managed
// references the collector sees), its methods as members. Inside them the engine's API reads as
// its managed form does (scripting/engine/ScriptMembers.h):
//   transform()->position()                    properties: name() to read, set_name(v) to write
//   GetComponent<KE::Camera>()->set_enabled(true)
//   KE::Time::deltaTime(), KE::Debug::Log(...)   statics through the class
//   a + b * 2.0f                               the value types' operators
//   TalvexStr("moved ", updates, " times")     string concatenation, numbers as managed code formats them
//   other->add_pressed(TalvexHandler<&SampleMover::OnPressed>(this))    event += method
// A member returning an object returns a TalvexRef, so a null anywhere in a chain raises
// System.NullReferenceException as the managed code would. The registration is generated from
// this declaration (tools/gen-script-registration.py; the .cpp includes SampleMover.talvex.h at
// its end): the fields in order, the public methods, the statics of SampleMoverStatics. What C++
// does not say is marked where it is declared, in the managed spelling: TALVEX_PRIVATE: for the
// private members that follow (the label is `public:` in C++), TALVEX_NONSERIALIZED for a field
// the data does not give, a C++ private: section for helpers that are not registered.
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/List.h"

struct SampleMover;
// public static event Action<SampleMover> Vanished: raised just before a mover destroys its game
// object.
typedef TalvexAction1<SampleMover*> SampleMoverVanishedHandler;
struct SampleMoverStatics
{
TALVEX_PRIVATE:
    SampleMoverVanishedHandler* Vanished;
};

struct SampleMover : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector3 step;   // added to the position every Update
    float fadeSeconds;           // how long the vanishing shrinks the game object
    int32_t maxVisited;          // how many of the last positions `visited` keeps
TALVEX_PRIVATE:
    int32_t updates;
    bool vanishing;              // set by the touch: Update no longer moves it
    TALVEX_NONSERIALIZED TalvexList<KyrelEngine::Vector3>* visited; // the last positions, oldest first

    void Awake();
    void Update();
    void OnMouseDown();
    TalvexCoroutine Vanish();
TALVEX_PUBLIC:
    static void add_Vanished(SampleMoverVanishedHandler* handler);
    static void remove_Vanished(SampleMoverVanishedHandler* handler);

    TALVEX_OBJECT(SampleMover);

private:
    void RememberVisit(KyrelEngine::Vector3 position);
    static SampleMoverStatics* Statics();
};
