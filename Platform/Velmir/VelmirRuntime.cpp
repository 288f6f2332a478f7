// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirRuntime.h"

#include <gc.h>

#include <atomic>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// One per thread that ever asked; attached while its session is the live one.
struct VelmirThread
{
    // Session this thread last attached to. 0 never matches a live session, because numbering
    // starts at 1.
    uint32_t session = 0;
    // Set when this layer registered the thread with the collector; such threads unregister when they exit.
    // The main thread is registered by the collector's initialisation and never unregisters.
    bool registeredWithCollector = false;

    // Runs as the thread exits, on that thread, because the record is thread_local; the collector
    // call acts on the calling thread only, so no other thread could do this for it.
    ~VelmirThread()
    {
        if (registeredWithCollector)
            GC_unregister_my_thread();
    }
};

namespace
{
const char kCorlibFileName[] = "mscorlib.dll";

// Host settings kept apart from the runtime state: shutdown does not clear them, so they can be
// set before initialisation and still hold for the next run.
struct VelmirSettings
{
    VelmirUnhandledExceptionPolicy policy = kVelmirUnhandledPolicyLegacy;
    std::vector<std::string> arguments;
    std::string baseFolder;
    std::string configurationFolder;
    std::string dataFolder;
    std::atomic<const void*> tlsProvider{nullptr};
};

struct AssemblyLoaderEntry
{
    // Name without folder, as FileNameOf leaves it, so lookups can compare with plain equality.
    // Several entries may share one name.
    std::string fileName;
    VelmirAssemblyLoader loader;
};

VelmirSettings& Settings()
{
    static VelmirSettings settings;
    return settings;
}

// Built on first use, so a registration made during static initialisation finds a constructed list
// whatever the order of the translation units.
std::vector<AssemblyLoaderEntry>& AssemblyLoaders()
{
    static std::vector<AssemblyLoaderEntry> loaders;
    return loaders;
}

VelmirRuntimeState* s_State = nullptr;
// Held outside the state because VelmirDomainGet may create it before the runtime is initialised.
VelmirDomain* s_Domain = nullptr;
// Never reset at shutdown. If numbering restarted, a thread attached in the first run would still
// carry 1 and pass for attached in the second; with 2 as the next number it does not match.
uint32_t s_LastSession = 0;
// The live session number, 0 while no run is active. It is atomic because any thread may compare
// its own record with it.
std::atomic<uint32_t> s_Session{0};
thread_local VelmirThread t_RuntimeThread;

const char* VelmirRuntimeTextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// "Managed/KorvaEngine.dll" -> "KorvaEngine.dll"
std::string FileNameOf(const char* path)
{
    std::string text(path);
    size_t slash = text.find_last_of('/');
    // Only a forward slash separates folders, and a name without one comes back whole.
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string AssemblyNameOf(const std::string& fileName)
{
    const std::string extension = ".dll";
    // The strict size test keeps the subtraction from wrapping and leaves a bare ".dll" unchanged.
    // "KorvaEngine.dll" has 15 characters, so the 4 at position 11 are compared and the first 11
    // are returned. The match is case-sensitive.
    if (fileName.size() > extension.size() &&
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0)
        return fileName.substr(0, fileName.size() - extension.size());
    return fileName;
}

VelmirAssembly* FindOpenAssembly(const std::string& fileName)
{
    for (VelmirAssembly& assembly : s_State->assemblies)
    {
        if (assembly.image->name == fileName)
            return &assembly;
    }
    return nullptr;
}

// Makes the assembly and its image, then runs every loader of that file name in registration order.
VelmirAssembly* LoadAssembly(const std::string& fileName)
{
    // Image and assembly point at each other, and callers keep both addresses, so the containers
    // in the state must not move elements when later assemblies are added.
    VelmirImage& image = s_State->images.emplace_back();
    image.name = fileName;
    VelmirAssembly& assembly = s_State->assemblies.emplace_back();
    assembly.name = AssemblyNameOf(fileName);
    // Linked before any loader runs: FindOpenAssembly reads the name through the image, so a
    // loader that opens its own assembly gets this entry back instead of starting a second load.
    assembly.image = &image;
    image.assembly = &assembly;
    if (fileName == kCorlibFileName)
    {
        s_State->corlib = &image;
        VelmirRegisterCorlib(*s_State, &image);
        // The base library proper comes before any other loader, which may build on its classes.
        VelmirLoadBaseLibrary(&image);
    }
    // Take the matching loaders first: a loader may register loaders of further assemblies.
    std::vector<VelmirAssemblyLoader> loaders;
    for (const AssemblyLoaderEntry& entry : AssemblyLoaders())
    {
        if (entry.fileName == fileName)
            loaders.push_back(entry.loader);
    }
    for (VelmirAssemblyLoader loader : loaders)
        loader(&image);
    return &assembly;
}

bool HasLoader(const std::string& fileName)
{
    for (const AssemblyLoaderEntry& entry : AssemblyLoaders())
    {
        if (entry.fileName == fileName)
            return true;
    }
    return false;
}
} // namespace

VelmirRuntimeState* VelmirGetRuntimeState()
{
    return s_State;
}

// 0 means that no run is live. The acquire pairs with the release store in
// VelmirInitializeRootDomain.
uint32_t VelmirCurrentSession()
{
    return s_Session.load(std::memory_order_acquire);
}

Mutex& VelmirMetadataMutex()
{
    static Mutex mutex;
    return mutex;
}

void VelmirLogNotAttached(const char* what)
{
    KORVA_ERROR("%s: the calling thread is not attached to the scripting runtime", what);
}

void VelmirRegisterAssembly(const char* fileName, VelmirAssemblyLoader loader)
{
    KORVA_FAIL_COND(fileName == nullptr || *fileName == '\0' || loader == nullptr,
                    "Cannot register an assembly without file name or loader");
    std::string name = FileNameOf(fileName);
    // Loaders run once, inside LoadAssembly, so one added after the assembly is open would not run
    // in this session. The test also refuses a loader that registers another for the assembly
    // being loaded.
    KORVA_FAIL_COND(s_State != nullptr && FindOpenAssembly(name) != nullptr,
                    "Cannot register a loader for '%s': the assembly is already open", name.c_str());
    AssemblyLoaders().push_back({name, loader});
}

void VelmirRuntimeSetUnhandledExceptionPolicy(VelmirUnhandledExceptionPolicy policy)
{
    // The enum has an int base, so a caller can cast any number to it. An unknown value leaves the
    // previous policy in place.
    KORVA_FAIL_COND(policy != kVelmirUnhandledPolicyLegacy && policy != kVelmirUnhandledPolicyCurrent,
                    "Unknown unhandled-exception policy %d", static_cast<int>(policy));
    Settings().policy = policy;
}

VelmirUnhandledExceptionPolicy VelmirRuntimeGetUnhandledExceptionPolicy()
{
    return Settings().policy;
}

void VelmirRuntimeSetCommandLineArguments(int count, const char* const* arguments, const char* baseFolder)
{
    KORVA_FAIL_COND(count < 0 || (count > 0 && arguments == nullptr), "Invalid command-line argument list (%d arguments)", count);
    VelmirSettings& settings = Settings();
    settings.arguments.clear();
    // A null entry is stored as empty text rather than skipped, so the indexes and the count stay
    // those of the caller's list.
    for (int i = 0; i < count; ++i)
        settings.arguments.emplace_back(VelmirRuntimeTextOrEmpty(arguments[i]));
    settings.baseFolder = VelmirRuntimeTextOrEmpty(baseFolder);
}

int VelmirRuntimeGetCommandLineArgumentCount()
{
    return static_cast<int>(Settings().arguments.size());
}

const char* VelmirRuntimeGetCommandLineArgument(int index)
{
    const std::vector<std::string>& arguments = Settings().arguments;
    if (index < 0 || index >= static_cast<int>(arguments.size()))
        return nullptr;
    // Points into the stored copy, so it is good only until the arguments are set again.
    return arguments[index].c_str();
}

const char* VelmirRuntimeGetBaseFolder()
{
    return Settings().baseFolder.c_str();
}

void VelmirRuntimeSetFolders(const char* configurationFolder, const char* dataFolder)
{
    Settings().configurationFolder = VelmirRuntimeTextOrEmpty(configurationFolder);
    Settings().dataFolder = VelmirRuntimeTextOrEmpty(dataFolder);
}

const char* VelmirRuntimeGetConfigurationFolder()
{
    return Settings().configurationFolder.c_str();
}

const char* VelmirRuntimeGetDataFolder()
{
    return Settings().dataFolder.c_str();
}

void VelmirRuntimeSetTlsProvider(const void* table)
{
    // The release store pairs with the acquire in the getter: a thread that sees the pointer also
    // sees the table contents written before this call.
    Settings().tlsProvider.store(table, std::memory_order_release);
}

const void* VelmirRuntimeGetTlsProvider()
{
    return Settings().tlsProvider.load(std::memory_order_acquire);
}

void VelmirDebuggerSetOptions(const char* options)
{
    if (options != nullptr && *options != '\0')
        KORVA_WARNING("The scripting runtime has no debugger agent; ignoring the options '%s'", options);
}

VelmirDomain* VelmirInitializeRootDomain(const char* name)
{
    KORVA_FAIL_COND_V(!Thread::CurrentThreadIsMainThread(), nullptr,
                      "The scripting runtime must be initialised on the main thread");
    KORVA_FAIL_COND_V(s_State != nullptr, nullptr, "The scripting runtime is already initialised");
    VelmirGCInitialize();
    // Reuses a domain that an earlier VelmirDomainGet made, so pointers already handed out stay
    // good; only its name changes.
    VelmirDomain* domain = VelmirDomainGet();
    domain->name = VelmirRuntimeTextOrEmpty(name);

    // The state must exist before the two calls below: VelmirThreadAttach refuses a null state,
    // and LoadAssembly adds to its lists.
    s_State = KORVA_NEW(VelmirRuntimeState, kMemScriptingNativeRuntime)();
    s_State->session = ++s_LastSession;
    // Published before the attach, since VelmirThreadCurrent reports every thread as detached
    // while this is 0. Corlib is loaded last, so its loaders already run on an attached thread.
    s_Session.store(s_State->session, std::memory_order_release);
    VelmirThreadAttach(domain);
    LoadAssembly(kCorlibFileName);
    return domain;
}

void VelmirRuntimeShutdown()
{
    KORVA_FAIL_COND(!Thread::CurrentThreadIsMainThread(), "The scripting runtime must be shut down on the main thread");
    if (s_State == nullptr)
        return;
    // Every object of this run that still waits for its finalizer gets it now, while the metadata and the
    // internal calls its finalizer reaches still stand: the collector never runs them after this point.
    VelmirGCFinalizeAll();
    // From here on finalizers queued for this session do nothing and every thread counts as detached.
    s_Session.store(0, std::memory_order_release);
    VelmirSetUnhandledExceptionHook(nullptr);
    VelmirGCHandlesReset();
    VelmirUnloadBaseLibrary();
    // The cells lie outside the state and outlive it, so each is cleared while the list of them
    // still exists; otherwise they would keep method pointers of the ended run.
    for (const VelmirMethod** cell : s_State->methodCells)
        *cell = nullptr;
    VelmirReleaseTypeObjects(*s_State);
    KORVA_DELETE(s_State, kMemScriptingNativeRuntime);
    s_State = nullptr;
    // Domain pointers from this run end here. The next VelmirDomainGet makes a new domain with
    // empty name and configuration.
    KORVA_DELETE(s_Domain, kMemScriptingNativeRuntime);
    s_Domain = nullptr;
}

bool VelmirRuntimeIsInitialized()
{
    return s_State != nullptr;
}

VelmirDomain* VelmirDomainGet()
{
    static Mutex domainMutex;
    // Any thread may be the first to ask; without the lock two of them could each create a domain.
    Mutex::ScopedLock lock(domainMutex);
    if (s_Domain == nullptr)
        s_Domain = KORVA_NEW(VelmirDomain, kMemScriptingNativeRuntime)();
    return s_Domain;
}

const char* VelmirDomainGetName(const VelmirDomain* domain)
{
    return domain != nullptr ? domain->name.c_str() : "";
}

void VelmirDomainSetConfiguration(VelmirDomain* domain, const char* configurationFile)
{
    KORVA_FAIL_COND(domain == nullptr, "Cannot set the configuration of a null domain");
    domain->configuration = VelmirRuntimeTextOrEmpty(configurationFile);
}

const char* VelmirDomainGetConfiguration(const VelmirDomain* domain)
{
    return domain != nullptr ? domain->configuration.c_str() : "";
}

VelmirAssembly* VelmirDomainAssemblyOpen(VelmirDomain*, const char* fileName)
{
    KORVA_FAIL_COND_V(s_State == nullptr, nullptr, "Cannot open assembly '%s': the scripting runtime is not initialised",
                      VelmirRuntimeTextOrEmpty(fileName));
    if (fileName == nullptr)
        return nullptr;
    // The folder is dropped first, so "Managed/KorvaEngine.dll" and "KorvaEngine.dll" open the
    // same assembly.
    std::string name = FileNameOf(fileName);
    if (VelmirAssembly* open = FindOpenAssembly(name))
        return open;
    // Checked before loading, so an unknown name returns null and leaves no empty assembly behind
    // to be found as open later.
    if (!HasLoader(name))
        return nullptr;
    return LoadAssembly(name);
}

VelmirThread* VelmirThreadCurrent()
{
    VelmirThread& thread = t_RuntimeThread;
    uint32_t session = VelmirCurrentSession();
    // The record outlives a shutdown, so its number decides: a thread stamped 1 is detached once
    // the session is 0 or 2, with no need to visit each thread.
    return session != 0 && thread.session == session ? &thread : nullptr;
}

VelmirThread* VelmirThreadAttach(VelmirDomain*)
{
    KORVA_FAIL_COND_V(s_State == nullptr, nullptr, "Cannot attach a thread: the scripting runtime is not initialised");
    if (VelmirThread* current = VelmirThreadCurrent())
        return current;
    VelmirThread& thread = t_RuntimeThread;
    // Collector registration lasts for the thread's life, not for one session. A thread registered
    // here that attaches again after a restart skips this and only gets a new number.
    if (!thread.registeredWithCollector)
    {
        GC_stack_base stackBase;
        KORVA_FAIL_COND_V(GC_get_stack_base(&stackBase) != GC_SUCCESS, nullptr, "Cannot attach a thread: its stack is unknown");
        // The main thread (and any thread registered elsewhere) answers GC_DUPLICATE and stays registered.
        thread.registeredWithCollector = GC_register_my_thread(&stackBase) == GC_SUCCESS;
    }
    // Stamped last, so a thread whose stack could not be found stays detached and may try again.
    thread.session = s_State->session;
    return &thread;
}
