#pragma once
// Process start and end of the engine runtime. RuntimeInitialize runs once: it records the
// main thread, sets up the main thread's temporary allocator (which switches label routing
// on), runs the start-up callbacks and registers RuntimeCleanup for process exit. It returns
// false (the error is in the log) when the start-up callbacks could not all run.
bool RuntimeInitialize();
// Runs once (also at process exit): clean-up callbacks, current directory reset, final
// memory maintenance, main-thread allocator clean-up.
void RuntimeCleanup();
bool IsRuntimeInitialized();
