// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The TLS module's registration: its start-up hands the TLS function table to the scripting runtime, which keeps
// it for a managed TLS provider. Main thread, start-up.
#pragma once

class RuntimeModuleRegistry;

void RegisterTlsModule(RuntimeModuleRegistry& registry);
