// Module records of a plug-in built on kiln: what each module is called, which
// host class it maps to and how an instance is made, kept in a doubly linked list
// in registration order.
#pragma once

#include "kor/Utils/UBaseString.h"

namespace kiln {

// The kind of a module; it decides the host super class of its descriptor.
enum MODULE_TYPE : unsigned int
{
    MODULE_TYPE_UTILITY = 0,
    MODULE_TYPE_SCENE_IMPORTER = 1,
    MODULE_TYPE_SCENE_EXPORTER = 2,
    MODULE_TYPE_IMAGE_READER = 3,
    MODULE_TYPE_IMAGE_WRITER = 4,
};

typedef void* (*ModuleCreateFunction)();
typedef void (*ModuleDestroyFunction)(void* object);

// One module of the plug-in. Copied by value; the name is copied with it.
struct ModuleInfoBase
{
    kor::UString m_name;
    int m_uniqueID = 0;
    MODULE_TYPE m_type = MODULE_TYPE_UTILITY;
    ModuleCreateFunction m_create = nullptr;
    ModuleDestroyFunction m_destroy = nullptr;

    ModuleInfoBase() = default;
    ModuleInfoBase(const char* name, int uniqueID, MODULE_TYPE type, ModuleCreateFunction create,
                   ModuleDestroyFunction destroy)
        : m_name(name), m_uniqueID(uniqueID), m_type(type), m_create(create), m_destroy(destroy)
    {}

    // The first registered record with this unique ID; raises when there is none.
    static const ModuleInfoBase& GetModuleInfoBaseFor(int uniqueID);
};

// The plug-in's modules, in registration order. The list owns its nodes, and each
// node its own copy of the record, so callers may pass local records.
class ModuleInfoList
{
public:
    struct Node
    {
        ModuleInfoBase m_info;
        Node* m_previous = nullptr;
        Node* m_next = nullptr;
    };

    ModuleInfoList() = default;
    ~ModuleInfoList();
    ModuleInfoList(const ModuleInfoList&) = delete;
    ModuleInfoList& operator=(const ModuleInfoList&) = delete;

    // Appends a copy of the record; false only when the node cannot be allocated.
    bool Append(const ModuleInfoBase& info);
    // Unlinks and destroys the last record; false when the list is empty.
    bool RemoveLast();
    // Removes every record, last to first.
    void Empty();

    int Num() const { return m_count; }
    const Node* First() const { return m_first; }
    const Node* Last() const { return m_last; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int m_count = 0;
};

} // namespace kiln
