/*
 * Base font behaviour: the metric getters return the fields a concrete font sets, descent and line
 * spacing are derived from them, and measuring and drawing yield nothing until a derived font
 * overrides them.
 */
#include "framework/graphics/font.hpp"

namespace Kest
{

int Font::GetAscent()
{
    return mAscent;
}

int Font::GetAscentPadding()
{
    return mAscentPadding;
}

int Font::GetDescent()
{
    return mHeight - mAscent;
}

int Font::GetHeight()
{
    return mHeight;
}

int Font::GetLineSpacingOffset()
{
    return mLineSpacingOffset;
}

int Font::GetLineSpacing()
{
    return mHeight + mLineSpacingOffset;
}

int Font::StringWidth(std::string_view /*text*/)
{
    return 0;
}

int Font::CharWidth(char16_t ch)
{
    // Only the low byte survives the mask, so a char16_t of 0x0141 is measured as the one-byte
    // text 0x41.
    const char byte = static_cast<char>(ch & 0xFF);
    return StringWidth(std::string_view(&byte, 1));
}

int Font::CharWidthAfter(char16_t ch, char16_t /*previous*/)
{
    return CharWidth(ch);
}

void Font::DrawString(Graphics* /*g*/, int /*x*/, int /*y*/, std::string_view /*text*/, const Color& /*color*/,
                      const Rect& /*clip*/)
{
}

} // namespace Kest
