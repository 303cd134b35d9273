#pragma once
// The scripting manager of a benchmark program: made over the named managed images and awoken
// as if loaded from disk. The engine must be initialised first.
#include <initializer_list>

class TalvexManager;

TalvexManager* AwakeBenchScripting(std::initializer_list<const char*> assemblies);

// The start of a scripting benchmark: the managed runtime over the working folder, the engine,
// the message handler tables, then the scripting manager over the named images as above.
TalvexManager* StartBenchScripting(std::initializer_list<const char*> assemblies);
