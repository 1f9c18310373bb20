// Image translators: the host's bitmap I/O objects on top of a module's
// read and write operations. The reader opens the file, lets the module decode
// it into a pixel buffer and moves the pixels into host storage; the writer
// collects the host bitmap into a buffer and lets the module encode it.
#pragma once

#include "kiln/HImageInfo.h"
#include "kiln/HModuleInfo.h"
#include "kiln/Platform/3dsmax/HPluginModule.h"
#include "kor/Utils/IStream.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"

#include "bitmap.h"

namespace kor {
class ErrorDescription;
}

namespace kiln::platform_3dsmax {

// Answers the host's descriptive questions from the plug-in's description.
class HPluginModule_ImageTranslator : public BitmapIO, public HPluginModule
{
public:
    HPluginModule_ImageTranslator();
    ~HPluginModule_ImageTranslator() override;

    int ExtCount() override;
    const MCHAR* Ext(int n) override;
    const MCHAR* LongDesc() override;
    const MCHAR* ShortDesc() override;
    const MCHAR* AuthorName() override;
    const MCHAR* CopyrightMessage() override;
    unsigned int Version() override;
    void ShowAbout(HostWindow window) override;
    unsigned int EvaluateConfigure() override;
    int LoadConfigure(void* data) override;
    int SaveConfigure(void* data) override;
    const MCHAR* OtherMessage1() override;
    const MCHAR* OtherMessage2() override;

    // The file extension the module handles, without a dot.
    virtual kor::UString GetExtension() = 0;

protected:
    // Writes an error that stopped a translator call into the host's log, as
    // an error entry: no exception may cross into the host.
    static void ReportError(const kor::ErrorDescription& error);
    static void ReportUnknownError(const char* operation);

private:
    kor::UString m_extension;
};

class HPluginModule_ImageTranslator_Reader : public HPluginModule_ImageTranslator
{
public:
    unsigned int Capability() override; // reader, chosen by extension
    BMMRES GetImageInfo(BitmapInfo* bi) override;
    BitmapStorage* Load(BitmapInfo* bi, Bitmap* map, BMMRES* status) override;

    // Size and format from the header of the stream; no pixels.
    virtual HStatus ReadInfo(HImageInfo& info, kor::IStream_Input& stream) = 0;
    // Size, format and the whole pixel buffer.
    virtual HStatus Read(HImageInfo& info, kor::UArray<unsigned char>& pixels, kor::IStream_Input& stream) = 0;

private:
    BitmapStorage* LoadUnguarded(BitmapInfo* bi, Bitmap* map, BMMRES* status);
};

class HPluginModule_ImageTranslator_Writer : public HPluginModule_ImageTranslator
{
public:
    unsigned int Capability() override; // writer, chosen by extension
    BMMRES GetImageInfo(BitmapInfo* bi) override;
    BitmapStorage* Load(BitmapInfo* bi, Bitmap* map, BMMRES* status) override;
    BMMRES OpenOutput(BitmapInfo* bi, Bitmap* map) override;
    BMMRES Write(int frame) override;
    int Close(int flag) override;

    // Encodes the buffer (laid out as info says) into the stream.
    virtual HStatus Write(const HImageInfo& info, const kor::UArray<unsigned char>& pixels,
                          kor::IStream_Output& stream) = 0;

    // The output name for a frame: the number goes before the extension of
    // the file-name part, or at its end; never into a directory name.
    static kor::UString FrameFileName(const char* name, int frame);

private:
    BMMRES WriteUnguarded(int frame);
};

// Module create and destroy functions for a translator class T registered
// under uniqueID: T lives on the host heap and carries a copy of its record.
void DestroyImageTranslator(void* object);

template <class T>
void* CreateImageTranslator(int uniqueID)
{
    T* object = new T;
    if (!object)
        return nullptr;
    try
    {
        object->AttachInfo(ModuleInfoBase::GetModuleInfoBaseFor(uniqueID));
    }
    catch (...)
    {
        delete object;
        throw;
    }
    return static_cast<BitmapIO*>(object);
}

} // namespace kiln::platform_3dsmax
