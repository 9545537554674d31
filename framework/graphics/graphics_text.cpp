// Text drawing and layout of the drawing context. The font draws and measures glyphs; this file decides
// where lines break, where each line goes and what is reported back. Layout works on 16-bit characters
// decoded from the UTF-8 text; each piece is encoded back to UTF-8 for the font.

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "platform/charset.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Kest
{

namespace
{

// Malformed bytes are dropped one at a time: a lone continuation byte, a lead of four or more bytes
// (so a 4-byte sequence vanishes whole, its continuation bytes dropped one by one) and a lead cut off by
// the end of the text. Bytes after a lead are not checked to be continuation bytes.
std::u16string DecodeUtf8(std::string_view text)
{
    std::u16string chars;
    chars.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n)
    {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80)
        {
            chars.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        const int ones = std::countl_one(lead);
        if (ones == 2 && i + 1 < n)
        {
            const auto second = static_cast<std::uint8_t>(text[i + 1]);
            chars.push_back(static_cast<char16_t>((lead & 0x1F) << 6 | (second & 0x3F)));
            i += 2;
        }
        else if (ones == 3 && i + 2 < n)
        {
            const auto second = static_cast<std::uint8_t>(text[i + 1]);
            const auto third = static_cast<std::uint8_t>(text[i + 2]);
            chars.push_back(static_cast<char16_t>((lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F)));
            i += 3;
        }
        else
        {
            ++i;
        }
    }
    return chars;
}

std::string EncodeUtf8(std::u16string_view chars)
{
    std::string text;
    text.reserve(chars.size());
    for (const char16_t c : chars)
        Platform::AppendUtf8(text, c);
    return text;
}

} // namespace

void Graphics::DrawString(std::string_view text, int x, int y)
{
    if (mFont != nullptr)
        mFont->DrawString(this, x, y, text, mColor, mClipRect);
}

int Graphics::StringWidth(std::string_view text) const
{
    return mFont != nullptr ? mFont->StringWidth(text) : 0;
}

int Graphics::DrawStringJustified(std::string_view text, int x, int y, int width, int justification, bool draw,
                                  int offset, int length)
{
    return JustifiedChars(DecodeUtf8(text), x, y, width, justification, draw, offset, length);
}

int Graphics::JustifiedChars(const std::u16string& chars, int x, int y, int width, int justification, bool draw,
                             int offset, int length)
{
    if (mFont == nullptr)
        return 0;
    if (draw && (justification == 0 || justification == 1))
    {
        const int measured = JustifiedChars(chars, x, y, width, -1, false, offset, length);
        x += justification == 0 ? (width - measured) / 2 : width - measured;
    }
    // An offset outside the text selects from its nearer end instead of reading outside it.
    const long long count = static_cast<long long>(chars.size());
    long long end = static_cast<long long>(offset) + length;
    if (length < 0 || end > count)
        end = count;
    const long long begin = std::clamp(static_cast<long long>(offset), 0LL, count);
    end = std::max(end, begin);
    const std::string piece = EncodeUtf8(
        std::u16string_view(chars).substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
    if (draw)
        mFont->DrawString(this, x, y, piece, mColor, mClipRect);
    return mFont->StringWidth(piece);
}

int Graphics::DrawStringSpanLimited(int length, int offset, std::string_view text, int x, int y, int width,
                                    int justification, bool draw, int limit)
{
    if (static_cast<long long>(offset) + length > limit)
    {
        length = limit - offset;
        if (length <= 0)
            return -1;
    }
    return DrawStringJustified(text, x, y, width, justification, draw, offset, length);
}

int Graphics::DrawStringAt(std::string_view text, int x, int y)
{
    return DrawStringJustified(text, x, y, 0, -1, true, 0, -1);
}

int Graphics::DrawStringWrapped(const Rect& rect, std::string_view text, int lineSpacing, int justification,
                                int* widestLine, int maxChars, int* firstLineOffset)
{
    return WrapText(rect, text, lineSpacing, justification, widestLine, maxChars, firstLineOffset, false);
}

int Graphics::DrawStringWrapped2(const Rect& rect, std::string_view text, int lineSpacing, int justification,
                                 int* widestLine, int maxChars, int* firstLineOffset)
{
    return WrapText(rect, text, lineSpacing, justification, widestLine, maxChars, firstLineOffset, true);
}

int Graphics::DrawStringWrappedAt(std::string_view text, int x, int y, int width, int lineSpacing, int justification,
                                  int* widestLine)
{
    if (mFont == nullptr)
        return WrapText(Rect(x, y, width, 0), text, lineSpacing, justification, widestLine, -1, nullptr, false);
    const Rect rect(x, y + mFont->GetAscentPadding() - mFont->GetAscent(), width, 0);
    return DrawStringWrapped(rect, text, lineSpacing, justification, widestLine, -1, nullptr);
}

// Measuring runs the layout on a context with no destination, so the font's drawing has no effect.
int Graphics::MeasureStringWrapped(int width, std::string_view text, int lineSpacing, int* widestLine) const
{
    Graphics measure(nullptr);
    measure.SetFont(mFont);
    return measure.DrawStringWrapped(Rect(0, 0, width, 0), text, lineSpacing, -1, widestLine, -1, nullptr);
}

int Graphics::MeasureStringWrapped2(int width, std::string_view text, int lineSpacing, int* widestLine) const
{
    Graphics measure(nullptr);
    measure.SetFont(mFont);
    return measure.DrawStringWrapped2(Rect(0, 0, width, 0), text, lineSpacing, -1, widestLine, -1, nullptr);
}

// Lines break at the last space before the character that overflows the width, inside a word when the
// line has no space (at least one character a line), and at line feeds. Colour-code sequences ("^" and
// seven more characters) measure nothing when the flag is on; "^^" measures as one "^". The first form
// records for a line broken at a space its measured width including the overflowing character and draws
// it only near the clip; the second records and reports the drawn width and draws every line.
int Graphics::WrapText(const Rect& rect, std::string_view text, int lineSpacing, int justification, int* widestLine,
                       int maxChars, int* firstLineOffset, bool secondForm)
{
    if (mFont == nullptr)
    {
        if (widestLine != nullptr)
            *widestLine = 0;
        return 0;
    }
    const std::u16string chars = DecodeUtf8(text);
    const int n = static_cast<int>(chars.size());
    const Color savedColor = mColor; // fonts may change the colour while drawing
    const int maxCount = maxChars < 0 ? n : maxChars;
    const int spacing = lineSpacing == -1 ? mFont->GetLineSpacing() : lineSpacing;
    const int width = rect.mWidth;

    int baseline = mFont->GetAscent() - mFont->GetAscentPadding(); // of the current line, from rect.mY
    int lineStart = 0;
    int lastSpace = -1;
    char16_t previous = 0;
    int indent = firstLineOffset != nullptr ? *firstLineOffset : 0;
    int lineWidth = indent;
    int widest = 0;
    char16_t c = 0;

    const auto drawLine = [&](int begin, int end) {
        return JustifiedChars(chars, rect.mX + indent, rect.mY + baseline, width, justification, true, begin,
                              end - begin);
    };

    int i = 0;
    while (i < n)
    {
        c = chars[static_cast<std::size_t>(i)];
        if (c == u'^' && mColorCodes && i + 1 < n)
        {
            if (chars[static_cast<std::size_t>(i) + 1] != u'^')
            {
                i += 8;
                continue;
            }
            i += 1;
        }
        else if (c == u' ')
        {
            lastSpace = i;
        }
        else if (c == u'\n')
        {
            lastSpace = i;
            lineWidth = width + 1; // forces the break here
            i += 1;
        }
        lineWidth += mFont->CharWidthAfter(c, previous);
        previous = c;
        if (lineWidth <= width)
        {
            ++i;
            continue;
        }

        int recorded = 0;
        int nextStart = 0;
        if (lastSpace < 0)
        {
            if (i == lineStart)
                i = lineStart + 1;
            int end = i;
            if (maxCount < end)
            {
                end = maxCount;
                if (end <= lineStart)
                    break;
            }
            const int drawn = drawLine(lineStart, end);
            if (drawn < 0)
                break;
            if (firstLineOffset != nullptr)
                *firstLineOffset = drawn;
            recorded = drawn;
            nextStart = i;
        }
        else
        {
            // The maximum of characters may cut the line short, even to nothing.
            const int end = std::min(lastSpace, maxCount);
            const bool cutToNothing = maxCount < lastSpace && end <= lineStart;
            if (secondForm)
            {
                if (cutToNothing)
                    break;
                const int drawn = drawLine(lineStart, end);
                if (drawn < 0)
                    break;
                if (firstLineOffset != nullptr)
                    *firstLineOffset = drawn;
                recorded = drawn;
            }
            else
            {
                if (!cutToNothing)
                {
                    const int physicalY = TranslatedY(static_cast<float>(rect.mY + baseline));
                    if (physicalY >= mClipRect.mY &&
                        static_cast<long long>(physicalY) <
                            static_cast<long long>(mClipRect.mY) + mClipRect.mHeight + spacing)
                        drawLine(lineStart, end);
                }
                recorded = lineWidth + indent;
                if (recorded < 0)
                    break;
            }
            nextStart = lastSpace + 1;
            if (c != u'\n')
            {
                while (nextStart < n && chars[static_cast<std::size_t>(nextStart)] == u' ')
                    ++nextStart;
            }
        }

        widest = std::max(widest, recorded);
        baseline += spacing;
        lastSpace = -1;
        previous = 0;
        indent = 0;
        lineWidth = 0;
        lineStart = nextStart;
        i = nextStart;
    }

    if (lineStart < n)
    {
        const int end = std::min(n, maxCount);
        if (end > lineStart)
        {
            const int drawn = drawLine(lineStart, end);
            if (drawn >= 0)
            {
                widest = std::max(widest, drawn);
                if (firstLineOffset != nullptr)
                    *firstLineOffset = drawn;
                baseline += spacing;
            }
        }
    }
    else if (c == u'\n')
    {
        if (firstLineOffset != nullptr)
            *firstLineOffset = 0;
        baseline += spacing;
    }

    mColor = savedColor;
    if (widestLine != nullptr)
        *widestLine = widest;
    return baseline + mFont->GetDescent() - spacing;
}

} // namespace Kest
