#pragma once
// The classes a renderer benchmark needs registered, with its own renderer class last, and the
// message tables and renderer scene built: the set-up the scene and culling programs share.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Transform/Transform.h"

inline void SetUpBenchRendererClasses(int rendererClassID, ClassCallbackFunction rendererRegistration)
{
    const ClassCallbackFunction registrations[] = {&Object::RegisterClass,    &EditorExtension::RegisterClass, &GameObject::RegisterClass,
                                                   &Component::RegisterClass, &Transform::RegisterClass,       &Renderer::RegisterClass,
                                                   rendererRegistration};
    const int classIDs[] = {Object::kClassID,    EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Transform::kClassID, Renderer::kClassID,        rendererClassID};
    for (int i = 0; i < 7; ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
    InitializeMessageHandler();
    Renderer::InitializeClass();
    BuildMessageHandlerTables();
    CreateRendererScene();
}
