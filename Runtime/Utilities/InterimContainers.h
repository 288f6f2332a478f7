// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Interim stand-ins for the engine string and array until they are merged in.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"

namespace core
{
// Puts the engine's string and array interfaces on top of std::string and std::vector; the memory
// labels are accepted but have no effect.
class string : public std::string
{
public:
    using std::string::string;
    string() = default;
    string(const std::string& s) : std::string(s) {}
    explicit string(MemLabelId) {}
    string(const char* s, MemLabelId) : std::string(s) {}
    string(const char* s, size_t n, MemLabelId) : std::string(s, n) {}
    string substr(size_t pos = 0, size_t n = npos) const { return string(std::string::substr(pos, n)); }
};
}  // namespace core

template <typename T>
class dynamic_array : public std::vector<T>
{
public:
    dynamic_array() = default;
    explicit dynamic_array(MemLabelId) {}
    // std::vector value-initialises added elements, so new integers read as 0 here.
    void resize_uninitialized(size_t n) { this->resize(n); }
    void resize_initialized(size_t n, const T& v) { this->resize(n, v); }
    // Swapping with an empty temporary releases the storage, which clear() would keep as capacity.
    void clear_dealloc() { std::vector<T>().swap(*this); }
};
