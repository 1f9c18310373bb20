// Bitmap information: a plain value record of what the host knows of an image.
#include "bitmap.h"

// Describes an image by value, starting as an unnamed 0 by 0 image of no type with aspect and
// gamma 1.
BitmapInfo::BitmapInfo()
    : m_width(0),
      m_height(0),
      m_aspect(1.0f),
      m_gamma(1.0f),
      m_firstFrame(0),
      m_lastFrame(0),
      m_type(BMM_NO_TYPE),
      m_flags(MAP_NOFLAGS),
      m_updateWindow(nullptr)
{}

BitmapInfo::BitmapInfo(const MCHAR* name) : BitmapInfo()
{
    SetName(name);
}

void BitmapInfo::CopyImageInfo(const BitmapInfo* from)
{
    if (!from || from == this)
        return;
    // Copies the image description field by field; m_updateWindow is left out, so the target keeps
    // its own window.
    m_name = from->m_name;
    m_width = from->m_width;
    m_height = from->m_height;
    m_aspect = from->m_aspect;
    m_gamma = from->m_gamma;
    m_firstFrame = from->m_firstFrame;
    m_lastFrame = from->m_lastFrame;
    m_type = from->m_type;
    m_flags = from->m_flags;
}
