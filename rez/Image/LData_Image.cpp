// The pixel format descriptor table, the image part and record, and the
// save options with their text keywords.
#include "rez/Image/LData_Image.h"

namespace rez {

namespace {

// Channel widths X, D, S, L, A, B, G, R (least significant first), channel
// count, flags. Rows 15 to 24 are block-compressed: widths are not given.
const PixelFormatDescriptor g_pixelFormats[PF_NONE + 1] = {
    { { 0, 0, 0, 0, 8, 8, 8, 8 }, 4, 0 },                         // PF_RGBA8
    { { 8, 0, 0, 0, 0, 8, 8, 8 }, 4, 0 },                         // PF_RGBX8
    { { 0, 0, 0, 0, 0, 0, 16, 16 }, 2, 0 },                       // PF_RG16
    { { 0, 0, 0, 0, 16, 16, 16, 16 }, 4, 0 },                     // PF_RGBA16
    { { 0, 0, 0, 0, 8, 0, 0, 0 }, 1, 0 },                         // PF_A8
    { { 0, 0, 0, 8, 0, 0, 0, 0 }, 1, 0 },                         // PF_L8
    { { 0, 0, 0, 16, 0, 0, 0, 0 }, 1, 0 },                        // PF_L16
    { { 0, 0, 0, 8, 8, 0, 0, 0 }, 2, 0 },                         // PF_LA8
    { { 0, 0, 0, 0, 0, 0, 0, 16 }, 1, PFF_FLOAT },                // PF_R16F
    { { 0, 0, 0, 0, 0, 0, 16, 16 }, 2, PFF_FLOAT },               // PF_RG16F
    { { 0, 0, 0, 0, 16, 16, 16, 16 }, 4, PFF_FLOAT },             // PF_RGBA16F
    { { 0, 0, 0, 0, 0, 0, 0, 32 }, 1, PFF_FLOAT },                // PF_R32F
    { { 0, 0, 0, 0, 0, 0, 32, 32 }, 2, PFF_FLOAT },               // PF_RG32F
    { { 0, 0, 0, 0, 32, 32, 32, 32 }, 4, PFF_FLOAT },             // PF_RGBA32F
    { { 0, 0, 0, 0, 8, 8, 8, 8 }, 4, PFF_SRGB },                  // PF_RGBA8_SRGB
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 3, PFF_COMPRESSED },            // PF_DXT1
    { { 0, 0, 0, 0, 1, 0, 0, 0 }, 4, PFF_COMPRESSED },            // PF_DXT1A
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 4, PFF_COMPRESSED },            // PF_DXT2
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 4, PFF_COMPRESSED },            // PF_DXT3
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 4, PFF_COMPRESSED },            // PF_DXT4
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 4, PFF_COMPRESSED },            // PF_DXT5
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 3, PFF_COMPRESSED | PFF_SRGB }, // PF_DXT1_SRGB
    { { 0, 0, 0, 0, 1, 0, 0, 0 }, 4, PFF_COMPRESSED | PFF_SRGB }, // PF_DXT1A_SRGB
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 4, PFF_COMPRESSED | PFF_SRGB }, // PF_DXT3_SRGB
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 4, PFF_COMPRESSED | PFF_SRGB }, // PF_DXT5_SRGB
    { { 0, 16, 0, 0, 0, 0, 0, 0 }, 3, 0 },                        // PF_D16
    { { 0, 32, 0, 0, 0, 0, 0, 0 }, 3, 0 },                        // PF_D32
    { { 0, 24, 8, 0, 0, 0, 0, 0 }, 3, 0 },                        // PF_D24S8
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 0 },                         // PF_NONE
};

// Indexed by PIXEL_FORMAT value, so the order must follow the enum, as in the descriptor table. A
// forgotten entry would still compile and leave a null pointer at the end.
const char* const g_pixelFormatNames[PF_NONE + 1] = {
    "PF_RGBA8",     "PF_RGBX8", "PF_RG16",    "PF_RGBA16", "PF_A8",    "PF_L8",        "PF_L16",        "PF_LA8",
    "PF_R16F",      "PF_RG16F", "PF_RGBA16F", "PF_R32F",   "PF_RG32F", "PF_RGBA32F",   "PF_RGBA8_SRGB", "PF_DXT1",
    "PF_DXT1A",     "PF_DXT2",  "PF_DXT3",    "PF_DXT4",   "PF_DXT5",  "PF_DXT1_SRGB", "PF_DXT1A_SRGB", "PF_DXT3_SRGB",
    "PF_DXT5_SRGB", "PF_D16",   "PF_D32",     "PF_D24S8",  "PF_NONE",
};

// Same order as the pointer array in GetTextField; a change to one needs the same change in the
// other, or texts are paired with the wrong keyword.
const char* const g_textKeywords[LOptions_Image::TEXT_FIELD_COUNT] = {
    "Title",    "Author",     "Description", "Copyright", "Creation Time",
    "Software", "Disclaimer", "Warning",     "Source",    "Comment",
};

} // namespace

// Out-of-range values fall back to the PF_NONE row, so callers can pass an unchecked number. The
// reference points into a static table and stays valid.
const PixelFormatDescriptor& GetPixelFormatDescriptor(int format)
{
    // Negative values are no format either.
    if (format < 0 || format > PF_NONE)
        format = PF_NONE;
    return g_pixelFormats[format];
}

// PF_RGBA16 sums to 64 bits and gives 8; PF_D24S8 has 24 + 8 bits and gives 4. The DXT1A rows hold
// a single alpha bit, which the integer division turns into 0 like the other compressed formats. A
// result of 0 therefore means that no per-pixel size exists.
int GetBytesPerPixel(int format)
{
    const PixelFormatDescriptor& d = GetPixelFormatDescriptor(format);
    int bits = 0;
    for (int i = 0; i < PC_COUNT; ++i)
        bits += d.bits[i];
    return bits / 8;
}

const char* GetPixelFormatName(int format)
{
    if (format < 0 || format > PF_NONE)
        format = PF_NONE;
    return g_pixelFormatNames[format];
}

// Describes an empty part; depth is 1 so that a flat image counts as one slice.
ImageData::ImageData() : part(IP_DEFAULT), width(0), height(0), depth(1)
{}

// Only records the size, unchecked. No pixel memory is allocated: the creator sets pixels itself,
// or leaves them out when just the dimensions are wanted.
ImageData::ImageData(int w, int h) : part(IP_DEFAULT), width(w), height(h), depth(1)
{}

// The owning members do the freeing. Destroying a linked part runs this destructor again, so the
// recursion is as deep as the chain is long.
ImageData::~ImageData()
{}

// The format stays PF_NONE, with 0 bytes per pixel, until whoever fills the record sets it
// together with imageData.
LData_Image::LData_Image(const kor::UString& n) : name(n), dimension(TEXTURE_DIMENSION_2D), format(PF_NONE)
{}

LData_Image::~LData_Image()
{
    // Releases the whole chain of parts while the record's other members still exist.
    imageData = nullptr;
}

// An empty text means the field is absent: the two GetPresentText methods skip it or add nothing
// for it.
LOptions_Image::LOptions_Image()
    : title(""),
      author(""),
      description(""),
      copyright(""),
      creationTime(""),
      software(""),
      disclaimer(""),
      warning(""),
      source(""),
      comment(""),
      compression(0.0f),
      alphaAsJpeg(false),
      alphaCompression(0.0f)
{}

// Returns a reference to the member itself, valid as long as this object lives. An index out of
// range yields the title, whereas GetTextKeyword answers with an empty string, so callers should
// keep i within 0 to 9.
const kor::UString& LOptions_Image::GetTextField(int i) const
{
    const kor::UString* fields[TEXT_FIELD_COUNT] = {
        &title, &author, &description, &copyright, &creationTime, &software, &disclaimer, &warning, &source, &comment,
    };
    if (i < 0 || i >= TEXT_FIELD_COUNT)
        i = 0;
    return *fields[i];
}

const char* LOptions_Image::GetTextKeyword(int i)
{
    return i >= 0 && i < TEXT_FIELD_COUNT ? g_textKeywords[i] : "";
}

// With the title "Map" and the comment "v2" as the only texts, this gives 2 and
// GetPresentTextLength gives 5.
int LOptions_Image::GetPresentTextCount() const
{
    int count = 0;
    for (int i = 0; i < TEXT_FIELD_COUNT; ++i)
        if (GetTextField(i).Length() > 0)
            ++count;
    return count;
}

// Counts the texts alone. Keywords, separators and terminators are not included, so a writer
// sizing a buffer has to add them.
int LOptions_Image::GetPresentTextLength() const
{
    int length = 0;
    for (int i = 0; i < TEXT_FIELD_COUNT; ++i)
        length += GetTextField(i).Length();
    return length;
}

} // namespace rez
