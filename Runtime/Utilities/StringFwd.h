// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Forward declaration of the engine string, for headers that only pass strings by reference.
#pragma once

namespace core
{
template <typename TChar> struct StringStorageDefault;

template <typename TChar, typename TStorage = StringStorageDefault<TChar>> class basic_string;

using string = basic_string<char>;
} // namespace core
