/*
 * Wraps kit DSPs for the built-in filter components and for script behaviours. A component creates
 * its DSP on demand and bypasses it while disabled. A script filter registers itself as its DSP's
 * user data, through which the static Read callback finds it and passes each block to the script
 * in a managed array. The script behaviours reach this code only through function pointers
 * installed at the end, which check each filter against a set of those created here before using
 * it.
 */
#include "Runtime/Audio/AudioFilter.h"
#include <cstring>
#include <unordered_set>
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptFilterBuffers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingThreadAttachment.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "talvex/TalvexMetadata.h"

IMPLEMENT_CLASS(AudioFilter)
KYREL_REGISTER_BUILT_CLASS(AudioFilter)

AudioFilter::AudioFilter(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_DSPType(kNoDSPType), m_DSP(nullptr)
{
}

AudioFilter::~AudioFilter()
{
    ReleaseDSP();
}

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)

void AudioFilter::AwakeAfterLoad(AwakeMode mode)
{
    // The fields have just been loaded, so an existing DSP is brought up to date with them.
    Super::AwakeAfterLoad(mode);
    Apply();
}

// May return null, for instance before the audio manager has started; a later call then tries
// again.
audiokit::DSP* AudioFilter::GetDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

// Does nothing when a DSP exists, when the subclass has set no type, or when the kit is not
// running, so it can be called at any time.
void AudioFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_DSP != nullptr || m_DSPType == kNoDSPType || manager == nullptr || !manager->IsStarted())
        return;
    manager->GetSystem()->createDSPByType(m_DSPType, &m_DSP);
    if (m_DSP == nullptr)
        return;
    // A filter that is disabled when its DSP is made must not be heard until AddToManager lifts
    // the bypass.
    m_DSP->setBypass(!GetEnabled());
    // A DSP made again after a kit restart starts from the kit's defaults: it gets the
    // filter's settings at once.
    Apply();
}

// Clearing the pointer lets the next GetDSP create a new DSP.
void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        m_DSP->release();
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    GetDSP();
    // A DSP kept from an earlier enabling may hold old settings, so they are sent before the
    // bypass is lifted.
    Apply();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

// The DSP is kept and only bypassed, so enabling the filter again needs no new one.
void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

// ---- Script filters ----------------------------------------------------------------------------

AudioCustomFilter::AudioCustomFilter(TalvexBehaviour& behaviour) : m_DSP(nullptr), m_Behaviour(behaviour), m_PlayingSource(nullptr)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

// Called by the constructor and again by GetOrCreateDSP, because the kit may not be running when
// the behaviour is made.
void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_DSP != nullptr || manager == nullptr || !manager->IsStarted())
        return;
    audiokit::DSPDescription description;
    description.read = &AudioCustomFilter::Read;
    // Read and GetCustomFilterOfDSP get back to this object through the user data, so it must stay
    // at its address until Cleanup has released the DSP.
    description.userdata = this;
    const int result = manager->GetSystem()->createDSP(&description, &m_DSP);
    if (result != 0)
    {
        AudioManager::ReportKitResult(result);
        m_DSP = nullptr;
        return;
    }
    // Stays out of the sound until the setDSPBypass seam enables it.
    m_DSP->setBypass(true);
}

audiokit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

// The source playing through this filter is stopped before its DSP goes away. A second call finds
// no DSP and returns.
void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    m_PlayingSource = nullptr;
    // The kit's release waits for a block being mixed: no read of this filter runs after it.
    AudioManager::ReportKitResult(m_DSP->release());
    m_DSP = nullptr;
}

// Runs on the kit's mixer thread for each block. The script edits the array in place, and the
// result is copied out only when the call succeeded; each early return leaves the output as it
// was, which is the unfiltered input.
int AudioCustomFilter::Read(audiokit::DSPState* state, float* in, float* out, unsigned length, int inchannels, int)
{
    void* user = nullptr;
    state->instance->getUserData(&user);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(user);
    if (filter == nullptr)
        return 0;
    TalvexBehaviour& behaviour = filter->m_Behaviour;
    if (!behaviour.GetEnabled())
        return 0; // the output already holds the input
    ScriptingThreadScope scope(GetScriptingDomain());
    // Samples of all channels together: a block of 1024 with 2 channels gives 2048 floats.
    const size_t n = size_t(length) * size_t(inchannels);
    AudioManager* manager = GetAudioManagerPtr();
    ScriptingArrayPtr data = GetScriptFilterBuffer(manager != nullptr ? manager->GetScriptFilterBuffers() : nullptr, n);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    const ScriptingMethod method = behaviour.GetMethod(kScriptOnAudioFilterRead);
    if (data == nullptr || instance == nullptr || method.IsNull())
        return 0;
    float* elements = static_cast<float*>(GetScriptingArrayElementAddress(data, 0, sizeof(float)));
    std::memcpy(elements, in, n * sizeof(float));
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.logContext = behaviour.GetInstanceID();
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(data));
    invocation.AddInt(inchannels);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    // After an exception the array may be half processed, so the block passes through unfiltered
    // instead.
    if (exception == nullptr)
        std::memcpy(out, elements, n * sizeof(float));
    return 0;
}

// The user data is cast without a type check, so pass only a DSP whose user data is a script
// filter or null.
AudioCustomFilter* GetCustomFilterOfDSP(audiokit::DSP* dsp)
{
    if (dsp == nullptr)
        return nullptr;
    audiokit::DSPDescription* unused = nullptr;
    (void)unused;
    void* user = nullptr;
    if (dsp->getUserData(&user) != 0)
        return nullptr;
    return static_cast<AudioCustomFilter*>(user);
}

// ---- Shared buffers ------------------------------------------------------------------------------

namespace
{
ScriptingClassPtr AudioFloatClass()
{
    return TalvexGetPrimitiveClass(kTalvexTypeR4);
}
} // namespace

// The GC handles keep both arrays alive while native code holds them; a handle of 0 means its
// array could not be made. The caller owns the result and frees it with
// DestroyAudioScriptFilterBuffers.
AudioScriptFilterBuffers* CreateAudioScriptFilterBuffers(size_t lengthA, size_t lengthB)
{
    AudioScriptFilterBuffers* buffers = new AudioScriptFilterBuffers();
    buffers->lengthA = lengthA;
    buffers->lengthB = lengthB;
    ScriptingArrayPtr a = CreateScriptingArray(AudioFloatClass(), sizeof(float), int(lengthA));
    ScriptingArrayPtr b = CreateScriptingArray(AudioFloatClass(), sizeof(float), int(lengthB));
    buffers->handleA = a != nullptr ? CreateGCHandle(reinterpret_cast<ScriptingObjectPtr>(a)) : 0;
    buffers->handleB = b != nullptr ? CreateGCHandle(reinterpret_cast<ScriptingObjectPtr>(b)) : 0;
    return buffers;
}

void DestroyAudioScriptFilterBuffers(AudioScriptFilterBuffers* buffers)
{
    if (buffers == nullptr)
        return;
    if (buffers->handleA != 0)
        FreeGCHandle(buffers->handleA);
    if (buffers->handleB != 0)
        FreeGCHandle(buffers->handleB);
    delete buffers;
}

// The shared array is used only when its length is exactly n, since the script sees the array's
// own length. With lengthB 2048, a stereo block of 1024 reuses it, while a mono one gets a new
// array at each call.
ScriptingArrayPtr GetScriptFilterBuffer(AudioScriptFilterBuffers* buffers, size_t n)
{
    if (buffers != nullptr && buffers->handleB != 0 && buffers->lengthB == n)
        return reinterpret_cast<ScriptingArrayPtr>(GetGCHandleTarget(buffers->handleB));
    // The array length is passed as an int, so a larger count would not survive the cast.
    if (n > size_t(INT32_MAX))
        return nullptr;
    return CreateScriptingArray(AudioFloatClass(), sizeof(float), int(n));
}

// ---- Behaviour seams -----------------------------------------------------------------------------

namespace
{
// The filters this module made: a behaviour may hold one made by seams installed before the
// module's (a test's), which the module must neither use nor free.
std::unordered_set<void*>& AudioSeamFilters()
{
    static std::unordered_set<void*> filters;
    return filters;
}
// Looks the pointer up by value without dereferencing it, so a foreign filter or null simply gives
// null.
AudioCustomFilter* AudioSeamOwnFilter(void* filter)
{
    return AudioSeamFilters().count(filter) != 0 ? static_cast<AudioCustomFilter*>(filter) : nullptr;
}
void* AudioSeamCreateFilter(TalvexBehaviour& behaviour)
{
    AudioCustomFilter* filter = new AudioCustomFilter(behaviour);
    AudioSeamFilters().insert(filter);
    return filter;
}
// A filter that is not in the set is left alone. The entry is erased along with the object so that
// a later filter at the same address is not mistaken for it.
void AudioSeamDestroyFilter(void* filter)
{
    if (AudioCustomFilter* own = AudioSeamOwnFilter(filter))
    {
        AudioSeamFilters().erase(filter);
        delete own;
    }
}
// Creates the DSP if needed, unlike the next function, which only reports the one that exists.
void* AudioSeamGetFilterDSP(void* filter)
{
    AudioCustomFilter* own = AudioSeamOwnFilter(filter);
    return own != nullptr ? own->GetOrCreateDSP() : nullptr;
}
void* AudioSeamGetExistingFilterDSP(void* filter)
{
    AudioCustomFilter* own = AudioSeamOwnFilter(filter);
    return own != nullptr ? own->GetDSP() : nullptr;
}
void AudioSeamSetBypass(void* dsp, bool bypass)
{
    audiokit::DSP* kitDSP = static_cast<audiokit::DSP*>(dsp);
    kitDSP->setBypass(bypass);
    if (bypass)
        return;
    // A script component gets its script after it joined its game object, so the source's and
    // the listener's "OnDidAddComponent" found no filter yet: its enabling wires it in.
    void* user = nullptr;
    kitDSP->getUserData(&user);
    AudioCustomFilter* filter = AudioSeamOwnFilter(user);
    // A DSP that is not one of this module's script filters yields no game object, and the loop
    // below does not run.
    GameObject* go = filter != nullptr ? filter->GetBehaviour().GetGameObject() : nullptr;
    for (int i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentAtIndex(i);
        if (AudioSource* source = dynamic_cast<AudioSource*>(component))
            source->AttachFilters();
        else if (AudioListener* listener = dynamic_cast<AudioListener*>(component))
        {
            // A listener that is disabled or on an inactive object is skipped; sources are asked
            // to attach in either case.
            if (listener->GetEnabled() && go->IsActive())
                listener->ApplyFilters();
        }
    }
}
} // namespace

AudioCustomFilter* GetModuleCustomFilter(void* filter)
{
    return AudioSeamOwnFilter(filter);
}

void InstallAudioBehaviourSeams()
{
    // Starts from the current seams so that those belonging to other modules are kept; removal
    // below works the same way.
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    seams.createAudioCustomFilter = &AudioSeamCreateFilter;
    seams.destroyAudioCustomFilter = &AudioSeamDestroyFilter;
    seams.getAudioCustomFilterDSP = &AudioSeamGetFilterDSP;
    seams.getExistingAudioCustomFilterDSP = &AudioSeamGetExistingFilterDSP;
    seams.setDSPBypass = &AudioSeamSetBypass;
    SetTalvexBehaviourSeams(&seams);
}

void RemoveAudioBehaviourSeams()
{
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    seams.createAudioCustomFilter = nullptr;
    seams.destroyAudioCustomFilter = nullptr;
    seams.getAudioCustomFilterDSP = nullptr;
    seams.getExistingAudioCustomFilterDSP = nullptr;
    seams.setDSPBypass = nullptr;
    SetTalvexBehaviourSeams(&seams);
}
