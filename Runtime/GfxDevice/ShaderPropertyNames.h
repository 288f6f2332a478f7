// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide registry of shader property names: every name becomes one 32-bit id. Names of the device's
// built-in values get ids that carry their table and slot (vectors 0x40000000 | slot, matrices 0x80000000 |
// slot, texture environments 0xC0000000 | slot); every other name gets the next sequential id (0 is "").
// Interning and reverse look-ups may run on any thread once the registry is initialised.
#pragma once

#include <cstdint>

struct FastPropertyName;

// The id kinds and tests are in Runtime/GfxDevice/BuiltinShaderParams.h (kBuiltinVectorIDBit and the rest).

/// Creates the registry (after the built-in tables), interns "" as id 0 and resolves every name queued before
/// start-up, in queue order. Start-up, single-threaded; a second call does nothing.
void InitializeFastPropertyNames();
/// Frees the registry and the built-in tables; ids handed out before lose their meaning. Shutdown.
void CleanupFastPropertyNames();
/// The id of `name` (-1 for "<noninit>"), registering it when new. Any thread.
int32_t InternPropertyName(const char* name);
/// The text of an id; "<noninit>" for -1, an unused id or a slot outside its table. Any thread.
const char* GetPropertyNameText(int32_t id);
/// Sequential ids handed out so far (the next id).
int32_t GetInternedPropertyNameCount();

/// The 28-bit hash of a name: its CRC-32 masked to the low 28 bits; "" hashes to 0.
uint32_t GetPropertyNameHash(const char* name);
/// The id of an interned name whose hash equals `hash` (the last in name order when several do), else -1.
void FindPropertyNameByHash(FastPropertyName* out, uint32_t hash);
