// TweenAlpha on the fixed clock and NGUITools.AddChild.
#include <gtest/gtest.h>
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "tests/substitutes/widgetkit/WidgetKitLive.h"
#include "tests/support/LiveEngine.h"

namespace widgettoolstest
{
using widgetkitlive::UIScene;

class WidgetTools : public UIScene
{
};

// Begin returns at once with the alpha unchanged; the alpha falls linearly to 0 over one
// second of game time and the finished tween switches itself off. A panel's alpha tweens too.
TEST_F(WidgetTools, TweenAlphaRunsOverItsDurationWithoutWaiting)
{
    UISprite* sprite = AddWidget<UISprite>("fading", 0.0f, 0.0f, 10, 10, 0);
    KyrelEngine::GameObject* go = KyrelEngine::Component_get_gameObject(sprite);
    TweenAlpha* tween = TweenAlpha_Begin(go, 1.0f, 0.0f);
    ASSERT_NE(nullptr, tween);
    TweenAlpha* panelTween = TweenAlpha_Begin(m_PanelObject, 0.5f, 0.25f);
    EXPECT_EQ(1.0f, UIWidget_get_alpha(sprite)) << "alpha 1 at the start";
    widgetkitlive::RunFrames(25);
    EXPECT_NEAR(0.5f, UIWidget_get_alpha(sprite), 1e-4f);
    EXPECT_EQ(0.25f, UIPanel_get_alpha(m_Panel)) << "the panel's half-second tween ended";
    EXPECT_FALSE(KyrelEngine::Behaviour_get_enabled(panelTween));
    widgetkitlive::RunFrames(25);
    EXPECT_EQ(0.0f, UIWidget_get_alpha(sprite)) << "0 after one second";
    EXPECT_FALSE(KyrelEngine::Behaviour_get_enabled(tween));

    // Begun again, the same component runs from the current alpha; no time ends it at once.
    EXPECT_EQ(tween, TweenAlpha_Begin(go, 0.2f, 1.0f));
    widgetkitlive::RunFrames(5);
    EXPECT_NEAR(0.5f, UIWidget_get_alpha(sprite), 1e-4f);
    TweenAlpha_Begin(go, 0.0f, 0.75f);
    EXPECT_EQ(0.75f, UIWidget_get_alpha(sprite));
    EXPECT_NE("", liveengine::RaisedBy([] { TweenAlpha_Begin(nullptr, 1.0f, 0.0f); }));
}

// The prefab's instance becomes a child on the parent's layer with an identity local transform;
// the prefab itself is untouched; without a prefab the child is a new empty object.
TEST_F(WidgetTools, AddChildGivesTheParentsLayerAndAnIdentityLocalTransform)
{
    KyrelEngine::GameObject* parent = KyrelEngine::GameObject_New(TalvexStringNew("parent"));
    m_Made.push_back(parent);
    KyrelEngine::GameObject_set_layer(parent, 9);
    KyrelEngine::Transform* parentTransform = KyrelEngine::GameObject_get_transform(parent);
    KyrelEngine::Transform_set_position(parentTransform, KyrelEngine::Vector3{10.0f, 0.0f, 0.0f});
    KyrelEngine::Transform_set_eulerAngles(parentTransform, KyrelEngine::Vector3{0.0f, 30.0f, 0.0f});
    KyrelEngine::GameObject* prefab = KyrelEngine::GameObject_New(TalvexStringNew("prefab"));
    m_Made.push_back(prefab);
    KyrelEngine::Transform* prefabTransform = KyrelEngine::GameObject_get_transform(prefab);
    KyrelEngine::Transform_set_localPosition(prefabTransform, KyrelEngine::Vector3{3.0f, 4.0f, 5.0f});
    KyrelEngine::Transform_set_localScale(prefabTransform, KyrelEngine::Vector3{2.0f, 2.0f, 2.0f});
    KyrelEngine::Transform_set_eulerAngles(prefabTransform, KyrelEngine::Vector3{45.0f, 0.0f, 0.0f});

    for (KyrelEngine::GameObject* source : {prefab, static_cast<KyrelEngine::GameObject*>(nullptr)})
    {
        KyrelEngine::GameObject* child = NGUITools_AddChild(parent, source);
        ASSERT_NE(nullptr, child);
        KyrelEngine::Transform* transform = KyrelEngine::GameObject_get_transform(child);
        EXPECT_TRUE(KyrelEngine::Object_op_Equality(parentTransform, KyrelEngine::Transform_get_parent(transform)));
        EXPECT_EQ(9, KyrelEngine::GameObject_get_layer(child));
        const KyrelEngine::Vector3 position = KyrelEngine::Transform_get_localPosition(transform);
        const KyrelEngine::Vector3 scale = KyrelEngine::Transform_get_localScale(transform);
        const KyrelEngine::Quaternion rotation = KyrelEngine::Transform_get_localRotation(transform);
        EXPECT_EQ(0.0f, position.x + position.y + position.z);
        EXPECT_EQ(3.0f, scale.x + scale.y + scale.z);
        EXPECT_EQ(1.0f, rotation.w);
    }
    EXPECT_EQ(3.0f, KyrelEngine::Transform_get_localPosition(prefabTransform).x) << "the prefab is untouched";
    EXPECT_EQ(0, KyrelEngine::GameObject_get_layer(prefab));
}
} // namespace widgettoolstest
