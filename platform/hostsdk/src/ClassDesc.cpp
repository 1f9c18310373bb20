// Class descriptor defaults and the extension-interface tables of host objects.
#include "plugapi.h"

// Keeps the extension-interface tables of InterfaceServer and ClassDesc and the null defaults of
// the class descriptor. AddInterface fills a descriptor's table, and the lookups then scan it by
// ID or fetch an entry by index. The tables hold pointers, and no code here deletes the interfaces
// they point to.
BaseInterface::~BaseInterface() = default;
FPInterface::~FPInterface() = default;

InterfaceServer::~InterfaceServer() = default;

BaseInterface* InterfaceServer::GetInterface(Interface_ID id)
{
    for (int i = 0; i < interfaces.Count(); ++i)
        if (interfaces[i] && interfaces[i]->GetID() == id)
            return interfaces[i];
    return nullptr;
}

int InterfaceServer::NumInterfaces() const
{
    return interfaces.Count();
}

BaseInterface* InterfaceServer::GetInterfaceAt(int i) const
{
    return i >= 0 && i < interfaces.Count() ? interfaces[i] : nullptr;
}

ClassDesc::ClassDesc() = default;
ClassDesc::ClassDesc(const ClassDesc& other) : interfaces(other.interfaces)
{}

ClassDesc& ClassDesc::operator=(const ClassDesc& other)
{
    interfaces = other.interfaces;
    return *this;
}

ClassDesc::~ClassDesc() = default;

const MCHAR* ClassDesc::InternalName()
{
    return nullptr;
}
HostInstance ClassDesc::HInstance()
{
    return nullptr;
}
const MCHAR* ClassDesc::GetRsrcString(long)
{
    return nullptr;
}

FPInterface* ClassDesc::GetInterface(Interface_ID id)
{
    // Null entries are skipped, and the first entry with the ID wins.
    for (int i = 0; i < interfaces.Count(); ++i)
        if (interfaces[i] && interfaces[i]->GetID() == id)
            return interfaces[i];
    return nullptr;
}

int ClassDesc::NumInterfaces()
{
    return interfaces.Count();
}

FPInterface* ClassDesc::GetInterfaceAt(int i)
{
    return i >= 0 && i < interfaces.Count() ? interfaces[i] : nullptr;
}

void ClassDesc::AddInterface(FPInterface* fpi)
{
    if (!fpi)
        return;
    // Duplicates are judged by pointer, not by ID, so two objects with the same ID both get in and
    // GetInterface finds the earlier one.
    for (int i = 0; i < interfaces.Count(); ++i)
        if (interfaces[i] == fpi)
            return;
    interfaces.Append(fpi);
}
