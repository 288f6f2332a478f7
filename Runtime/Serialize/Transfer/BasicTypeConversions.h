// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The built-in conversions of the type-tree read: between the integer types and bool, float and double,
// int to float, and integer class IDs to class references ("Type*").
#pragma once

#include <cstdint>

struct Type;

/// The class registered under a class ID (or the placeholder of an unknown ID); supplied by the layer that
/// owns the type registry.
using TypeForClassIDFunction = const Type* (*)(int32_t classID);

/// Registers the 79 basic conversions in the process-wide conversion registry, once per process (later calls
/// do nothing, also after ClearBasicTypeConversions). `typeForClassID` resolves the class IDs that fields
/// declared "Type*" were stored as; with null such fields read as null. Main thread, start-up (called when
/// the persistent manager is created).
void RegisterBasicTypeConversions(TypeForClassIDFunction typeForClassID);
/// Empties the conversion registry (player clean-up); the conversions are not registered again. Main thread.
void ClearBasicTypeConversions();
