// Deflate and checksum throughput, ours beside zlib and libdeflate on the same
// inputs: the image data streams of the benchmark PNGs and a text, inflated
// (MB/s of output) and compressed (MB/s of input, and output size), and CRC-32
// and Adler-32 over a buffer that stays in cache.
#include "BenchCommon.h"

#include "kor/Utils/UCompressor.h"
#include "tests/kor/DeflateTestUtil.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <random>

namespace {

using benchcommon::Bytes;

// One compressed input together with the size its output must have. The decoders are checked
// against that size, and the output buffers are dimensioned from it.
struct Stream
{
    Bytes deflated; // raw Deflate
    // Bytes after inflating: counted by ZlibInflatedSize for the PNG streams, the length of the
    // source text for the text stream.
    size_t rawSize;
};

// Inflates a raw Deflate stream only to learn its output length: each 64 KB piece overwrites the
// one before, and zlib's total_out keeps the count. Returns 0 when the stream is damaged or ends
// early.
size_t ZlibInflatedSize(const Bytes& raw)
{
    z_stream s{};
    // Negative window bits make zlib expect bare Deflate data with a 32 KB window, without a zlib
    // header or checksum.
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef*>(raw.data());
    s.avail_in = uInt(raw.size());
    static unsigned char chunk[1 << 16];
    int r = Z_OK;
    // Goes on while zlib reports progress. A cut-off stream ends the loop too, because a call that
    // can neither read nor write returns Z_BUF_ERROR.
    while (r == Z_OK)
    {
        s.next_out = chunk;
        s.avail_out = sizeof(chunk);
        r = inflate(&s, Z_NO_FLUSH);
    }
    const size_t n = s.total_out;
    inflateEnd(&s);
    return r == Z_STREAM_END ? n : 0;
}

// The IDAT data of each benchmark PNG without its 2-byte zlib header.
const std::vector<Stream>& PngStreams()
{
    // Built on the first call and then kept, so later benchmarks get the same streams without
    // reading the files again.
    static const std::vector<Stream> streams = [] {
        std::vector<Stream> list;
        for (const auto& path : benchcommon::TestFiles("bench", ".png"))
        {
            const Bytes idat = deflate_test::ReadIdat(path);
            // With two bytes or fewer nothing would follow the zlib header.
            if (idat.size() < 3)
                continue;
            // Only the front is cut. The Adler-32 that ends zlib data stays behind the last
            // Deflate block, where a raw decoder has already stopped.
            Stream s{ Bytes(idat.begin() + 2, idat.end()), 0 };
            s.rawSize = ZlibInflatedSize(s.deflated);
            // Size 0 marks a stream zlib could not finish; it is left out, so one bad PNG does not
            // fail the whole group.
            if (s.rawSize)
                list.push_back(std::move(s));
        }
        return list;
    }();
    return streams;
}

// The image data of the PNGs (filtered scanlines), as a compressor input.
const std::vector<Bytes>& PngImageData()
{
    // Takes its input from PngStreams, so the compressors work on the very bytes the inflate
    // benchmarks produce.
    static const std::vector<Bytes> data = [] {
        std::vector<Bytes> list;
        for (const Stream& s : PngStreams())
        {
            // The exact size is known from zlib's pass, so the output needs no growing or
            // trimming.
            Bytes out(s.rawSize);
            size_t actual = 0;
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            if (libdeflate_deflate_decompress(d, s.deflated.data(), s.deflated.size(), out.data(), out.size(),
                                              &actual) == LIBDEFLATE_SUCCESS)
                list.push_back(out);
            libdeflate_free_decompressor(d);
        }
        return list;
    }();
    return data;
}

// Text: the repository's own sources, concatenated.
const Bytes& Text()
{
    static const Bytes text = [] {
        Bytes t;
        std::vector<std::filesystem::path> files;
        for (const char* dir : { "kor", "tests", "bench", "fuzz", "rez", "kiln" })
        {
            const std::filesystem::path root = std::filesystem::path(KOR_SOURCE_DIR) / dir;
            // The recursive iterator throws on a missing folder, hence the check first.
            if (!std::filesystem::exists(root))
                continue;
            for (const auto& e : std::filesystem::recursive_directory_iterator(root))
                if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
                    files.push_back(e.path());
        }
        // Directory order is unspecified. Sorting gives the same text for the same sources, which
        // keeps the compressed sizes comparable between runs.
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
        {
            const Bytes b = benchcommon::ReadFile(f);
            t.insert(t.end(), b.begin(), b.end());
        }
        return t;
    }();
    return text;
}

// The text as one stream compressed by zlib, so all the decoders read identical input. Its raw
// size needs no counting pass, since the source is at hand.
const std::vector<Stream>& TextStreams()
{
    static const std::vector<Stream> streams = { Stream{ deflate_test::ZlibDeflate(Text(), 6), Text().size() } };
    return streams;
}

// Output bytes of one pass over all streams. It is the base of the throughput figure, and also a
// buffer size that no single stream can exceed.
size_t TotalRaw(const std::vector<Stream>& streams)
{
    size_t n = 0;
    for (const Stream& s : streams)
        n += s.rawSize;
    return n;
}

// The timed loop shared by the inflate benchmarks. One iteration decodes every stream once; decode
// returns false on an error or a wrong size. Callers create their decoder before calling this, so
// that set-up is not timed.
template <class Decode>
void Inflate(benchmark::State& state, const std::vector<Stream>& streams, Decode decode)
{
    if (streams.empty())
    {
        // The row is reported as an error, and ComparingReporter skips such rows, so absent data
        // yields no comparison line.
        state.SkipWithError("no input (test data absent)");
        return;
    }
    for (auto _ : state)
        for (const Stream& s : streams)
            if (!decode(s))
            {
                // A failed decode ends the benchmark at once, so no rate is reported for work that
                // was not done.
                state.SkipWithError("decoding failed");
                return;
            }
    // Counts output, not input: streams of 3 MB and 1 MB over 10 iterations make 40 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalRaw(streams)));
}

// Compressor and output array live across all iterations, so this measures repeated decoding into
// the same objects. Decompress is not told the raw size; the result is compared with it
// afterwards.
void InflateOurs(benchmark::State& state, const std::vector<Stream>& streams)
{
    kor::UCompressor compressor;
    kor::UArray<unsigned char> out;
    Inflate(state, streams, [&](const Stream& s) {
        return kor::Decompress(s.deflated.data(), unsigned(s.deflated.size()), compressor, out) &&
               size_t(out.Num()) == s.rawSize;
    });
}

// Into a fresh output each time, as a one-off caller decodes: ours without
// the size (its own reserve and growth), libdeflate into a fresh block of the
// known size (it needs one), neither block touched before the decode.
void InflateOursFresh(benchmark::State& state, const std::vector<Stream>& streams)
{
    // Only the output is new for each stream; the compressor is still shared. Creating and freeing
    // the array falls inside the timing.
    kor::UCompressor compressor;
    Inflate(state, streams, [&](const Stream& s) {
        kor::UArray<unsigned char> out;
        return kor::Decompress(s.deflated.data(), unsigned(s.deflated.size()), compressor, out) &&
               size_t(out.Num()) == s.rawSize;
    });
}

void InflateLibdeflateFresh(benchmark::State& state, const std::vector<Stream>& streams)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Inflate(state, streams, [&](const Stream& s) {
        // Plain new[] leaves the bytes uninitialised, where a vector would write zeros first and
        // so touch the memory. The spare byte keeps the block non-empty even for a raw size of 0.
        const std::unique_ptr<unsigned char[]> out(new unsigned char[s.rawSize + 1]);
        size_t actual = 0;
        // Given a place for the actual size, libdeflate accepts an output shorter than the buffer,
        // so the size has to be compared separately.
        return libdeflate_deflate_decompress(d, s.deflated.data(), s.deflated.size(), out.get(), s.rawSize + 1,
                                             &actual) == LIBDEFLATE_SUCCESS &&
               actual == s.rawSize;
    });
    libdeflate_free_decompressor(d);
}

// Keeps one zlib state and one output buffer for the whole run. The buffer has room for all
// streams together, although each decode starts again at its beginning.
void InflateZlib(benchmark::State& state, const std::vector<Stream>& streams)
{
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(TotalRaw(streams) + 1);
    Inflate(state, streams, [&](const Stream& s) {
        // Rewinds the state without allocating it anew and sets total_out back to 0, so the check
        // below sees this stream's size alone.
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(s.deflated.data());
        z.avail_in = uInt(s.deflated.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // Z_FINISH asks for everything in a single call. The buffer is large enough, so any result
        // but Z_STREAM_END is a failure.
        return inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == s.rawSize;
    });
    inflateEnd(&z);
}

void InflateLibdeflate(benchmark::State& state, const std::vector<Stream>& streams)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // The vector is zero-filled before the timing starts, so its memory has already been touched,
    // unlike the block in InflateLibdeflateFresh.
    Bytes out(TotalRaw(streams) + 1);
    Inflate(state, streams, [&](const Stream& s) {
        size_t actual = 0;
        return libdeflate_deflate_decompress(d, s.deflated.data(), s.deflated.size(), out.data(), out.size(),
                                             &actual) == LIBDEFLATE_SUCCESS &&
               actual == s.rawSize;
    });
    libdeflate_free_decompressor(d);
}

// The timed loop shared by the compressors. encode compresses one input and returns the compressed
// size. Throughput counts the input bytes, so compressors with different output sizes are measured
// on the same scale.
template <class Encode>
void Deflate(benchmark::State& state, const std::vector<Bytes>& inputs, Encode encode)
{
    if (inputs.empty())
    {
        state.SkipWithError("no input (test data absent)");
        return;
    }
    size_t in = 0, out = 0;
    for (const Bytes& b : inputs)
        in += b.size();
    for (auto _ : state)
    {
        // Starts again in every iteration, so the counter holds the size of one pass however many
        // iterations run.
        out = 0;
        for (const Bytes& b : inputs)
            out += encode(b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in));
    // ComparingReporter looks this counter up by name to print the size line.
    state.counters["out_bytes"] = double(out);
}

void DeflateOurs(benchmark::State& state, const std::vector<Bytes>& inputs)
{
    kor::UCompressor compressor;
    kor::UArray<unsigned char> out;
    Deflate(state, inputs, [&](const Bytes& b) {
        kor::Compress(b.data(), unsigned(b.size()), compressor, out);
        return size_t(out.Num());
    });
}

void DeflateZlib6(benchmark::State& state, const std::vector<Bytes>& inputs)
{
    z_stream z{};
    // Level 6 with raw output, like the libdeflate peer, so neither size includes a zlib header or
    // checksum. 8 is zlib's default memory level.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out;
    Deflate(state, inputs, [&](const Bytes& b) {
        deflateReset(&z);
        // The bound covers the worst case for this stream's settings, so the single Z_FINISH call
        // below can complete. It needs the initialised state.
        out.resize(deflateBound(&z, uLong(b.size())));
        z.next_in = const_cast<Bytef*>(b.data());
        z.avail_in = uInt(b.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        return size_t(z.total_out);
    });
    deflateEnd(&z);
}

void DeflateLibdeflate6(benchmark::State& state, const std::vector<Bytes>& inputs)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes out;
    Deflate(state, inputs, [&](const Bytes& b) {
        // libdeflate returns 0 when the output does not fit; a buffer of the bound's size rules
        // that out.
        out.resize(libdeflate_deflate_compress_bound(c, b.size()));
        return libdeflate_deflate_compress(c, b.data(), b.size(), out.data(), out.size());
    });
    libdeflate_free_compressor(c);
}

// 1 MiB of pseudo-random bytes. The fixed seed gives the same data in every run.
const Bytes& ChecksumBuffer()
{
    static const Bytes buffer = [] {
        Bytes b(1 << 20);
        std::mt19937 rng(1);
        for (auto& x : b)
            x = (unsigned char)rng();
        return b;
    }();
    return buffer;
}

// Times sum over the whole buffer. DoNotOptimize keeps the compiler from dropping a result nobody
// reads.
template <class Sum>
void Checksum(benchmark::State& state, Sum sum)
{
    const Bytes& b = ChecksumBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(sum(b));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

// The text as a list of one, the form Deflate takes.
const std::vector<Bytes>& TextInputs()
{
    static const std::vector<Bytes> inputs = { Text() };
    return inputs;
}

} // namespace

// Name replaces the name the macro would build with the GROUP/NAME form that ComparingReporter
// splits at the slash. The stream argument is evaluated when the benchmark runs, not at
// registration, so a benchmark that is filtered out loads nothing.
BENCHMARK_CAPTURE(InflateOurs, ours, PngStreams())->Name("inflate_png/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateZlib, zlib, PngStreams())->Name("inflate_png/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateLibdeflate, libdeflate, PngStreams())
    ->Name("inflate_png/libdeflate")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateOurs, ours, TextStreams())->Name("inflate_text/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateZlib, zlib, TextStreams())->Name("inflate_text/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateLibdeflate, libdeflate, TextStreams())
    ->Name("inflate_text/libdeflate")
    ->Unit(benchmark::kMillisecond);
// A group of its own, so fresh-output runs are compared only with each other.
BENCHMARK_CAPTURE(InflateOursFresh, ours, PngStreams())->Name("inflate_png_fresh/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateLibdeflateFresh, libdeflate, PngStreams())
    ->Name("inflate_png_fresh/libdeflate")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateOursFresh, ours, TextStreams())
    ->Name("inflate_text_fresh/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateLibdeflateFresh, libdeflate, TextStreams())
    ->Name("inflate_text_fresh/libdeflate")
    ->Unit(benchmark::kMillisecond);
// The peer names carry the level, so the summary line reads deflate_png_vs_zlib6.
BENCHMARK_CAPTURE(DeflateOurs, ours, PngImageData())->Name("deflate_png/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeflateZlib6, zlib6, PngImageData())->Name("deflate_png/zlib6")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeflateLibdeflate6, libdeflate6, PngImageData())
    ->Name("deflate_png/libdeflate6")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeflateOurs, ours, TextInputs())->Name("deflate_text/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeflateZlib6, zlib6, TextInputs())->Name("deflate_text/zlib6")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeflateLibdeflate6, libdeflate6, TextInputs())
    ->Name("deflate_text/libdeflate6")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checksum, ours, [](const Bytes& b) {
    return kor::Crc32(0, unsigned(b.size()), b.data());
})->Name("crc32/ours");
BENCHMARK_CAPTURE(Checksum, zlib, [](const Bytes& b) {
    return unsigned(crc32(0, b.data(), uInt(b.size())));
})->Name("crc32/zlib");
BENCHMARK_CAPTURE(Checksum, libdeflate, [](const Bytes& b) {
    return libdeflate_crc32(0, b.data(), b.size());
})->Name("crc32/libdeflate");
BENCHMARK_CAPTURE(Checksum, ours, [](const Bytes& b) {
    return kor::Adler32(b.data(), unsigned(b.size()));
})->Name("adler32/ours");
// zlib takes the running value as an argument, and Adler-32 starts from 1, not from 0 as CRC-32
// does here.
BENCHMARK_CAPTURE(Checksum, zlib, [](const Bytes& b) {
    return unsigned(adler32(1, b.data(), uInt(b.size())));
})->Name("adler32/zlib");

// Stands outside the unnamed namespace because it defines main, which must be global.
KOR_BENCH_MAIN()
