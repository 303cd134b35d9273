#pragma once
// Fixed-size arrays of plain callbacks through which a few engine events reach whichever
// modules care, without the code that raises the event knowing any module:
//
//   GetGlobalCallbacks().levelLoaded.Register(&ResetParticleEmitters);   // class init callback
//   GetGlobalCallbacks().levelLoaded.Unregister(&ResetParticleEmitters); // class clean-up
//   GetGlobalCallbacks().levelLoaded.Invoke();                           // after a level load
//
// Main thread only. The instance is plain zero-initialised data, so it is usable from any
// static initialiser regardless of order.

typedef void (*GlobalCallback)();

struct CallbackArray
{
    enum { kSlotCount = 6 };

    // Stores the function in the first free slot. The same function may be stored more than
    // once. With every slot taken the function is not stored and an error is reported.
    void Register(GlobalCallback function);
    // Frees every slot that holds the function.
    void Unregister(GlobalCallback function);
    // Calls every stored function in slot order.
    void Invoke() const;

    // A slot is free when it is null.
    GlobalCallback slots[kSlotCount];
};

// Eight arrays in a fixed order; arrays 3, 4, 6 and 7 are not used.
struct GlobalCallbacks
{
    // After a level load, right after "OnLevelWasLoaded" went to all active game objects.
    CallbackArray levelLoaded;
    // Never invoked; the animation module keeps its cache clean-up here.
    CallbackArray animationStartup;
    // At the end of unloading the previous level's objects and level managers.
    CallbackArray levelObjectsUnloaded;
    CallbackArray unused3;
    CallbackArray unused4;
    // Last step of the graphics initialisation, after the message tables are built.
    CallbackArray graphicsInitialized;
    CallbackArray unused6;
    CallbackArray unused7;
};

GlobalCallbacks& GetGlobalCallbacks();
