// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Raising the managed exceptions that the engine's script API throws from its own checks.
#pragma once

namespace KorvaEngine
{
/// Raises System.IndexOutOfRangeException with the message; never returns; attached threads.
[[noreturn]] void RaiseIndexOutOfRangeException(const char* message);
/// Raises System.ArgumentException with the message; never returns; attached threads.
[[noreturn]] void RaiseArgumentException(const char* message);
/// Raises System.InvalidCastException with the message; never returns; attached threads.
[[noreturn]] void RaiseInvalidCastException(const char* message);
/// Raises System.InvalidOperationException with the message; never returns; attached threads.
[[noreturn]] void RaiseInvalidOperationException(const char* message);
/// Raises KorvaEngine.KorvaException, the engine's own exception, with the message; never returns.
[[noreturn]] void RaiseKorvaException(const char* message);
} // namespace KorvaEngine
