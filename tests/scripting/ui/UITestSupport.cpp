/*
 * Starts the live engine for each UI test and tracks what the test leaves behind: the objects in
 * m_Made and the log in Notes(). Make records each object, UIObject builds on Make, and TearDown
 * destroys what is still alive.
 */
#include "tests/scripting/ui/UITestSupport.h"

namespace uitest
{
using namespace KyrelEngine;

::testing::Environment* const s_UIEnvironment = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

std::vector<std::string>& Notes()
{
    static std::vector<std::string> s_Notes;
    return s_Notes;
}

std::string JoinNotes()
{
    std::string text;
    for (const std::string& note : Notes())
        text += (text.empty() ? "" : " ") + note;
    return text;
}

std::string NameOf(Object* object)
{
    return KyrelEngine::Alive(object) ? TalvexStringToUtf8(object->name()) : std::string("null");
}

void UILive::SetUp()
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    // The start frames run before the log is cleared, so notes written during them don't reach the
    // test.
    liveengine::PassStartFrames();
    Notes().clear();
}

void UILive::TearDown()
{
    // Newest first, so a child made under an existing parent goes before it; objects already
    // destroyed are skipped.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
    {
        if (KyrelEngine::Alive(*it))
            Object_DestroyImmediate(*it);
    }
    m_Made.clear();
    Notes().clear();
}

GameObject* UILive::Make(const char* name, GameObject* parent)
{
    GameObject* gameObject = GameObject_New(TalvexStringNew(name));
    if (parent != nullptr)
        gameObject->transform()->SetParent(parent->transform(), false);
    m_Made.push_back(gameObject);
    return gameObject;
}

GameObject* UILive::UIObject(const char* name, GameObject* parent, Vector2 size)
{
    GameObject* gameObject = Make(name, parent);
    gameObject->AddComponent("RectTransform");
    RectTransform* rect = TalvexCast<RectTransform>(gameObject->transform());
    // Both anchors coincide, so sizeDelta is the full size.
    rect->set_anchorMin(Vector2{0.5f, 0.5f});
    rect->set_anchorMax(Vector2{0.5f, 0.5f});
    rect->set_sizeDelta(size);
    rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
    return gameObject;
}
} // namespace uitest
