// The map loader (the one row of the map format table): the text format
// whose first tokens are "signature" "k7map". There is no writer.
#pragma once

#include "rez/Map/LData_Map.h"
#include "rez/Map/LLoader_Map.h"

namespace rez {

class LLoader_Map_K7 : public LLoader_Map
{
public:
    bool LoadInfo(kor::IStream_Input& stream, LData_Map& map) override;
    bool Load(kor::IStream_Input& stream, LData_Map& map) override;
    bool Save(kor::IStream_Output& stream, LData_Map& map, const LOptions_Map& options) override;
    bool CanLoad(kor::IStream_Input& stream) override;
    bool CanSave(int kind) override;

private:
    bool Read(kor::IStream_Input& stream, LData_Map& map, bool infoOnly);
};

} // namespace rez
