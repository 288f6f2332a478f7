// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test fixture: a reader that behaves like a read guided by stored data. Fields are found by their dotted path
// ("Base.m_Layer", "Base.tags.Array.data[1]"), stored versions are given per path, and a field that has no
// stored value at or below its path is absent: the Transfer function's value stays and DidReadLastField
// answers false. It lets tests drive the version upgrades and absent-field rules of Transfer functions.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

class StoredFieldsReadTransfer : public TransferBase
{
public:
    explicit StoredFieldsReadTransfer(TransferFlags flags = kNoTransferFlags) : TransferBase(flags) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return true; }

    // Stored data. Array sizes are implied by the highest stored element index; a value at "<path>.Array.size"
    // marks an empty array as present.
    std::map<std::string, double> values;
    std::map<std::string, std::string> strings;
    std::map<std::string, int> versions; // default 1

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags = kNoMetaFlags)
    {
        TransferWithTypeString(data, name, nullptr, kNoMetaFlags);
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags = kNoMetaFlags)
    {
        const std::string path = m_Path.empty() ? std::string(name) : m_Path.back() + "." + name;
        m_DidRead = IsStored(path);
        if (!m_DidRead)
            return;
        m_Path.push_back(path);
        SerializeTraits<T>::Transfer(data, *this);
        m_Path.pop_back();
        m_DidRead = true;
    }
    template <class T> void TransferBasicData(T& data) { data = static_cast<T>(values.at(m_Path.back())); }
    template <class Container> void TransferSTLStyleArray(Container& container, TransferMetaFlags)
    {
        if constexpr (std::is_same_v<Container, core::string>)
        {
            container.assign(strings.at(m_Path.back()).c_str());
            return;
        }
        const std::string prefix = m_Path.back() + ".Array.data[";
        size_t count = 0;
        for (const std::string& key : StoredPaths())
            if (key.compare(0, prefix.size(), prefix) == 0)
                count = std::max(count, static_cast<size_t>(std::stoul(key.substr(prefix.size()))) + 1);
        container.clear();
        if constexpr (requires { container.resize_initialized(count); })
            container.resize_initialized(count);
        else
            container.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            m_Path.push_back(m_Path.back() + ".Array");
            Transfer(container[i], ("data[" + std::to_string(i) + "]").c_str());
            m_Path.pop_back();
        }
    }

    void SetVersion(int) {}
    bool IsVersion(int version) const { return StoredVersion() == version; }
    bool IsVersionAtMost(int version) const { return StoredVersion() <= version; }
    bool IsCurrentVersion() const { return false; }
    bool DidReadLastField() const { return m_DidRead; }
    void Align() {}
    void AddMetaFlag(TransferMetaFlags) {}

private:
    int StoredVersion() const
    {
        auto found = versions.find(m_Path.back());
        return found != versions.end() ? found->second : 1;
    }
    std::vector<std::string> StoredPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : values)
            paths.push_back(entry.first);
        for (const auto& entry : strings)
            paths.push_back(entry.first);
        return paths;
    }
    bool IsStored(const std::string& path) const
    {
        for (const std::string& key : StoredPaths())
            if (key == path || (key.size() > path.size() && key.compare(0, path.size(), path) == 0 && key[path.size()] == '.'))
                return true;
        return false;
    }

    std::vector<std::string> m_Path;
    bool m_DidRead = true;
};
