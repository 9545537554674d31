#pragma once
// What the Direct3D renderer keeps of an image: the image cut into a grid of power-of-two textures (the
// pieces), their format, and the vertex lists and polygon clipping with which pieces are drawn.
//
// Tiling: a side is cut into pieces of one power-of-two size, chosen so that the last piece wastes at most
// 64 texels or is itself a power of two (gPieceSizeTable); the last column and row get the smallest
// power-of-two textures that hold them. Texture coordinates of a piece address only the image's part of
// it; the texel column and row after that part repeat its last ones, so linear filtering at a piece's
// edge does not pull in texels that were never written.
//
// Every value here belongs to the main thread; one renderer exists at a time.

#include "framework/raster/value_types.hpp"
#include "platform/d3d7.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Matrix3;

namespace Kest
{

class D3DInterface;
class MemoryImage;

// Texture format codes; each code is also its bit in gSupportedTextureFormats.
inline constexpr int kTextureFormatA8R8G8B8 = 1;
inline constexpr int kTextureFormatA4R4G4B4 = 2;
inline constexpr int kTextureFormatR5G6B5 = 4;
inline constexpr int kTextureFormatPalette8 = 8;

// Texture flags of an image (MemoryImage::GetTextureFlags).
inline constexpr int kTextureFlagPowerOfTwo = 1; // pieces of the next power of two, not the tiling table
inline constexpr int kTextureFlagPieces64 = 2;   // pieces of 64 x 64
inline constexpr int kTextureFlagPrefer4444 = 4; // A4R4G4B4 rather than A8R8G8B8 where offered
inline constexpr int kTextureFlagNo565 = 8;      // never R5G6B5

// Device limits; 64, 64 and 1 until a device was opened (ResetTextureLimits).
extern int gMaxTextureWidth;
extern int gMaxTextureHeight;
extern int gMinTextureWidth;
extern int gMinTextureHeight;
extern int gMaxTextureAspect; // longest side over shortest side
// OR of the codes of the formats the device offers.
extern int gSupportedTextureFormats;
// The filter state last set on the device: true linear, false point.
extern bool gLinearFilter;
// Piece size of each side length 0..1023; built by BuildPieceSizeTable on first use.
extern std::array<int, 1024> gPieceSizeTable;

void ResetTextureLimits();
void BuildPieceSizeTable();

// The pixel-format description of a format code; any other code gives a description with only the size.
[[nodiscard]] Platform::D3DPixelFormat TexturePixelFormat(int code);
// The code whose flags, bit count and masks match exactly (Palette8: flags and bit count); else 0.
[[nodiscard]] int TextureFormatCode(const Platform::D3DPixelFormat& format);
[[nodiscard]] int TextureBytesPerTexel(int code);

// Changes a texture size in place: the tiling table (or the next power of two when forcing or with flag
// 1) when adjusting, then the device minimum and maximum aspect.
void ChooseTextureSize(int& width, int& height, bool forcePowerOfTwo, bool adjust, int imageFlags);

// The format an image's textures get: opaque images R5G6B5 where offered (unless flag 8), palette images
// Palette8 when their palette could be made, else A8R8G8B8 or, where preferred or the only choice,
// A4R4G4B4. supported is a gSupportedTextureFormats value.
[[nodiscard]] int ChooseTextureFormat(bool opaque, bool paletteMade, int imageFlags, int supported);

// The pixels a texture is filled from: 0xAARRGGBB bits, or, for an image in palette form, its colour
// table and one index byte a pixel. Row-major, width x height.
struct TextureSource
{
    const std::uint32_t* bits = nullptr;
    const std::uint32_t* palette = nullptr; // 256 entries
    const std::uint8_t* indices = nullptr;
    int width = 0;
    int height = 0;
};

// Converts the source's part at (x, y) of a width x height texture into texels of the format, rows a
// pitch apart. Where the image ends inside the texture, one more texel column and row repeat the last
// ones; nothing else of the texture is written.
void ConvertToTexels(const TextureSource& source, int x, int y, int width, int height, int format, void* texels,
                     int pitch);
// Reads width x height texels back into 0xAARRGGBB pixels (outStride pixels a row). A4R4G4B4 and R5G6B5
// come back opaque; Palette8 goes through the 256 entries (their flags are the alpha).
void ConvertFromTexels(const void* texels, int pitch, int format, const Platform::PaletteEntry* palette, int width,
                       int height, std::uint32_t* out, int outStride);

// The top four bits of alpha, red, green and blue of 0xAARRGGBB as one A4R4G4B4 texel 0xARGB.
[[nodiscard]] inline std::uint16_t ToA4R4G4B4(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                                      ((c >> 4) & 0x000F));
}

// A Color as a vertex's diffuse value 0xAARRGGBB.
[[nodiscard]] std::uint32_t DiffuseOf(const Color& color);

// --- Vertex lists and clipping ------------------------------------------------------------------------------

// A growable vertex list that holds 100 vertices without allocating and doubles its room when full.
class VertexList
{
public:
    static constexpr int kInPlace = 100;

    VertexList() = default;
    VertexList(const VertexList&) = delete;
    VertexList& operator=(const VertexList&) = delete;

    void Clear() { mCount = 0; }
    void Add(const Platform::D3DTLVertex& vertex);
    [[nodiscard]] int Size() const { return mCount; }
    [[nodiscard]] int Capacity() const { return mCapacity; }
    [[nodiscard]] Platform::D3DTLVertex* Data() { return mHeap ? mHeap.get() : mInPlace.data(); }
    [[nodiscard]] const Platform::D3DTLVertex* Data() const { return mHeap ? mHeap.get() : mInPlace.data(); }
    Platform::D3DTLVertex& operator[](int index) { return Data()[index]; }
    const Platform::D3DTLVertex& operator[](int index) const { return Data()[index]; }
    // Makes this list a copy of the other's vertices.
    void CopyFrom(const VertexList& other);

private:
    std::array<Platform::D3DTLVertex, kInPlace> mInPlace{};
    std::unique_ptr<Platform::D3DTLVertex[]> mHeap; // null while the vertices fit in place
    int mCapacity = kInPlace;
    int mCount = 0;
};

enum class VertexComponent
{
    X,
    Y,
    Z,
    Tu,
    Tv,
};

// The point at t of the way from p to c: position and texture coordinates interpolated; z, rhw and
// specular are p's; each diffuse channel interpolated and truncated (p's colour when both are equal).
[[nodiscard]] Platform::D3DTLVertex LerpVertex(const Platform::D3DTLVertex& p, const Platform::D3DTLVertex& c, float t);
// One Sutherland-Hodgman pass into out: keeps the part with component >= bound (Min) or < bound (Max). A
// polygon of fewer than two vertices gives nothing.
void ClipPolygonMin(const VertexList& in, VertexList& out, VertexComponent component, float bound);
void ClipPolygonMax(const VertexList& in, VertexList& out, VertexComponent component, float bound);
// The polygon clipped in place (scratch is working room) to 0 <= tu < 1, 0 <= tv < 1.
void ClipToUnitSquare(VertexList& polygon, VertexList& scratch);
// The polygon clipped in place to left <= x < left + width, top <= y < top + height.
void ClipPolygonToRect(VertexList& polygon, VertexList& scratch, const Rect& rect);
// The same with edges anywhere: left <= x < right, top <= y < bottom.
void ClipPolygonToBounds(VertexList& polygon, VertexList& scratch, float left, float top, float right, float bottom);

// --- Texture data of an image -------------------------------------------------------------------------------

struct TexturePiece
{
    std::shared_ptr<Platform::D3DTexture> texture; // null until made, or when making it failed
    int width = 0;                                 // the texture's real size
    int height = 0;
};

// Where a part of the source lies in a piece: the texture and the corners in its coordinates.
struct PieceArea
{
    const TexturePiece* piece = nullptr;
    float ua = 0.0f;
    float va = 0.0f;
    float ub = 0.0f;
    float vb = 0.0f;
};

// Owned by the renderer, which attaches it to the image (MemoryImage::SetTextureData) while it exists.
struct TextureData
{
    std::vector<TexturePiece> Pieces; // row by row, left to right
    std::shared_ptr<Platform::D3DPalette> Palette;
    int ImageWidth = 0; // the image's size when the pieces were laid out
    int ImageHeight = 0;
    int Columns = 0;
    int Rows = 0;
    int PieceWidth = 64; // an ordinary piece; the last column and row may differ
    int PieceHeight = 64;
    int UploadedChangeCount = 0; // the image's change count at the last upload
    int TextureBytes = 0;        // texture memory of every piece, plus 1024 for a palette
    float MaxU = 0.0f;           // the image's extent in piece units
    float MaxV = 0.0f;
    int Format = 0; // texture format code; 0: no valid textures
    int ImageFlags = 0;

    // Lays out Columns x Rows pieces without textures for an image of this size, with ImageFlags.
    void SetupPieces(int width, int height);
    // Releases every piece's texture and the palette; TextureBytes becomes 0.
    void ReleasePieces();
    // The piece holding source (x, y); width and height come back cut to what that piece holds. Null
    // outside the grid or when nothing of the request lies in the piece.
    [[nodiscard]] PieceArea GetPiece(int x, int y, int& width, int& height) const;
    [[nodiscard]] PieceArea GetPiece(float x, float y, float& width, float& height) const;

    // Makes the textures anew when the size, format or flags changed, then uploads the pixels.
    void Update(MemoryImage& image, D3DInterface& renderer);
    // The source rectangle unscaled at (x, y), as a strip per piece.
    void DrawPieces(D3DInterface& renderer, const Rect& source, float x, float y, std::uint32_t diffuse) const;
    // The source rectangle through the matrix, optionally clipped.
    void DrawTransformed(D3DInterface& renderer, const Rect& source, const Matrix3& matrix, float x, float y,
                         bool centred, const Rect* clip, std::uint32_t diffuse) const;
    // Triangles (three vertices each) with texture coordinates 0..1 over the whole image, kept to the clip
    // rectangle's pixels when one is given.
    void DrawTriangleList(D3DInterface& renderer, const TriangleVertex* vertices, int triangleCount, float x, float y,
                          std::uint32_t diffuse, const Rect* clip = nullptr) const;
};

} // namespace Kest
