/*
 * Fills a module record with the start-up and clean-up functions of the temporary texture pool and
 * the hook that releases its long-unused textures.
 */
#include "Runtime/Graphics/RenderTexturesModule.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Player/Interface/ModuleRecord.h"

namespace
{
// Free textures unused for this many frames are released.
const int kTempRenderTextureMaxAge = 15;

// Wraps the release call because the hook passes no arguments, so pool and age limit are supplied
// here.
void ReleaseUnusedTempRenderTexturesOfTheFrame()
{
    ReleaseUnusedTempRenderTextures(GetTempRenderTexturePool(), kTempRenderTextureMaxAge);
}
} // namespace

void InstallRenderTexturesModule(ModuleInstallation& installation)
{
    installation.startup = &CreateTempRenderTexturePool;
    installation.cleanup = &DeleteTempRenderTexturePool;
    installation.hooks.releaseUnusedTempRenderTextures = &ReleaseUnusedTempRenderTexturesOfTheFrame;
}
