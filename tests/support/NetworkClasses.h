#pragma once
// Header only, for the network suites, the dispatch fuzz target and the network benchmark: the
// classes network views and the network manager stand on, with the caller's own, registered
// once and the class tables built; then the game object lists.
#include <initializer_list>
#include <utility>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Transform/Transform.h"

inline void RegisterNetworkClasses(std::initializer_list<std::pair<int, ClassCallbackFunction>> extra = {})
{
    const std::pair<int, ClassCallbackFunction> classes[] = {
        {Object::kClassID, &Object::RegisterClass},
        {EditorExtension::kClassID, &EditorExtension::RegisterClass},
        {GameObject::kClassID, &GameObject::RegisterClass},
        {Component::kClassID, &Component::RegisterClass},
        {Transform::kClassID, &Transform::RegisterClass},
        {Behaviour::kClassID, &Behaviour::RegisterClass},
        {GameManager::kClassID, &GameManager::RegisterClass},
        {GlobalGameManager::kClassID, &GlobalGameManager::RegisterClass},
        {NetworkView::kClassID, &NetworkView::RegisterClass},
        {NetworkManager::kClassID, &NetworkManager::RegisterClass},
        {MasterServerInterface::kClassID, &MasterServerInterface::RegisterClass},
    };
    for (const auto& [classID, registration] : classes)
        SetClassCallbacks(classID, registration, nullptr, nullptr, nullptr);
    for (const auto& [classID, registration] : extra)
        SetClassCallbacks(classID, registration, nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
}
