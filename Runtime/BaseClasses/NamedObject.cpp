// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

NamedObject::NamedObject(MemLabelId label) : EditorExtension(label) {}

NamedObject::~NamedObject() = default;

const char* NamedObject::GetName() const
{
    return m_Name.c_str();
}

void NamedObject::SetName(const char* name)
{
    if (std::strcmp(m_Name.c_str(), name) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}
