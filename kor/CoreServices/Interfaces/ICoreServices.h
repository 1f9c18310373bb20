// The core services interface, through which all code reaches memory, files
// and the log, and the process-wide accessor that answers the current object.
#pragma once

#include "kor/CoreServices/Interfaces/IMemoryAllocator.h"
#include "kor/CoreServices/Interfaces/IMemoryPool.h"
#include "kor/CoreServices/Interfaces/ILogTarget.h"

namespace kor {

class IFileSystem;

class ICoreServices
{
public:
    virtual ~ICoreServices() {}
    // A new pool owned by the caller, or null.
    virtual IMemoryPool* CreateMemoryPool(int sizeHint) = 0;
    virtual IMemoryAllocator& GetAllocator() = 0;
    virtual IMemoryPool& GetMemoryPool() = 0;
    virtual IFileSystem& GetFileSystem() = 0;
    // Levels outside 0 to 7 give channel 0.
    virtual ULogChannel& GetLog(int level) = 0;
    // The process-wide holder of the level (levels outside 0 to 7: level 0).
    virtual ILogTarget& GetLogTarget(int level) = 0;
    // Installs a target on the holder of the level; returns the previous one.
    virtual ILogTarget* SetLogTarget(int level, ILogTarget* target) = 0;
    virtual bool Init(int sizeHint) = 0;
};

typedef ICoreServices& (*CoreServicesAccessor)();
typedef ICoreServices* (*CoreServicesCreator)(int sizeHint);

// Returns the current core services object; every allocation, file access
// and log message asks it.
extern CoreServicesAccessor g_getCoreServices;
// Makes the running object (CreateCoreServices_Default).
extern CoreServicesCreator g_createCoreServices;

// Stores a new accessor and returns the previous one.
CoreServicesAccessor SetCoreServicesAccessor(CoreServicesAccessor accessor);

// The accessor g_getCoreServices starts with: the static default object.
ICoreServices& GetDefaultCoreServices();

// A new core services object on the Windows implementations, initialised
// with the size hint; null when memory runs out or Init fails.
ICoreServices* CreateCoreServices_Default(int sizeHint);

} // namespace kor
