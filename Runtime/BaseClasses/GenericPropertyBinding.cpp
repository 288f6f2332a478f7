// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/GenericPropertyBinding.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Registration and GenerateBinding both hash through here, so equal names give equal keys; `name`
// must be non-null, and its terminator is not hashed.
uint32_t HashPropertyName(const char* name)
{
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
}
} // namespace

void GenericPropertyBinding::RegisterProperty(const char* name, const Type* valueType, Getter getter, Setter setter,
                                              bool isIntCurve)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Checked before any write: with 16 properties held, m_Count is 16, one past the last slot of
    // each array.
    KORVA_FAIL_COND(m_Count >= kMaxProperties, "Animated property '%s' not registered: a binding holds at most %d properties",
                    name, kMaxProperties);
    // The five arrays are parallel: one index describes one property in all of them.
    m_NameHashes[m_Count] = HashPropertyName(name);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_ValueTypes[m_Count] = valueType;
    m_IsIntCurve[m_Count] = isIntCurve ? 1 : 0;
    ++m_Count;
}

int GenericPropertyBinding::FindProperty(uint32_t hash) const
{
    // Stops at m_Count because unused slots hold hash 0 and would match a lookup of 0.
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_NameHashes[i] == hash)
            return i;
    }
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    // bindingData is used unchecked as a slot index, so `bound` must come from a successful
    // BindValue on this same binding.
    return m_Getters[bound.bindingData](*bound.targetObject);
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    m_Setters[bound.bindingData](*bound.targetObject, value);
}

void GenericPropertyBinding::SetPPtrValue(const BoundCurve&, InstanceID) const {}

InstanceID GenericPropertyBinding::GetPPtrValue(const BoundCurve&) const
{
    return 0;
}

bool GenericPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const
{
    const uint32_t hash = HashPropertyName(attribute);
    const int index = FindProperty(hash);
    if (index < 0 || isPPtrCurve)
        return false;
    // Written only on success, and only these two fields; the rest of outBinding stays as the
    // caller set it.
    outBinding.attribute = hash;
    outBinding.isIntCurve = m_IsIntCurve[index];
    return true;
}

const Type* GenericPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    const int index = FindProperty(binding.attribute);
    if (index < 0 || binding.isPPtrCurve != 0)
        return nullptr;
    // The slot is found again from the hash at bind time, so a GenericBinding does not depend on
    // registration order.
    bound.bindingData = index;
    return m_ValueTypes[index];
}
