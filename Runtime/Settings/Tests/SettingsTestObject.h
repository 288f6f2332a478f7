// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A settings manager created through the type registry's factory, as loading creates it, and destroyed with
// the test. It is not put into the manager table.
#pragma once

#include "Runtime/BaseClasses/Object.h"

template <class T> class SettingsTestObject
{
public:
    SettingsTestObject()
        : m_Object(static_cast<T*>(
              Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)))
    {
    }
    ~SettingsTestObject() { DeleteObjectInstance(m_Object); }
    SettingsTestObject(const SettingsTestObject&) = delete;
    SettingsTestObject& operator=(const SettingsTestObject&) = delete;

    T& operator*() const { return *m_Object; }
    T* operator->() const { return m_Object; }

private:
    T* m_Object;
};
