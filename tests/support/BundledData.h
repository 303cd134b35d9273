#pragma once
// The bundled default data folder the build writes (kyrel-mkdata, target kyrel-data) and the
// application folder holding it, by the absolute paths the build gives: suites read them from
// any working directory. A suite that reads them depends on kyrel-data (tests/CMakeLists.txt
// finds the suites by these names).
const char* BundledDataFolder();
const char* BundledApplicationFolder();

// The source tree's root and the build folder (which holds the tools, kyrel-shader and its
// kin), likewise absolute.
const char* SourceRootFolder();
const char* BuildFolder();
