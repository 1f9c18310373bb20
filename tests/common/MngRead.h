// libmng as the second JNG reader of the tests and the JNG benchmark: a file
// in memory read and displayed into an RGBA canvas.
#pragma once

#include <libmng.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace testcommon {

// Drives libmng through callbacks that share one canvas, passed as the library's user data.
// MngReadDisplay points it at the caller's bytes and registers the callbacks before the read
// starts. The library then pulls input through Read, announces the size through Header, which
// allocates the pixels, and writes rows straight into the memory Line hands out. The file is only
// borrowed and must outlive the read; the pixels belong to the canvas and outlast the library
// handle.
struct MngCanvas
{
    const std::vector<unsigned char>* file = nullptr;
    size_t position = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // R, G, B, A per pixel
};

namespace mngcallbacks {

inline mng_ptr MNG_DECL Alloc(mng_size_t size)
{
    // libmng expects zeroed memory from this callback, so malloc would not do.
    return calloc(1, size);
}
inline void MNG_DECL Free(mng_ptr p, mng_size_t)
{
    free(p);
}
inline mng_bool MNG_DECL Open(mng_handle)
{
    return MNG_TRUE;
}
inline mng_bool MNG_DECL Close(mng_handle)
{
    return MNG_TRUE;
}
inline mng_bool MNG_DECL Read(mng_handle handle, mng_ptr buffer, mng_uint32 size, mng_uint32p read)
{
    MngCanvas* c = (MngCanvas*)mng_get_userdata(handle);
    const size_t left = c->file->size() - c->position;
    // A request past the end is cut short: with 100 bytes left, one for 4096 copies 100 and the
    // next reports 0.
    const size_t n = size < left ? size : left;
    memcpy(buffer, c->file->data() + c->position, n);
    c->position += n;
    *read = (mng_uint32)n;
    return MNG_TRUE;
}
inline mng_bool MNG_DECL Header(mng_handle handle, mng_uint32 width, mng_uint32 height)
{
    MngCanvas* c = (MngCanvas*)mng_get_userdata(handle);
    c->width = (int)width;
    c->height = (int)height;
    c->rgba.assign((size_t)width * height * 4, 0);
    return MNG_TRUE;
}
inline mng_ptr MNG_DECL Line(mng_handle handle, mng_uint32 line)
{
    MngCanvas* c = (MngCanvas*)mng_get_userdata(handle);
    return c->rgba.data() + (size_t)line * c->width * 4;
}
inline mng_bool MNG_DECL Refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32)
{
    return MNG_TRUE;
}
inline mng_uint32 MNG_DECL Ticks(mng_handle)
{
    return 0;
}
inline mng_bool MNG_DECL Timer(mng_handle, mng_uint32)
{
    return MNG_TRUE;
}

} // namespace mngcallbacks

// Reads and displays a file into the canvas (initially transparent black).
// False when libmng rejects the file.
inline bool MngReadDisplay(const std::vector<unsigned char>& file, MngCanvas& canvas)
{
    canvas.file = &file;
    canvas.position = 0;
    mng_handle handle = mng_initialize(&canvas, mngcallbacks::Alloc, mngcallbacks::Free, MNG_NULL);
    if (!handle)
        return false;
    mng_setcb_openstream(handle, mngcallbacks::Open);
    mng_setcb_closestream(handle, mngcallbacks::Close);
    mng_setcb_readdata(handle, mngcallbacks::Read);
    mng_setcb_processheader(handle, mngcallbacks::Header);
    mng_setcb_getcanvasline(handle, mngcallbacks::Line);
    mng_setcb_refresh(handle, mngcallbacks::Refresh);
    mng_setcb_gettickcount(handle, mngcallbacks::Ticks);
    mng_setcb_settimer(handle, mngcallbacks::Timer);
    mng_set_canvasstyle(handle, MNG_CANVAS_RGBA8);
    const mng_retcode rc = mng_readdisplay(handle);
    mng_cleanup(&handle);
    // A file with timing stops at its first requested wait, which nothing here resumes; that
    // counts as success.
    return rc == MNG_NOERROR || rc == MNG_NEEDTIMERWAIT;
}

} // namespace testcommon
