#pragma once
// Decorated text pictures: the pixels of a rendered text are kept as a mask (the source) and a result
// picture is built from it by the effects the caller applies, in the caller's order: a flat fill, tinted
// copies of the text at an offset (hard shadows, outline pieces), soft diagonal glows, a texture tiled over
// the text's shape and an alpha rule for dark pixels. The jump-out messages build their pictures this way.
//
// Pixels are 32-bit words 0xAARRGGBB, row by row. All arithmetic is unsigned with truncating division; a
// sum that passes 255 is held at 255. Colour and alpha factors are 0 .. 255 (255 keeps a channel whole).
// Pixels that an offset or the tile grid moves outside the picture are dropped. Plain memory only.

#include <cstdint>
#include <vector>

class TextFX
{
public:
    // Copies width x height pixels of the rendered text; the result starts transparent black. A null pixel
    // pointer gives a transparent source; a non-positive size an empty picture.
    TextFX(const std::uint32_t* pixels, int width, int height);
    virtual ~TextFX();
    TextFX(const TextFX&) = delete;
    TextFX& operator=(const TextFX&) = delete;

    [[nodiscard]] const std::vector<std::uint32_t>& GetResult() const { return mResult; }
    [[nodiscard]] int GetWidth() const { return mWidth; }
    [[nodiscard]] int GetHeight() const { return mHeight; }

    // Every result pixel becomes (alpha, red, green, blue), the four packed as given, without clamping.
    void Fill(int red, int green, int blue, int alpha);
    // Lays a copy of the text, its channels scaled by the factors, over the result at (dx, dy).
    void Tint(int red, int green, int blue, int alpha, int dx, int dy);
    // A halo of the colour around the text, one pixel wider per pass along the diagonals and denser where
    // passes overlap, laid over the result at (dx, dy); passes <= 0 draws nothing. Its spread starts from a
    // quarter of the scaled text's alpha.
    void Glow(int passes, int red, int green, int blue, int alpha, int dx, int dy);
    // Tiles the texture (tileWidth x tileHeight pixels) across the picture, one tile centred, and lays it
    // over the result where the text is, weighted by the text's alpha, the texture's alpha and alpha;
    // red, green, blue scale the texture's channels.
    void BlendTiled(const std::uint32_t* tile, int tileWidth, int tileHeight, int red, int green, int blue, int alpha);
    // Result pixels whose red, green and blue are all below 128 get this alpha; their colour stays.
    void SetDarkAlpha(int alpha);

private:
    using Buffer = std::vector<std::uint32_t>;

    // A copy of the source with each channel scaled by its factor.
    [[nodiscard]] Buffer Scaled(int red, int green, int blue, int alpha) const;
    template <typename Blend>
    void ForEachShifted(Buffer& target, const Buffer& layer, int dx, int dy, Blend blend) const;
    // Alpha-over of every layer pixel with alpha onto target at the pixel's position plus (dx, dy).
    void Composite(Buffer& target, const Buffer& layer, int dx, int dy) const;
    // The target pixel at each shifted layer pixel with alpha takes the mean colour of both and the sum of
    // their alphas.
    void ShiftAverage(Buffer& target, const Buffer& layer, int dx, int dy) const;

    int mPixelCount = 0;
    int mWidth = 0;
    int mHeight = 0;
    Buffer mSource; // the text mask; never changes
    Buffer mResult;
    Buffer mTint;
    Buffer mGlow;
    Buffer mSpread; // the layer a glow pass spreads from
};
