// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Modules/TLS/TlsInterface.h"
#include "Modules/TLS/TlsModule.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"

namespace
{
// Runs the module's registration, initialize and cleanup callbacks in order and checks the
// provider pointer the runtime holds after each. Registration alone must not publish the table.
TEST(TlsModule, StartUpHandsTheTableToTheScriptingRuntimeAndCleanUpTakesItBack)
{
    // Clears a provider set earlier in the process, so the null check below depends on
    // registration alone.
    VelmirRuntimeSetTlsProvider(nullptr);
    RuntimeModuleRegistry registry;
    RegisterTlsModule(registry);
    ASSERT_EQ(registry.GetModules().size(), 1u);
    EXPECT_EQ(VelmirRuntimeGetTlsProvider(), nullptr);

    registry.GetInitializeCallbacks().Invoke();
    const auto* table = static_cast<const TlsInterface*>(VelmirRuntimeGetTlsProvider());
    ASSERT_EQ(table, &GetTlsInterface());
    EXPECT_EQ(table->header0, 1u);
    EXPECT_EQ(table->header1, uint64_t{2} << 32);
    EXPECT_EQ(table->RandomGenerateBytes, &TlsRandomGenerateBytes);

    registry.GetCleanupCallbacks().Invoke();
    EXPECT_EQ(VelmirRuntimeGetTlsProvider(), nullptr);
}
} // namespace
