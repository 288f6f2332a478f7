// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Start-up and shutdown of the scripting runtime, the root domain, assemblies and attached threads.
//
// Start-up order, all on the main thread after VelmirGCInitialize: unhandled-exception policy, command-line
// arguments, folders, debugger options, VelmirInitializeRootDomain, VelmirDomainSetConfiguration.
// VelmirRuntimeShutdown is the last call; the runtime can be initialised again afterwards.
#pragma once

struct VelmirDomain;
struct VelmirThread;
struct VelmirImage;
struct VelmirAssembly;

enum VelmirUnhandledExceptionPolicy : int
{
    kVelmirUnhandledPolicyLegacy = 0,  // report unhandled exceptions and go on
    kVelmirUnhandledPolicyCurrent = 1, // report, then stop the process
};

/// Adds the classes of one assembly to its image; runs once per initialisation of the runtime.
using VelmirAssemblyLoader = void (*)(VelmirImage* image);

/// Makes an assembly known by file name ("KorvaEngine.CoreModule.dll"); its loader runs when the assembly is
/// first opened. Loaders of "mscorlib.dll" run when the root domain starts, after the runtime's own base library
/// classes. Several loaders of one name run in registration order. Loaders stay registered across shutdown.
/// Any time, also before initialisation; registering for an assembly already open logs an error; main thread.
void VelmirRegisterAssembly(const char* fileName, VelmirAssemblyLoader loader);

/// What happens after an unhandled managed exception was reported.
void VelmirRuntimeSetUnhandledExceptionPolicy(VelmirUnhandledExceptionPolicy policy);
VelmirUnhandledExceptionPolicy VelmirRuntimeGetUnhandledExceptionPolicy();
/// The program's arguments as managed code sees them (copied); `baseFolder` may be null; main thread.
void VelmirRuntimeSetCommandLineArguments(int count, const char* const* arguments, const char* baseFolder);
int VelmirRuntimeGetCommandLineArgumentCount();
/// Argument `index`; null when out of range.
const char* VelmirRuntimeGetCommandLineArgument(int index);
/// The base folder given with the arguments; "" when none.
const char* VelmirRuntimeGetBaseFolder();
/// Configuration and data folders (both the "Managed" folder of the player's data); copied; main thread.
void VelmirRuntimeSetFolders(const char* configurationFolder, const char* dataFolder);
const char* VelmirRuntimeGetConfigurationFolder();
const char* VelmirRuntimeGetDataFolder();
/// The engine's TLS function table, kept for a managed TLS provider (the runtime does not read it); null until
/// the TLS module hands it over. Any thread.
void VelmirRuntimeSetTlsProvider(const void* table);
const void* VelmirRuntimeGetTlsProvider();
/// Options of the managed debugger agent. The runtime has no debugger agent: anything but the empty text
/// logs a warning and is ignored; main thread.
void VelmirDebuggerSetOptions(const char* options);

/// Starts the runtime: names the root domain, registers the base library, attaches the calling thread and
/// runs the base library loaders. Initialises the collector when that was not done. Null after an error log
/// when called off the main thread or twice; main thread.
VelmirDomain* VelmirInitializeRootDomain(const char* name);
/// Stops the runtime: pending finalizers are dropped, every handle is freed, all metadata and System.Type
/// objects are released. Managed objects that are still referenced keep their memory but must not be used.
/// Main thread.
void VelmirRuntimeShutdown();
bool VelmirRuntimeIsInitialized();

/// The current domain (the runtime has one, the root domain), made on first use; any thread.
VelmirDomain* VelmirDomainGet();
/// The domain's name; "" until the root domain is initialised.
const char* VelmirDomainGetName(const VelmirDomain* domain);
/// Names the domain's application configuration file (copied); main thread.
void VelmirDomainSetConfiguration(VelmirDomain* domain, const char* configurationFile);
/// "" until set.
const char* VelmirDomainGetConfiguration(const VelmirDomain* domain);
/// The assembly of that file name (a folder in front is ignored), loading it on first request. Null when no
/// loader knows the name or the runtime is not initialised (the latter logged); main thread.
VelmirAssembly* VelmirDomainAssemblyOpen(VelmirDomain* domain, const char* fileName);

/// The calling thread's runtime thread; null when it is not attached; any thread.
VelmirThread* VelmirThreadCurrent();
/// Attaches the calling thread (registering it with the collector) and returns it; a thread already attached
/// gets its record back. The thread stays attached until it exits. Null after an error log when the runtime is
/// not initialised; any thread.
VelmirThread* VelmirThreadAttach(VelmirDomain* domain);
