// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the engine's dropped modules leave behind at start-up: the message names of the 2D physics, grid and
// tilemap modules (registered with the object model's message list), the physics module's required-component pairs and the Game
// Center module's registration.
#pragma once

#include <cstddef>
#include <cstdint>

class MessageDescriptor;
class RuntimeModuleRegistry;
struct RuntimeModuleDescriptor;
struct RuntimeModuleTypePair;

/// The 13 message descriptors of the dropped modules, in declaration order.
const MessageDescriptor* const* GetDroppedModuleMessages(size_t& outCount);

/// The physics module's 14 (component class, required class) pairs by class name, in order; an absent class is
/// named by null and keeps its place.
struct RequiredComponentNames
{
    const char* component;
    const char* required;
};
inline constexpr size_t kPhysicsRequiredComponentPairCount = 14;
const RequiredComponentNames* GetPhysicsModuleRequiredComponentNames();
/// The pairs as the physics module's descriptor hands them over: each class looked up by name among the registered
/// classes (null when absent, so the component tables skip the pair). Needs the type registry's numbering.
const RuntimeModuleDescriptor& GetPhysicsModuleRequiredComponents();

/// Appends the Game Center module to the registry: no classes; its start-up callback installs the queued
/// Game Center callbacks as the "PostLateUpdate/ExecuteGameCenterCallbacks" step.
void RegisterGameCenterModule(RuntimeModuleRegistry& registry);
