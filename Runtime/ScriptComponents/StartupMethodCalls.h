// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scripting side of the runtime-initialize-on-load manager: the static script methods it lists, found by
// name and called. The script assembly manager installs these calls once its assemblies are loaded.
#pragma once

/// Finds the class by assembly, namespace and name ("mscorlib.dll" names the base library), then the method of
/// that name with any parameter count in the class or its bases, and calls it statically without arguments. A
/// missing class or method is skipped without a message; a managed exception the method throws is logged.
/// Main thread.
void CallStartupMethod(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName);

/// Hands CallStartupMethod to the manager (Remove takes it back: no start-up method runs then).
void InstallStartupMethodCalls();
void RemoveStartupMethodCalls();
