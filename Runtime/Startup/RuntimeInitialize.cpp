// TEMPORARY stand-in until the start-up registry lands.
#include "Runtime/Startup/RuntimeInitialize.h"
static bool s_Initialized;
void RuntimeInitialize() { s_Initialized = true; }
void RuntimeCleanup() { s_Initialized = false; }
bool IsRuntimeInitialized() { return s_Initialized; }
