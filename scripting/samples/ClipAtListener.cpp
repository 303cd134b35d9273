/*
 * Looks up an AudioClip by type when the script starts, hands it to PlayClipAtPoint with the
 * position of the script's own transform, and registers the start function under its managed name.
 */
#include "scripting/samples/ClipAtListener.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"

namespace
{
void ClipAtListener_Start(ClipAtListener* self)
{
    auto* clip = TalvexCast<KyrelEngine::AudioClip>(KyrelEngine::Object_FindObjectOfType(KyrelEngine::TypeOf<KyrelEngine::AudioClip>()));
    KyrelEngine::AudioSource_PlayClipAtPoint(clip, KyrelEngine::Transform_get_position(KyrelEngine::Component_get_transform(self)));
}
} // namespace

#include "ClipAtListener.talvex.h"

TALVEX_MORE_OF(ClipAtListener)
{
    TALVEX_METHOD("Start", ClipAtListener_Start, kTalvexMethodPrivate);
}
