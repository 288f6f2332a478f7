// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test fixture: a describing transfer that records every field a Transfer function names (depth, name, type
// name, meta flags, version, the address of basic values) in call order, so tests can check field order, names
// and flags of a serialized form independently of the binary and type-tree kinds.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

class RecordingTransfer : public TransferBase
{
public:
    struct Field
    {
        int depth;
        std::string name;
        std::string type;
        TransferMetaFlags metaFlags;
        int version;
        const void* address; // of the value itself
    };

    explicit RecordingTransfer(TransferFlags flags = kNoTransferFlags) : TransferBase(flags) {}

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return true; }
    static constexpr bool IsReadingTypeTree() { return false; }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags)
    {
        Begin(name, typeName, metaFlags, &data);
        SerializeTraits<T>::Transfer(data, *this);
        End();
    }
    template <class T> void TransferBasicData(T&) {}
    template <class Container> void TransferSTLStyleArray(Container&, TransferMetaFlags metaFlags)
    {
        Begin("Array", "Array", metaFlags, nullptr);
        int32_t size = 0;
        Transfer(size, "size");
        typename Container::value_type element{};
        Transfer(element, "data");
        End();
    }

    void SetVersion(int version) { fields[m_Open.back()].version = version; }
    void AddMetaFlag(TransferMetaFlags flag) { fields[m_Open.back()].metaFlags |= flag; }
    void Align()
    {
        if (m_LastClosed >= 0)
            fields[m_LastClosed].metaFlags |= kAlignBytesMetaFlag;
        if (!m_Open.empty())
            fields[m_Open.back()].metaFlags |= kAnyChildAlignsMetaFlag;
    }

    /// The first recorded field with this name at this depth, or null.
    const Field* Find(const char* name, int depth) const
    {
        for (const Field& field : fields)
            if (field.depth == depth && field.name == name)
                return &field;
        return nullptr;
    }
    /// The names of the fields at `depth` below the first field named `parent`, in order.
    std::vector<std::string> ChildNames(const char* parent, int parentDepth) const
    {
        std::vector<std::string> names;
        bool inside = false;
        for (const Field& field : fields)
        {
            if (!inside)
            {
                inside = field.depth == parentDepth && field.name == parent;
                continue;
            }
            if (field.depth <= parentDepth)
                break;
            if (field.depth == parentDepth + 1)
                names.push_back(field.name);
        }
        return names;
    }

    std::vector<Field> fields;

private:
    void Begin(const char* name, const char* typeName, TransferMetaFlags metaFlags, const void* address)
    {
        fields.push_back(Field{static_cast<int>(m_Open.size()), name, typeName, metaFlags, 1, address});
        m_Open.push_back(static_cast<int>(fields.size()) - 1);
    }
    void End()
    {
        m_LastClosed = m_Open.back();
        m_Open.pop_back();
    }

    std::vector<int> m_Open;
    int m_LastClosed = -1;
};
