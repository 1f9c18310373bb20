// The six-slot loader shape shared by the sound, model and map kinds
// (destructor, info load, load, save, identify, can-save over the kind's own
// record and options), and the probe that walks any kind's registry. Images
// and fonts keep their own signatures (a selector, a size and characters) but
// use the same registry and probe.
#pragma once

#include "kor/Utils/IStream.h"
#include "rez/LRegistry.h"

namespace rez {

template <class Data, class Options>
class LLoader
{
public:
    typedef Data DataType;
    typedef Options OptionsType;

    virtual ~LLoader() {}

    // Reads only as far as the record's description needs (no payload).
    virtual bool LoadInfo(kor::IStream_Input& stream, Data& data) = 0;
    // Reads the whole resource into the record.
    virtual bool Load(kor::IStream_Input& stream, Data& data) = 0;
    // Writes the record; false without touching the stream where there is no writer.
    virtual bool Save(kor::IStream_Output& stream, Data& data, const Options& options) = 0;
    // Looks at the first bytes and leaves the stream position unchanged.
    virtual bool CanLoad(kor::IStream_Input& stream) = 0;
    virtual bool CanSave(int kind) = 0;
};

// The first loader of the registry, in insertion order, whose CanLoad accepts
// the stream; null when none does.
template <class Loader>
Loader* FindLoader(LRegistry<Loader>& registry, kor::IStream_Input& stream)
{
    for (int i = 0; i < registry.Num(); ++i)
    {
        Loader* loader = registry.ValueAt(i);
        if (loader && loader->CanLoad(stream))
            return loader;
    }
    return nullptr;
}

} // namespace rez
