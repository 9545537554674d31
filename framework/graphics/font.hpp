#pragma once
// The one interface through which widgets, dialogs, the drawing context and game code measure and draw
// text. Two kinds implement it: image fonts (bitmap glyphs from font descriptors) and system fonts (drawn
// by the platform's text renderer). Texts are byte strings: UTF-8 for image fonts, the font's character
// set for system fonts. All metrics are whole pixels.

#include "framework/raster/value_types.hpp"

#include <memory>
#include <string_view>

namespace Kest
{

class Graphics;

class Font
{
public:
    Font() = default;
    virtual ~Font() = default;
    Font& operator=(const Font&) = delete;

    // Pixels from the top of a line to the baseline.
    [[nodiscard]] virtual int GetAscent();
    // Blank rows at the top of the ascent that some image fonts carry; line layout may take them off.
    [[nodiscard]] virtual int GetAscentPadding();
    // Height minus ascent: pixels below the baseline.
    [[nodiscard]] virtual int GetDescent();
    [[nodiscard]] virtual int GetHeight();
    [[nodiscard]] virtual int GetLineSpacingOffset();
    // Distance from one baseline to the next: height plus the line spacing offset.
    [[nodiscard]] virtual int GetLineSpacing();
    // Width of the text in pixels; 0 for a font that cannot measure.
    [[nodiscard]] virtual int StringWidth(std::string_view text);
    // Width of a one-byte text made of the character's low byte.
    [[nodiscard]] virtual int CharWidth(char16_t ch);
    // Advance of ch when it follows previous (0 at a line start), kerning included where a font has it.
    [[nodiscard]] virtual int CharWidthAfter(char16_t ch, char16_t previous);
    // Draws the text from x with its baseline at y, through the context (its translation and clip apply),
    // in the colour; clip is the caller's clip rectangle in destination pixels. The base draws nothing.
    virtual void DrawString(Graphics* g, int x, int y, std::string_view text, const Color& color, const Rect& clip);
    // An independent copy that the caller owns.
    [[nodiscard]] virtual std::unique_ptr<Font> Duplicate() const = 0;

protected:
    Font(const Font& other) = default;

    // Set by each kind of font when it is made or re-measured; all 0 until then.
    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;
    int mLineSpacingOffset = 0;
};

} // namespace Kest
