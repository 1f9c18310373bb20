// The text model writer. Output is gathered in a block and handed to the
// stream a block at a time; floats are "%.4f" of the value widened to double,
// integers unsigned decimal, names as stored. A name holding a quote could not
// be read back, so such a record is refused before anything is written.
#include "rez/Model/LModel_Format.h"

#include <cstring>

#include "kor/Utils/UTextParser.h"

namespace rez {

namespace {

// Turns a complete model into the text form, bones first and then meshes, and reports whether the
// stream took it all. WriteModelText checks the record, then drives one TextOut, whose text,
// number and name calls end in Bytes and so share one 64 KB buffer. Flush passes the filled part
// to Put, the single place that touches the stream's Serialize. A short write is remembered rather
// than reported at once, so the caller learns of it from the closing Ok call.
class TextOut
{
public:
    explicit TextOut(kor::IStream_Output& stream) : m_stream(stream), m_used(0), m_ok(true) {}
    ~TextOut() { Flush(); }

    void Text(const char* text) { Bytes(text, std::strlen(text)); }
    void Bytes(const char* text, size_t n)
    {
        // Comparing with the free space avoids a sum that could overflow; m_used stays at or below
        // the buffer size. With 65530 bytes held and 10 to add, 10 > 6, so the block goes out and
        // the text starts at 0.
        if (n > sizeof m_buffer - m_used)
        {
            Flush();
            if (n > sizeof m_buffer)
            {
                // Larger than the whole buffer, so it goes straight out; the flush above keeps it
                // behind the earlier text.
                Put(text, n);
                return;
            }
        }
        std::memcpy(m_buffer + m_used, text, n);
        m_used += n;
    }
    // The parser's number texts: unsigned decimal, and "%.4f" of the value
    // widened to double (its exact fast path).
    void Unsigned(unsigned int v)
    {
        // The largest 32-bit value, 4294967295, takes 10 digits.
        char text[16];
        Bytes(text, size_t(kor::UTextParser::FormatUnsigned(text, v)));
    }
    void Float(float v)
    {
        char text[kor::UTextParser::FLOAT_TEXT_SIZE];
        Bytes(text, size_t(kor::UTextParser::FormatFloat(text, v)));
    }
    // 'before' precedes the first value and a space each later one; a count of 0 writes nothing.
    void Floats(const float* v, int count, const char* before)
    {
        for (int i = 0; i < count; ++i)
        {
            Text(i == 0 ? before : " ");
            Float(v[i]);
        }
    }
    void Name(const kor::UString& s) { Text(s.GetTextOrEmpty()); }
    void Flush()
    {
        Put(m_buffer, m_used);
        m_used = 0;
    }
    bool Ok()
    {
        // Without this flush, a failure on the last partial block would go unseen. It also leaves
        // the destructor nothing to write.
        Flush();
        return m_ok && !m_stream.m_failed;
    }

private:
    void Put(const char* data, size_t n)
    {
        // After one short write nothing more is sent, so later blocks can't land behind a gap.
        if (m_ok && n && m_stream.Serialize(data, n) != n)
            m_ok = false;
    }

    kor::IStream_Output& m_stream;
    char m_buffer[1 << 16];
    size_t m_used;
    bool m_ok;
};

bool Quoted(const kor::UString& s)
{
    // A null text passes; Name later writes it as an empty string.
    return s.GetText() && std::strchr(s.GetText(), '"') != nullptr;
}

} // namespace

bool WriteModelText(kor::IStream_Output& stream, const LData_Model& model)
{
    if (!ModelIsComplete(model))
        return false;
    for (unsigned int i = 0; i < model.numBones; ++i)
        if (Quoted(model.bones[i].name) || Quoted(model.bones[i].parent))
            return false;
    for (unsigned int i = 0; i < model.numMeshes; ++i)
        if (Quoted(model.meshes[i].name) || Quoted(model.meshes[i].material))
            return false;

    TextOut out(stream);
    out.Text("signature \"k7mdl_a\"\r\nversion 1\r\n");
    out.Text("\r\nnumBones ");
    out.Unsigned(model.numBones);
    for (unsigned int i = 0; i < model.numBones; ++i)
    {
        const LData_Model::Bone& b = model.bones[i];
        out.Text("\r\nbone ");
        out.Unsigned(i);
        out.Text(" {\r\n\tname \"");
        out.Name(b.name);
        out.Text("\"\r\n\tparent \"");
        out.Name(b.parent);
        out.Text("\"\r\n\t18dop");
        out.Floats(b.dop.values.Get(), 18, " ");
        out.Text("\r\n\tmatrix");
        // The four rows of three run on as 12 numbers on one line.
        for (int r = 0; r < 4; ++r)
            out.Floats(b.matrix[r], 3, " ");
        out.Text("\r\n}\r\n");
    }
    out.Text("\r\nnumMeshes ");
    out.Unsigned(model.numMeshes);
    for (unsigned int i = 0; i < model.numMeshes; ++i)
    {
        const LData_Model::Mesh& m = model.meshes[i];
        out.Text("\r\nmesh ");
        out.Unsigned(i);
        // This order fixes the meaning of the four bare numbers on the mesh line.
        const unsigned int counts[4] = { m.numVertices, m.numTriangles, m.numTexCoordSets, m.numWeights };
        for (unsigned int c : counts)
        {
            out.Text(" ");
            out.Unsigned(c);
        }
        out.Text(" {\r\n\tname \"");
        out.Name(m.name);
        out.Text("\"\r\n\tmaterial \"");
        out.Name(m.material);
        out.Text("\"\r\n\t18dop");
        out.Floats(m.dop.values.Get(), 18, " ");
        out.Text("\r\n\r\n\tvertices {");
        // The index is multiplied as size_t, so a 64-bit build doesn't wrap at 32 bits.
        for (unsigned int v = 0; v < m.numVertices; ++v)
            out.Floats(m.vertices.Get() + 3 * size_t(v), 3, "\r\n\t\t");
        out.Text("\r\n\t}\r\n\r\n\tnormals {");
        for (unsigned int v = 0; v < m.numVertices; ++v)
            out.Floats(m.normals.Get() + 3 * size_t(v), 3, "\r\n\t\t");
        // Each section's opening text also closes the one before it, so leaving out an optional
        // section keeps the braces balanced.
        if (m.numTexCoordSets)
        {
            out.Text("\r\n\t}\r\n\r\n\ttexCoords {");
            // Sets follow one another without a marker: 2 sets of 100 vertices give 200 lines, the
            // second set from pair 100.
            const size_t pairs = size_t(m.numTexCoordSets) * m.numVertices;
            for (size_t p = 0; p < pairs; ++p)
                out.Floats(m.texCoords.Get() + 2 * p, 2, "\r\n\t\t");
        }
        if (m.numWeights)
        {
            out.Text("\r\n\t}\r\n\r\n\tweightCounts {");
            for (unsigned int v = 0; v < m.numVertices; ++v)
            {
                out.Text("\r\n\t\t");
                out.Unsigned(m.weightCounts[v]);
            }
            out.Text("\r\n\t}\r\n\r\n\tweights {");
            // numWeights is the mesh's total, written as one flat list; the per-vertex counts
            // above divide it up.
            for (unsigned int w = 0; w < m.numWeights; ++w)
            {
                out.Text("\r\n\t\t");
                out.Unsigned(m.weights[w].bone);
                out.Text(" ");
                out.Float(m.weights[w].weight);
            }
        }
        out.Text("\r\n\t}\r\n\r\n\ttriangles {");
        for (unsigned int t = 0; t < m.numTriangles; ++t)
            for (int k = 0; k < 3; ++k)
            {
                out.Text(k == 0 ? "\r\n\t\t" : " ");
                out.Unsigned(m.triangles[3 * size_t(t) + size_t(k)]);
            }
        out.Text("\r\n\t}\r\n}\r\n");
    }
    return out.Ok();
}

} // namespace rez
