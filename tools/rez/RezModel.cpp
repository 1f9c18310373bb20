// The model and map subcommands of the rez tool: their "info" lines (from
// LoadInfo), "convert" of a model to either encoding, and "dump", which lists
// a loaded model or map as text, one line per item, so two readings can be
// compared with diff. The listing goes out in pieces as it is made: it is
// many times the size of the record, and a large model's would not fit in
// memory beside it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "RezCommon.h"
#include "kor/Utils/UStream_Steps.h"
#include "rez/Map/LData_Map.h"
#include "rez/Map/LRegistry_Map.h"
#include "rez/Model/LData_Model.h"
#include "rez/Model/LRegistry_Model.h"
#include "rez/Model/LLoader_Model_K7.h"
#include "rez/Model/LModel_Format.h"
#include "rez/Image/LRegistry_Image.h"

namespace reztool {

namespace {

// Text as a quoted field: printable ASCII as is, except the quote and the
// backslash, every other byte as \\xhh.
std::string Quote(const kor::UString& text)
{
    // An empty text gives just the two quotes, and a line feed becomes \x0a, so a name can never
    // break an item across two lines of the listing.
    std::string out = "\"";
    for (const char* p = text.GetTextOrEmpty(); *p; ++p)
    {
        // The cast matters where char is signed: byte 0xE9 would otherwise be negative and print
        // as ffffffe9 instead of e9.
        const unsigned char c = (unsigned char)*p;
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\')
            out += char(c);
        else
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

// Where a listing goes: stdout or a stream, in pieces of about a buffer's
// size; a failed write is remembered and later pieces are dropped.
class Listing
{
public:
    // The stream is borrowed, not owned; null selects stdout. The destructor does not flush, so
    // the user must call Flush after the last Put or the tail of the listing is lost.
    explicit Listing(kor::IStream_Output* stream) : m_stream(stream), m_failed(false) { m_buffer.reserve(BUFFER); }

    // printf into the listing.
    void Put(const char* format, ...)
    {
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // vsnprintf returns the length the whole text would have had, so the append is capped at
        // the 511 characters that line can hold; with n = 600 an uncapped append would read past
        // the array. A negative n, an encoding error, adds nothing.
        if (n > 0)
            m_buffer.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
        // The check comes after the append, so the buffer may pass 65536 bytes by up to 510 before
        // it is written out.
        if (m_buffer.size() >= BUFFER)
            Flush();
    }

    // Writes what is buffered; false once any write has failed.
    bool Flush()
    {
        // A short write counts as a failure. Once m_failed is set, nothing more is written, so the
        // output has no gap followed by later pieces.
        if (!m_failed && !m_buffer.empty())
            m_failed = m_stream ? m_stream->Serialize(m_buffer.data(), m_buffer.size()) != m_buffer.size()
                                : fwrite(m_buffer.data(), 1, m_buffer.size(), stdout) != m_buffer.size();
        // Cleared after a failure too, which keeps memory bounded while the rest of a large record
        // is still being listed.
        m_buffer.clear();
        return !m_failed;
    }

private:
    enum
    {
        BUFFER = 1 << 16
    };
    kor::IStream_Output* m_stream;
    std::string m_buffer;
    bool m_failed;
};

// Nine significant digits are enough to tell any two different float values apart, so a diff shows
// even a last-bit change. Each number brings its own leading blank, so callers add neither
// separators nor trailing blanks.
void Floats(Listing& out, const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out.Put(" %.9g", double(v[i]));
}

// The first line gives the counts as recorded. Each loop then also tests its array, so a count
// whose array is absent lists no items instead of reading through null.
void DumpModel(Listing& out, const rez::LData_Model& m)
{
    out.Put("model kind=%d bones=%u meshes=%u\n", m.kind, m.numBones, m.numMeshes);
    for (unsigned i = 0; i < m.numBones && m.bones; ++i)
    {
        const rez::LData_Model::Bone& b = m.bones[i];
        out.Put("bone %u name=%s parent=%s\n", i, Quote(b.name).c_str(), Quote(b.parent).c_str());
        out.Put("bone %u dop", i);
        Floats(out, b.dop.values.Get(), 18);
        out.Put("\nbone %u matrix", i);
        // Four rows of three values each put twelve numbers on one line.
        for (int r = 0; r < 4; ++r)
            Floats(out, b.matrix[r], 3);
        out.Put("\n");
    }
    for (unsigned i = 0; i < m.numMeshes && m.meshes; ++i)
    {
        const rez::LData_Model::Mesh& s = m.meshes[i];
        out.Put("mesh %u name=%s material=%s vertices=%u triangles=%u texcoordsets=%u weights=%u\n", i,
                Quote(s.name).c_str(), Quote(s.material).c_str(), s.numVertices, s.numTriangles, s.numTexCoordSets,
                s.numWeights);
        out.Put("mesh %u dop", i);
        Floats(out, s.dop.values.Get(), 18);
        out.Put("\n");
        for (unsigned j = 0; j < s.numVertices && s.vertices; ++j)
        {
            out.Put("mesh %u vertex %u", i, j);
            // The index is widened before multiplying, so 3 * j cannot wrap at 32 bits for a very
            // large mesh.
            Floats(out, s.vertices.Get() + 3 * size_t(j), 3);
            out.Put("\n");
        }
        for (unsigned j = 0; j < s.numVertices && s.normals; ++j)
        {
            out.Put("mesh %u normal %u", i, j);
            Floats(out, s.normals.Get() + 3 * size_t(j), 3);
            out.Put("\n");
        }
        // Pairs are numbered straight through all sets: 2 sets for 100 vertices give texcoord 0 to
        // 199. The product is taken in size_t so that it does not wrap at 32 bits.
        const size_t pairs = size_t(s.numTexCoordSets) * s.numVertices;
        for (size_t j = 0; j < pairs && s.texCoords; ++j)
        {
            out.Put("mesh %u texcoord %zu", i, j);
            Floats(out, s.texCoords.Get() + 2 * j, 2);
            out.Put("\n");
        }
        // A mesh without weights gets no weightcount lines either, even if its count array is
        // present.
        if (s.numWeights != 0)
        {
            for (unsigned j = 0; j < s.numVertices && s.weightCounts; ++j)
                out.Put("mesh %u weightcount %u %u\n", i, j, s.weightCounts[j]);
            for (unsigned j = 0; j < s.numWeights && s.weights; ++j)
                out.Put("mesh %u weight %u %u %.9g\n", i, j, s.weights[j].bone, double(s.weights[j].weight));
        }
        // Corner indices lie three to a triangle: triangle 5 reads elements 15, 16 and 17.
        for (unsigned j = 0; j < s.numTriangles && s.triangles; ++j)
            out.Put("mesh %u triangle %u %u %u %u\n", i, j, s.triangles[3 * size_t(j)], s.triangles[3 * size_t(j) + 1],
                    s.triangles[3 * size_t(j) + 2]);
    }
}

// Nested items repeat the indices of their parents, so each line can be placed by itself: "plane 2
// 0 3" is the fourth plane of the first convex brush of brush 2.
void DumpMap(Listing& out, const rez::LData_Map& m)
{
    out.Put("map kind=%d brushes=%u entities=%u\n", m.kind, m.numBrushes, m.numEntities);
    for (unsigned i = 0; i < m.numBrushes && m.brushes; ++i)
    {
        const rez::LData_Map::Brush& b = m.brushes[i];
        out.Put("brush %u convexbrushes=%d\n", i, b.numConvexBrushes);
        for (int j = 0; j < b.numConvexBrushes && b.convexBrushes; ++j)
        {
            const rez::LData_Map::ConvexBrush& c = b.convexBrushes[j];
            out.Put("convexbrush %u %d planes=%d\n", i, j, c.numPlanes);
            for (int k = 0; k < c.numPlanes && c.planes; ++k)
            {
                const rez::LData_Map::Plane& p = c.planes[k];
                out.Put("plane %u %d %d normal=%.9g %.9g %.9g distance=%.9g u=%.9g %.9g %.9g v=%.9g %.9g %.9g "
                        "fixed=%.9g %.9g %.9g texture=%s flags=%d\n",
                        i, j, k, double(p.normal[0]), double(p.normal[1]), double(p.normal[2]), double(p.distance),
                        double(p.axisU[0]), double(p.axisU[1]), double(p.axisU[2]), double(p.axisV[0]),
                        double(p.axisV[1]), double(p.axisV[2]), double(p.fixed[0]), double(p.fixed[1]),
                        double(p.fixed[2]), Quote(p.texture).c_str(), p.flags);
            }
        }
    }
    for (unsigned i = 0; i < m.numEntities && m.entities; ++i)
        out.Put("entity %u attributes=%d\n", i, m.entities[i].attributes.Num());
}

bool ClaimedByImages(kor::IStream_Input& stream)
{
    const bool image = rez::FindImageLoader(stream) != nullptr;
    // The rewind lets the next probe or load start at the first byte, however much the image probe
    // has read.
    stream.Rewind();
    return image;
}

} // namespace

// One of the probes that Info tries in turn: NOT_THIS_KIND passes the file on to the next probe,
// while any other result ends the search.
int InfoModel(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Model* loader = rez::FindModelLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    // The encoding by its seven signature bytes: the loader's own test would
    // build a text parser over the whole file once more.
    char signature[7] = {};
    const uint64_t got = kor::PeekBytes(stream, signature, 7);
    // A file shorter than seven bytes fails the length test and is reported as text, without
    // comparing the zero bytes left in the array.
    const bool binary = got == 7 && memcmp(signature, rez::MODEL_BINARY_SIGNATURE, 7) == 0;
    rez::LData_Model model;
    if (!loader->LoadInfo(stream, model))
    {
        Report(path, "cannot read the model");
        return EXIT_FAILED;
    }
    // Sums are wider than the per-mesh counts, so many large meshes cannot wrap them; the %llu in
    // the format below relies on this type.
    unsigned long long vertices = 0, triangles = 0, weights = 0;
    for (unsigned i = 0; i < model.numMeshes && model.meshes; ++i)
    {
        vertices += model.meshes[i].numVertices;
        triangles += model.meshes[i].numTriangles;
        weights += model.meshes[i].numWeights;
    }
    InfoFields fields;
    fields.Text("kind", "model")
        .Text("encoding", binary ? "binary" : "text")
        .Number("bones", model.numBones)
        .Number("meshes", model.numMeshes)
        .Number("vertices", vertices)
        .Number("triangles", triangles)
        .Number("weights", weights);
    // Both forms of the result are handed over; PrintInfo prints the fields with --json and the
    // formatted line otherwise.
    PrintInfo(path, stream, fields, "MODEL %s bones=%u meshes=%u vertices=%llu triangles=%llu weights=%llu",
              binary ? "binary" : "text", model.numBones, model.numMeshes, vertices, triangles, weights);
    return EXIT_OK;
}

// Info asks this probe last, so NOT_THIS_KIND from here makes it report the file as a format the
// tool does not read.
int InfoMap(const char* path, kor::IStream_Input& stream)
{
    rez::LLoader_Map* loader = rez::FindMapLoader(stream);
    if (!loader)
        return NOT_THIS_KIND;
    rez::LData_Map map;
    if (!loader->LoadInfo(stream, map))
    {
        Report(path, "cannot read the map");
        return EXIT_FAILED;
    }
    InfoFields fields;
    fields.Text("kind", "map").Number("brushes", map.numBrushes).Number("entities", map.numEntities);
    PrintInfo(path, stream, fields, "MAP brushes=%u entities=%u", map.numBrushes, map.numEntities);
    return EXIT_OK;
}

// ConvertOne uses this to choose the converter. Images are asked first, so a file that both kinds
// would claim is not taken for a model.
bool IsModelFile(const char* path)
{
    const std::unique_ptr<kor::IStream_Input> stream = OpenQuietly(path);
    if (!stream)
        return false;
    return !ClaimedByImages(*stream) && rez::FindModelLoader(*stream);
}

// Arguments and the output's name are checked before any file is opened, so a usage error leaves
// the disk untouched.
int ConvertModel(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    rez::LOptions_Model options;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--text") == 0)
            options.asText = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return UsageError("convert: %s does not apply to models", argv[i]);
        else if (!TakeInOut(argv[i], in, out))
            return UsageError("convert: more than IN and OUT given");
    }
    if (!in || !out)
        return UsageError("convert: IN and OUT needed");
    // The output's name says the encoding: .txt is text, anything else (.mdl)
    // the binary one unless --text; an image's name is refused.
    const std::string extension = OutputExtension(out);
    if (IsImageOutput(out))
    {
        Report(out, "is named as an image (.%s); a model is written as .mdl (binary) or .txt (text)",
               extension.c_str());
        return EXIT_FAILED;
    }
    if (extension == "txt")
        options.asText = true;
    std::unique_ptr<kor::IStream_Input> input = OpenInput(in);
    if (!input)
        return EXIT_FAILED;
    rez::LLoader_Model* loader = rez::FindModelLoader(*input);
    rez::LData_Model model;
    const bool loaded = loader && loader->Load(*input, model);
    // The input is closed before the output is created; from here on only the loaded record is
    // used.
    input.reset();
    // Tested apart from a failed load: ConvertOne turns this result into its own message, so
    // nothing is reported here.
    if (!loader)
        return NOT_THIS_KIND;
    if (!loaded)
    {
        Report(in, "cannot load the model");
        return EXIT_FAILED;
    }
    OutputFile output(out);
    if (!output.Stream())
    {
        Report(out, "cannot create");
        return EXIT_FAILED;
    }
    const bool saved = loader->Save(*output.Stream(), model, options);
    // The order matters: Commit runs only when Save succeeded and the stream recorded no failure,
    // so an incomplete model is never committed.
    if (!saved || output.Stream()->m_failed || !output.Commit())
    {
        Report(out, "writing the model failed");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

// Dump calls this once DumpImage has declined the file, with one or two arguments: IN and
// optionally OUT.
int DumpModelOrMap(int argc, char** argv)
{
    std::unique_ptr<kor::IStream_Input> input = OpenInput(argv[0]);
    if (!input)
        return EXIT_FAILED;
    if (ClaimedByImages(*input))
        return NOT_THIS_KIND;
    rez::LLoader_Model* modelLoader = rez::FindModelLoader(*input);
    // Maps are probed only when no model loader claims the file, so past the next check exactly
    // one of the two loaders is set, and it decides which record is loaded and listed.
    rez::LLoader_Map* mapLoader = modelLoader ? nullptr : rez::FindMapLoader(*input);
    if (!modelLoader && !mapLoader)
        return NOT_THIS_KIND;
    rez::LData_Model model;
    rez::LData_Map map;
    const bool loaded = modelLoader ? modelLoader->Load(*input, model) : mapLoader->Load(*input, map);
    input.reset();
    if (!loaded)
    {
        fprintf(stderr, "%s: cannot load the %s\n", argv[0], modelLoader ? "model" : "map");
        return EXIT_FAILED;
    }
    auto dump = [&](Listing& listing) {
        if (modelLoader)
            DumpModel(listing, model);
        else
            DumpMap(listing, map);
        // This flush writes the last partial piece, and its result also covers every earlier
        // write.
        return listing.Flush();
    };
    if (argc < 2)
    {
        Listing listing(nullptr);
        // fwrite may leave data in the C library's buffer, so a full disk can first show up in
        // fflush. Pieces already sent to stdout stay there when a later one fails.
        return dump(listing) && fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
    }
    OutputFile output(argv[1]);
    kor::IStream_Output* stream = output.Stream();
    if (!stream)
    {
        fprintf(stderr, "%s: cannot create\n", argv[1]);
        return EXIT_FAILED;
    }
    Listing listing(stream);
    // Commit is skipped when any piece failed to write, so a cut-off listing is not committed as
    // OUT.
    if (!dump(listing) || !output.Commit())
    {
        fprintf(stderr, "%s: writing the listing failed\n", argv[1]);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace reztool
