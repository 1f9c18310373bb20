// Extension interfaces: an object of the host can serve further interfaces by id.
#pragma once

#include "maxtypes.h"
#include "tab.h"

// An extension interface that an object hands out by id.
class HOSTSDK_API BaseInterface
{
public:
    virtual ~BaseInterface();
    virtual Interface_ID GetID() = 0;
};

// Function-publishing interface kept by class descriptors.
class HOSTSDK_API FPInterface : public BaseInterface
{
public:
    ~FPInterface() override;
};

// Keeps a table of extension interfaces and looks them up by id.
class HOSTSDK_API InterfaceServer
{
public:
    virtual ~InterfaceServer();
    virtual BaseInterface* GetInterface(Interface_ID id);
    virtual int NumInterfaces() const;
    virtual BaseInterface* GetInterfaceAt(int i) const;

protected:
    Tab<BaseInterface*> interfaces;
};
