#pragma once
// Class identifiers of the classes that only tests, fuzz targets and benchmarks define, in one
// list: engine classes are named by Runtime/BaseClasses/ClassIDs.h, these by this list. Within
// one program no two classes may share an identifier, and a program that registers the shared
// engine stand-ins (tests/support/EngineStandIns.h) uses only identifiers that no engine class
// has; the Serialize suite, the fuzz target and the benchmarks register no stand-ins.
//
// Identifiers the engine class table leaves free and no class takes (7, 10, 14) serve the tests
// that need an unregistered identifier.

// Shared support: the transform suites' components (TransformTestSupport.h).
constexpr int kTestClassID_TransformRecorder = 31;
constexpr int kTestClassID_TransformPlain = 32;

// The BaseClasses program.
constexpr int kTestClassID_ScriptedBehaviour = 151;
constexpr int kTestClassID_MsgReceiver = 172;
constexpr int kTestClassID_MsgDerived = 173;
constexpr int kTestClassID_MsgGrandchild = 174;
constexpr int kTestClassID_MsgWrongParameter = 175;
constexpr int kTestClassID_MsgScripted = 176;
constexpr int kTestClassID_MsgScriptedDerived = 177;
constexpr int kTestClassID_MsgSilent = 178;
constexpr int kTestClassID_UserRecorder = 179;
constexpr int kTestClassID_QueryListener = 187;
constexpr int kTestClassID_CloneProbe = 188;
constexpr int kTestClassID_LifecycleProbe = 200;
constexpr int kTestClassID_RegistryRecorder = 210;
constexpr int kTestClassID_RegistryOwner = 211;
constexpr int kTestClassID_PPtrHolder = 215;

// The Physics2D program.
constexpr int kTestClassID_ContactRecorder2D = 172;

// The Player program.
constexpr int kTestClassID_AppListener = 216;
constexpr int kTestClassID_LevelListener = 216;      // the level-loading program, which has no AppListener
constexpr int kTestClassID_UnusedAssetsHolder = 217; // the unused-assets program
constexpr int kTestClassID_UnusedAssetsUser = 218;
constexpr int kTestClassID_UnusedAssetsLoader = 219;

// The Serialize program.
constexpr int kTestClassID_ThreadedLoadingItem = 191;
constexpr int kTestClassID_ThreadedLoadingManager = 192;
constexpr int kTestClassID_SerializedFileRecord = 230;
constexpr int kTestClassID_PersistentManagerItem = 231;
constexpr int kTestClassID_RoundTripRecord = 232;
constexpr int kTestClassID_MemoryStreamShape = 233;
constexpr int kTestClassID_MemoryStreamOther = 234;
constexpr int kTestClassID_MemoryStreamScripted = 235;

// The animator bindings program.
constexpr int kTestClassID_AnimatedProbe = 200;

// The rendering and mesh programs (tests/support/RenderingTestSupport.h).
constexpr int kTestClassID_TestRenderer = 34;
constexpr int kTestClassID_TestCamera = 35;

// The serialized-file fuzz target (its seed corpus names these).
constexpr int kTestClassID_FuzzNamed = 230;
constexpr int kTestClassID_FuzzContainers = 231;

// The benchmarks, one program each.
constexpr int kTestClassID_BenchMover = 200;
constexpr int kTestClassID_BenchLink = 201;
constexpr int kTestClassID_BenchStats = 202;
constexpr int kTestClassID_BenchReceiver = 200;
constexpr int kTestClassID_BenchSilent = 201;
constexpr int kTestClassID_BenchItem = 230;
