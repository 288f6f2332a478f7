// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/StrippedNetworkManager.h"

#include <ctime>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// The manager of the transport is not part of this program: the slot stays null.
struct LowLevelNetworkManager
{
    // A nonzero value makes the pause handler print its notice.
    int active = 0;
};
LowLevelNetworkManager* s_NetworkManager = nullptr;

struct CachingManager;
CachingManager* s_CachingManager = nullptr;

// Guards the seeded flag and the four state words, which change together on each draw.
std::mutex s_GeneratorLock;
bool s_GeneratorSeeded = false;
uint32_t s_State[4] = {};

// Runs under s_GeneratorLock, which its only caller holds. The multiplications wrap at 32 bits,
// which is well defined for unsigned values.
void SeedGenerator()
{
    const uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    // Four distinct words from the seed; xorshift128 must not start from all zeros.
    s_State[0] = seed ^ 0x6C078965u;
    s_State[1] = s_State[0] * 1812433253u + 1u;
    s_State[2] = s_State[1] * 1812433253u + 2u;
    s_State[3] = s_State[2] * 1812433253u + 3u;
    if ((s_State[0] | s_State[1] | s_State[2] | s_State[3]) == 0)
        s_State[0] = 1;
}

// Adapts the shutdown to the cleanup callback's signature; the argument is not used.
void ShutdownNetworkAtCleanup(void*)
{
    ShutdownLowLevelNetworkManager();
}

void CleanupCachingAtExit(void*)
{
    CleanupCachingManager();
}

RuntimeInitCleanupRegistration s_NetworkCleanup(nullptr, &ShutdownNetworkAtCleanup, 0);
RuntimeInitCleanupRegistration s_CachingCleanup(nullptr, &CleanupCachingAtExit, 0);
} // namespace

// Seeds on first use, then takes one xorshift128 step under the lock. The oldest word, s_State[3],
// is mixed with the newest, s_State[0], the others move up one place, and the result becomes the
// new s_State[0].
uint32_t GenerateConnectionId()
{
    std::lock_guard<std::mutex> lock(s_GeneratorLock);
    if (!s_GeneratorSeeded)
    {
        SeedGenerator();
        s_GeneratorSeeded = true;
    }
    uint32_t t = s_State[3];
    const uint32_t s = s_State[0];
    s_State[3] = s_State[2];
    s_State[2] = s_State[1];
    s_State[1] = s;
    t ^= t << 11;
    t ^= t >> 8;
    s_State[0] = t ^ s ^ (s >> 19);
    return s_State[0];
}

uint32_t GetTimeMilliseconds()
{
    // Goes through 64 bits first, so a large uptime wraps at 2^32 milliseconds (about 49.7 days)
    // instead of overflowing the floating-point conversion. 1.5 seconds gives 1500.
    return static_cast<uint32_t>(static_cast<uint64_t>(GetRealtimeSinceStartup() * 1000.0));
}

bool HasLowLevelNetworkManager()
{
    return s_NetworkManager != nullptr;
}

void ShutdownLowLevelNetworkManager()
{
    if (s_NetworkManager == nullptr)
        return;
    // The player loop step is removed before the manager is deleted, so the loop cannot call it
    // afterwards. A repeated call returns early on the null slot.
    PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateTolmekUpdate] = nullptr;
    delete s_NetworkManager;
    s_NetworkManager = nullptr;
}

void LowLevelNetworkOnPlayerPause(bool paused)
{
    // Prints only when pausing, and only with an active manager; resuming does nothing.
    if (paused && s_NetworkManager != nullptr && s_NetworkManager->active != 0)
        PrintConsole("Network layer will still work after application suspends\n");
}

bool HasCachingManager()
{
    return s_CachingManager != nullptr;
}

void CleanupCachingManager()
{
    // Nothing in this program creates the caching manager or a cache: there is nothing to release.
    s_CachingManager = nullptr;
}
