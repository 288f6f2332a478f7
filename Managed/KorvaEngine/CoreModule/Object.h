// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Object: the managed base of every script-visible engine object. A wrapper owns no engine state;
// it holds the native object's address in m_CachedPtr, which the engine writes when it binds the wrapper and
// clears when it destroys the native object. Managed code never writes it.
//
// The engine-null rule: a wrapper whose m_CachedPtr is zero compares equal to null, although the reference
// itself is not null. Every "is null" test on engine objects goes through op_Equality / op_Implicit, never
// through the plain pointer test.
//
//   offset 0   class pointer      (Velmir header)
//   offset 8   monitor word       (Velmir header)
//   offset 16  m_CachedPtr        native Object*, 0 when there is none
//   offset 24  fields of script classes
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirString;

namespace KorvaEngine
{
// KorvaEngine.HideFlags: bits passed unchanged to the engine.
enum class HideFlags : int32_t
{
    None = 0,
    // Hidden and kept out of saving (bits 0, 2, 3, 4 and 5).
    HideAndDontSave = 61,
};

// The result code of every KorvaEngine.KorvaException (the base library's invalid-pointer code).
inline constexpr int32_t kKorvaExceptionResult = static_cast<int32_t>(0x80004003u);
// The message of a KorvaEngine.KorvaException constructed without one.
inline constexpr char kKorvaExceptionDefaultMessage[] = "An error occurred in the Korva engine.";

// KorvaEngine.KorvaException: the engine's own managed exception, a base-library exception with a message.
struct KorvaException : VelmirException
{
    /// The constructors: the default message or the given one; both set the result code.
    void Construct();
    void Construct(VelmirString* message);
};

struct Object : VelmirObject
{
    void* m_CachedPtr;

    /// The equality rule: two nulls are equal; a null and a reference are equal when the reference is dead;
    /// two references are equal only when they are the same wrapper.
    static bool CompareEngineObjects(Object* lhs, Object* rhs);
    /// m_CachedPtr is set; `object` must not be null.
    static bool HasLiveNativeObject(Object* object);
    static bool op_Equality(Object* lhs, Object* rhs);
    static bool op_Inequality(Object* lhs, Object* rhs);
    /// True for a non-null, live wrapper.
    static bool op_Implicit(Object* object);

    /// False for anything that is not an engine object; else the equality rule with this wrapper.
    bool Equals(VelmirObject* other);
    /// Identity hash of the wrapper (objects never move); unchanged when the native object is destroyed.
    int32_t GetHashCode();
    void* GetCachedPtr() { return m_CachedPtr; }
    VelmirString* get_name();
    void set_name(VelmirString* value);
    void set_hideFlags(HideFlags value);
    VelmirString* ToString();

    /// A clone of `original`: ArgumentException for a null reference, KorvaException when the clone did not
    /// survive its creation.
    static Object* Instantiate(Object* original);
    /// Destroys at the end of the frame, after `t` seconds.
    static void Destroy(Object* object, float t);
    static void Destroy(Object* object);
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* object);
    static void DontDestroyOnLoad(Object* target);
    static Object* FindObjectFromInstanceID(int32_t instanceID);
};
VELMIR_ASSERT_OFFSET(Object, m_CachedPtr, 16)
static_assert(sizeof(Object) == 24, "script fields of user classes follow m_CachedPtr directly");
} // namespace KorvaEngine
