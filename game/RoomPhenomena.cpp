/*
 * Plays the room's small effects, some as coroutines that wait between steps (doors, light
 * flicker, blood), others through timers or flags that Update checks each frame (pictures, thrown
 * objects, trash bag). Calls such as openAndClose or startPowerDown only start a sequence, which
 * then drives the components of its own object. The hand and blood prefabs share one fade over
 * objects found by tag and destroy themselves after it ends.
 */
#include "game/RoomPhenomena.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "game/UserData.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Dictionary.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

// The blood fade: its passes, the alpha each takes and the wait between them.
constexpr int32_t kBloodFadePasses = 149;
// 149 passes of 0.01 take 1.49 in all, more than a full alpha of 1, so opaque blood ends below
// zero.
constexpr float kBloodFadeStep = 0.01f;
constexpr float kBloodFadeWait = 0.01f;
// The blood prefab waits this long before it fades.
constexpr float kBloodWait = 7.0f;
// A picture frame returns to its first picture this long after its last change.
constexpr float kPictureReturn = 10.0f;

template<typename T>
T* Phenomena_Own(KE::Component* self)
{
    return &*TalvexPtr(self->GetComponent<T>());
}

} // namespace

void PhotoFrame::Show()
{
    TalvexArrayOf<KE::GameObject*>* pictures = &*TalvexPtr(this->pictures);
    for (intptr_t i = 0; i < intptr_t(pictures->length); ++i)
        TalvexArrayGet(pictures, i)->SetActive(i == index);
}

void AppearBloodHand::Show(KE::GameObject* hand)
{
    hand->SetActive(true);
    if (!UserData::instance()->data->SEOn)
        return;
    KE::GameObject* sound = KE::GameObject::Find(GameNames::kObjectHandSound);
    TalvexPtr(sound)->GetComponent<KE::AudioSource>()->Play();
}

void LightEffect::Set(float intensity)
{
    Phenomena_Own<KE::Light>(this)->set_intensity(intensity);
}

void DoorController::PlayClip(int32_t which)
{
    KE::AudioSource* source = Phenomena_Own<KE::AudioSource>(this);
    // `which` is 0 when the door starts to open and 1 once it has closed.
    TalvexString* key = TalvexStringNew(GameNames::kDoorClips[soundSet == 0 ? 0 : 1][which]);
    source->set_clip(TalvexPtr(Main::Statics()->sm)->clip->Item(key));
    source->Play();
}

void DoorController::Turn(float step)
{
    const float degrees = float(direction) * step;
    transform()->Rotate(axis == 0 ? KE::Vector3{0.0f, degrees, 0.0f} : KE::Vector3{0.0f, 0.0f, degrees});
}

void DoorController::ctor()
{
    openTime = 7.0f;
    cycles = 1.0f;
}

void DoorController::Start()
{
    angle = 0.0f;
}

void DoorController::openAndClose()
{
    if (busy)
        return;
    // Set before the coroutine starts, since doorProcess first waits out startDelay and a second
    // call in that time would start another process on the same door.
    busy = true;
    StartCoroutine(doorProcess());
}

TalvexCoroutine DoorController::doorProcess()
{
    co_yield KE::WaitForSeconds::New(startDelay);
    // `cycles` is a float, so 1.5 gives two rounds. busy drops at a round's end and rises again
    // here with no yield between, so no call slips in.
    for (int32_t done = 0; float(done) < cycles; ++done)
    {
        busy = true;
        auto door = collider();
        door->set_enabled(false);
        PlayClip(0);
        // The last step may pass 90, and angle keeps the excess so that closing undoes the same
        // turn: in steps of 4 degrees the door opens to 92 in 23 frames and closes in 23.
        while (angle < 90.0f)
        {
            const float step = speed * KE::Time::deltaTime();
            angle += step;
            Turn(step);
            co_yield nullptr;
        }
        co_yield KE::WaitForSeconds::New(openTime);
        direction = -direction;
        while (angle > 0.0f)
        {
            const float step = speed * KE::Time::deltaTime();
            angle -= step;
            Turn(step);
            co_yield nullptr;
        }
        direction = -direction;
        busy = false;
        door->set_enabled(true);
        PlayClip(1);
    }
}

void LightEffect::powerOff()
{
    Set(0.0f);
}

void LightEffect::powerSave()
{
    Set(1.5f);
    Phenomena_Own<KE::Light>(this)->set_range(16.5f);
}

void LightEffect::powerOn()
{
    Set(1.04f);
    Phenomena_Own<KE::Light>(this)->set_range(20.0f);
}

void LightEffect::startPowerDown()
{
    StartCoroutine(powerDown());
}

TalvexCoroutine LightEffect::powerDown()
{
    // The flicker: each intensity and how long it holds.
    static const float kSteps[][2] = {{0.0f, 0.2f}, {2.04f, 0.4f}, {0.0f, 0.2f}, {2.04f, 0.1f}, {0.0f, 0.2f}, {1.04f, 0.2f}, {0.0f, 6.0f}};
    // Lasts 7.3 seconds, the final 6 dark. It ends at powerOn's intensity but leaves the range as
    // it was.
    for (const auto& step : kSteps)
    {
        Set(step[0]);
        co_yield KE::WaitForSeconds::New(step[1]);
    }
    Set(1.04f);
}

void AppearBloodHand::startHand()
{
    StartCoroutine(HandViewTime());
}

TalvexCoroutine AppearBloodHand::HandViewTime()
{
    KE::GameObject* const hands[] = {hand1, hand2, hand3, hand4, hand5, hand6};
    static const float kWaits[] = {1.0f, 0.3f, 0.2f, 0.18f, 0.15f, 7.0f};
    // The hands appear at 0, 1, 1.3, 1.5, 1.68 and 1.83 seconds; the last wait of 7 puts the fade
    // at about 8.83.
    for (int i = 0; i < 6; ++i)
    {
        Show(hands[i]);
        co_yield KE::WaitForSeconds::New(kWaits[i]);
    }
    co_yield StartCoroutine(RoomPhenomena_BloodFade());
    KE::Object::Destroy(gameObject());
}

void BloodEffect::Start()
{
    StartCoroutine(FadeOut());
}

TalvexCoroutine BloodEffect::FadeOut()
{
    co_yield KE::WaitForSeconds::New(kBloodWait);
    co_yield StartCoroutine(RoomPhenomena_BloodFade());
    KE::Object::Destroy(gameObject());
}

TalvexCoroutine RoomPhenomena_BloodFade()
{
    // Blood spawned after this search is not part of the fade. Fades that overlap each subtract
    // from the objects they share, which then fade faster.
    TalvexArrayOf<KE::GameObject*>* blood = KE::GameObject::FindGameObjectsWithTag(GameNames::kBloodTag);
    co_yield KE::WaitForSeconds::New(kBloodFadeWait);
    for (int32_t pass = 0; pass < kBloodFadePasses; ++pass)
    {
        for (KE::GameObject* found : TalvexEach(blood))
        {
            if (!KE::Alive(found))
                continue;
            KE::Material* material = found->GetComponent<KE::Renderer>()->material();
            KE::Color colour = material->color();
            colour.a -= kBloodFadeStep;
            material->set_color(colour);
        }
        if (pass + 1 < kBloodFadePasses)
            co_yield KE::WaitForSeconds::New(kBloodFadeWait);
    }
}

void PhotoFrame::Start()
{
    index = 0;
}

void PhotoFrame::Update()
{
    timer += KE::Time::deltaTime();
    if (timer > kPictureReturn && index > 0)
    {
        // change() steps from -1 to 0, and a negative index also keeps this return silent.
        index = -1;
        change();
    }
}

void PhotoFrame::change()
{
    if (index >= 0 && UserData::instance()->data->SEOn)
        Phenomena_Own<KE::AudioSource>(this)->Play();
    // The index may pass the end: with three pictures the third change gives 3, Show is skipped
    // and the last picture stays until Update returns to the first.
    index += 1;
    timer = 0.0f;
    if (index < int32_t(TalvexPtr(pictures)->length))
        Show();
}

void PolternController::Start()
{
    animator = GetComponent<KE::Animator>();
}

void PolternController::Update()
{
    KE::Animator* animator = &*TalvexPtr(this->animator);
    TalvexString* parameter = TalvexStringNew(GameNames::kThrowParameter);
    stateInfo = animator->GetCurrentAnimatorStateInfo(0);
    // The reset comes before the trigger check, so a throw requested while this state plays still
    // leaves the parameter true.
    if ((&stateInfo)->IsName(stateName))
        animator->SetBool(parameter, false);
    if (!trigger)
        return;
    trigger = false;
    animator->SetBool(parameter, true);
}

void trashbag::startAnim()
{
    Phenomena_Own<KE::Animation>(this)->Play();
    if (UserData::instance()->data->SEOn)
        Phenomena_Own<KE::AudioSource>(this)->Play();
    timer = 1.0f;
}

void trashbag::Update()
{
    timer -= KE::Time::deltaTime();
    if (timer >= 0.0f)
        return;
    Phenomena_Own<KE::Animation>(this)->Stop();
    // An idle bag drops below zero again on the next frame, so Stop also ends an animation started
    // other than by startAnim.
    timer = 0.0f;
}

#include "RoomPhenomena.talvex.h"
