// The module list and the lookup of a module record by its unique ID.
#include "kiln/HModuleInfo.h"

#include "kiln/Headers/InitializePlugin_Base.h"
#include "kor/Utils/ErrorDescription.h"

#include <cstdio>
#include <new>

namespace kiln {

ModuleInfoList::~ModuleInfoList()
{
    Empty();
}

bool ModuleInfoList::Append(const ModuleInfoBase& info)
{
    Node* node = new (std::nothrow) Node;
    if (!node)
        return false;
    node->m_info = info;
    node->m_previous = m_last;
    if (m_last)
        m_last->m_next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
    return true;
}

bool ModuleInfoList::RemoveLast()
{
    Node* node = m_last;
    if (!node)
        return false;
    m_last = node->m_previous;
    if (m_last)
        m_last->m_next = nullptr;
    else
        m_first = nullptr;
    --m_count;
    delete node;
    return true;
}

void ModuleInfoList::Empty()
{
    while (RemoveLast())
    {}
}

const ModuleInfoBase& ModuleInfoBase::GetModuleInfoBaseFor(int uniqueID)
{
    KOR_OPERATION("kiln::ModuleInfoBase::GetModuleInfoBaseFor");
    for (const ModuleInfoList::Node* node = g_pluginInfo.modules.First(); node; node = node->m_next)
        if (node->m_info.m_uniqueID == uniqueID)
            return node->m_info;
    // Formatted into a fixed buffer: raising must not depend on the heap.
    char message[96];
    std::snprintf(message, sizeof(message), "Error - module with ID %udoesn't exist.",
                  static_cast<unsigned int>(uniqueID));
    KOR_RAISE(message);
}

} // namespace kiln
