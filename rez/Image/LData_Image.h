// The image record: pixel formats with their descriptor table, one image part
// (rows top-down, tightly packed) and the record that owns the chain of parts,
// plus the options an image writer takes.
#pragma once

#include "kor/Utils/UBaseString.h"
#include "rez/LData.h"
#include "rez/LOwned.h"

namespace rez {

enum TEXTURE_DIMENSION
{
    TEXTURE_DIMENSION_1D = 0,
    TEXTURE_DIMENSION_2D = 1,
    TEXTURE_DIMENSION_3D = 2,
    TEXTURE_DIMENSION_CUBE = 3
};

enum IMAGE_PART
{
    IP_DEFAULT = 0,
    IP_CUBE_POSITIVE_X,
    IP_CUBE_NEGATIVE_X,
    IP_CUBE_POSITIVE_Y,
    IP_CUBE_NEGATIVE_Y,
    IP_CUBE_POSITIVE_Z,
    IP_CUBE_NEGATIVE_Z
};

// Colour formats keep their channels in one little-endian word with red most
// significant, so the lowest address holds alpha (or the X filler byte).
enum PIXEL_FORMAT
{
    PF_RGBA8 = 0,
    PF_RGBX8 = 1,
    PF_RG16 = 2,
    PF_RGBA16 = 3,
    PF_A8 = 4,
    PF_L8 = 5,
    PF_L16 = 6,
    PF_LA8 = 7,
    PF_R16F = 8,
    PF_RG16F = 9,
    PF_RGBA16F = 10,
    PF_R32F = 11,
    PF_RG32F = 12,
    PF_RGBA32F = 13,
    PF_RGBA8_SRGB = 14, // 8-bit colour whose values are sRGB-encoded
    PF_DXT1 = 15,       // block-compressed: channel widths not given
    PF_DXT1A = 16,
    PF_DXT2 = 17,
    PF_DXT3 = 18,
    PF_DXT4 = 19,
    PF_DXT5 = 20,
    PF_DXT1_SRGB = 21,
    PF_DXT1A_SRGB = 22,
    PF_DXT3_SRGB = 23,
    PF_DXT5_SRGB = 24,
    PF_D16 = 25,
    PF_D32 = 26,
    PF_D24S8 = 27,
    PF_NONE = 28
};

// Bit widths of the eight channel slots, least significant first.
enum PIXEL_CHANNEL
{
    PC_X = 0,
    PC_D,
    PC_S,
    PC_L,
    PC_A,
    PC_B,
    PC_G,
    PC_R,
    PC_COUNT
};

enum PIXEL_FORMAT_FLAGS
{
    PFF_FLOAT = 0x1,
    PFF_COMPRESSED = 0x100,
    PFF_SRGB = 0x10000
};

struct PixelFormatDescriptor
{
    unsigned char bits[PC_COUNT]; // X, D, S, L, A, B, G, R
    int channels;
    unsigned int flags;
};

// The descriptor of a format; any value above PF_D24S8 reads the PF_NONE row.
const PixelFormatDescriptor& GetPixelFormatDescriptor(int format);

// Sum of the eight widths divided by 8 (0 for block-compressed and PF_NONE).
int GetBytesPerPixel(int format);

// The enumerator's text ("PF_RGBX8"), or "PF_NONE" for unnamed values.
const char* GetPixelFormatName(int format);

// One image part. Destroying it destroys nextLevel, then nextPart, then pixels
// (members are destroyed in reverse order of declaration).
class ImageData
{
public:
    ImageData();
    ImageData(int width, int height);
    ~ImageData();

    IMAGE_PART part;
    int width;
    int height;
    int depth;
    LOwnedArray<unsigned char> pixels;
    LOwned<ImageData> nextPart;
    LOwned<ImageData> nextLevel;

private:
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;
};

class LData_Image : public LData
{
public:
    explicit LData_Image(const kor::UString& name = "");
    virtual ~LData_Image();

    kor::UString name;
    TEXTURE_DIMENSION dimension;
    PIXEL_FORMAT format;
    LOwned<ImageData> imageData;
};

// Text and compression settings handed to the image writers.
class LOptions_Image
{
public:
    LOptions_Image();

    enum
    {
        TEXT_FIELD_COUNT = 10
    };

    kor::UString title;
    kor::UString author;
    kor::UString description;
    kor::UString copyright;
    kor::UString creationTime;
    kor::UString software;
    kor::UString disclaimer;
    kor::UString warning;
    kor::UString source;
    kor::UString comment;
    float compression;
    bool alphaAsJpeg;
    float alphaCompression;

    // Text field i (0..9) in declared order, and its keyword ("Title", ...).
    const kor::UString& GetTextField(int i) const;
    static const char* GetTextKeyword(int i);

    // Fields holding at least one character, and their total character count.
    int GetPresentTextCount() const;
    int GetPresentTextLength() const;
};

} // namespace rez
