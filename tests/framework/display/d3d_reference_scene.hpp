#pragma once
// What the renderer's tests and benchmark share: a stand-in application for a display with the 3-D
// renderer, and the reference scene drawn through either path.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/sys_font.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace D3DTest
{

// The application as the renderer sees it: the image set (an image that goes drops its textures), the
// settings it writes and the minimised state.
class RendererHost : public Kest::DisplayHost
{
public:
    RendererHost() { mDDInterface = std::make_unique<Kest::DDInterface>(this); }
    ~RendererHost() override { mDDInterface.reset(); }

    void AddMemoryImage(Kest::MemoryImage* image) override
    {
        std::lock_guard<std::mutex> guard(mImagesLock);
        mImages.insert(image);
    }
    void RemoveMemoryImage(Kest::MemoryImage* image) override
    {
        {
            std::lock_guard<std::mutex> guard(mImagesLock);
            mImages.erase(image);
        }
        DropImageTexture(image);
    }
    bool WriteRegistryString(const std::string& name, const std::string& value) override
    {
        mSettings[name] = value;
        ++mSettingWrites;
        return true;
    }
    [[nodiscard]] bool IsMinimizePending() const override { return mMinimized; }

    [[nodiscard]] Kest::DDInterface& Display() { return *mDDInterface; }

    std::mutex mImagesLock;
    std::set<Kest::MemoryImage*> mImages;
    std::map<std::string, std::string> mSettings;
    int mSettingWrites = 0;
    bool mMinimized = false;
};

// Fills, alpha and additive blits (one image cut into two pieces), a rotated image and tinted textured
// meshes, drawn through the Image slots of the destination; then surface images (an opaque one, a
// colour-keyed one and a label whose text the system font drew) blitted in the middle of the frame; then,
// through a drawing context clipped to a strip at the bottom left, a polygon, lines, stretched blits (of a
// memory and of a surface image), a matrix blit and a textured mesh, each reaching past the clip.
class ReferenceScene
{
public:
    explicit ReferenceScene(Kest::MemoryImageHost* host)
    {
        mSprite = Make(host, 64, 64,
                       [](int x, int y)
                       {
                           const auto a = static_cast<std::uint32_t>(std::min(255, (x + y) * 2));
                           return a << 24 | static_cast<std::uint32_t>(x * 4) << 16 |
                                  static_cast<std::uint32_t>(y * 4) << 8 | 0x40u;
                       });
        mWide = Make(host, 300, 60,
                     [](int x, int y)
                     {
                         return 0xFF000000u | static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
                                static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 | static_cast<std::uint32_t>(x & 0xC0);
                     });
        mPhoto = Make(host, 96, 64,
                      [](int x, int y)
                      {
                          return 0xFF000000u | static_cast<std::uint32_t>(x * 2 + 40) << 16 |
                                 static_cast<std::uint32_t>(y * 3 + 20) << 8 | static_cast<std::uint32_t>(200 - x);
                      });
        mMeshTexture = Make(host, 128, 128,
                            [](int x, int y)
                            {
                                return 0xFF000000u | static_cast<std::uint32_t>(x * 2) << 16 |
                                       static_cast<std::uint32_t>(y * 2) << 8 | static_cast<std::uint32_t>(x + y);
                            });
        // Two 4 x 4 quad grids over 150 x 150 pixels: one tinted by its corner colours (with alpha), one by
        // the draw colour.
        for (const bool cornerTint : {true, false})
        {
            std::vector<Kest::TriangleVertex>& mesh = cornerTint ? mCornerMesh : mPlainMesh;
            const int n = 4;
            for (int j = 0; j < n; ++j)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto vertex = [&](int a, int b)
                    {
                        Kest::TriangleVertex v;
                        v.x = static_cast<float>(a) * 37.5f;
                        v.y = static_cast<float>(b) * 37.5f;
                        v.u = static_cast<float>(a) / n;
                        v.v = static_cast<float>(b) / n;
                        v.color = !cornerTint ? 0u : (a + b) % 2 == 0 ? 0xFFFFFFFFu : 0xC0FF8040u;
                        return v;
                    };
                    const Kest::TriangleVertex quad[6] = {vertex(i, j),     vertex(i + 1, j),     vertex(i, j + 1),
                                                          vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)};
                    mesh.insert(mesh.end(), quad, quad + 6);
                }
            }
        }
        mOpaqueBits = Pixels(48, 32,
                             [](int x, int y)
                             {
                                 return 0xFF000000u | static_cast<std::uint32_t>(x * 5) << 16 |
                                        static_cast<std::uint32_t>(200 - y * 6) << 8 | 0x30u;
                             });
        // A ring: the corners and the middle carry the colour key.
        mKeyedBits = Pixels(48, 32,
                            [](int x, int y)
                            {
                                const int dx = x - 24;
                                const int dy = y - 16;
                                const int d = dx * dx + dy * dy;
                                return d < 64 || d > 256 ? 0u
                                                         : 0xFF000000u | static_cast<std::uint32_t>(y * 8) << 16 |
                                                               0xE000u | static_cast<std::uint32_t>(x * 5);
                            });
        mFont = Kest::SysFont::FromFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10);
    }

    void Draw(Kest::DDImage& target)
    {
        DrawThroughDevice(target);
        DrawSurfaceImages(target);
        DrawClipped(target);
    }

    // The part of the frame the 3-D renderer draws alone: fills, memory-image blits, the rotated image and
    // the meshes.
    void DrawThroughDevice(Kest::DDImage& target)
    {
        const Kest::Rect all(0, 0, target.GetWidth(), target.GetHeight());
        target.FillRect(Kest::Rect(20, 20, 200, 120), Kest::Color(40, 90, 200), 0);
        target.FillRect(Kest::Rect(100, 60, 180, 100), Kest::Color(255, 128, 0, 128), 0);
        target.FillRect(Kest::Rect(150, 30, 100, 100), Kest::Color(0, 100, 50, 255), 1);
        target.BlitImage(mSprite.get(), 300, 40, Kest::Rect(0, 0, 64, 64), Kest::kOpaqueWhite, 0);
        target.BlitImage(mSprite.get(), 380, 40, Kest::Rect(0, 0, 64, 64), Kest::kOpaqueWhite, 1);
        target.BlitImage(mSprite.get(), 460, 40, Kest::Rect(0, 0, 64, 64), Kest::Color(255, 200, 100, 180), 0);
        target.BlitImage(mWide.get(), 320, 400, Kest::Rect(0, 0, 300, 60), Kest::kOpaqueWhite, 0);
        target.BlitImageRotated(mPhoto.get(), 240.0f, 220.0f, Kest::Rect(0, 0, 96, 64), all, Kest::kOpaqueWhite, 0, 0.5,
                                48.0f, 32.0f);
        target.BlitTexturedTriangles(mMeshTexture.get(), mCornerMesh.data(), static_cast<int>(mCornerMesh.size() / 3),
                                     all, Kest::kOpaqueWhite, 0, 20.0f, 230.0f, false);
        target.BlitTexturedTriangles(mMeshTexture.get(), mPlainMesh.data(), static_cast<int>(mPlainMesh.size() / 3),
                                     all, Kest::Color(255, 200, 150, 200), 0, 400.0f, 200.0f, true);
    }

    // False when the system font could not be loaded: the label then carries no text.
    [[nodiscard]] bool HasText() const { return mFont && mFont->HasFace(); }

    // Surface images are made anew for each frame, on the display the target belongs to (the tests start
    // the display again between the two paths).
    void DrawSurfaceImages(Kest::DDImage& target)
    {
        mOpaque = MakeSurfaceImage(target.Display, mOpaqueBits, 48, 32);
        mKeyed = MakeSurfaceImage(target.Display, mKeyedBits, 48, 32);
        std::vector<std::uint32_t> labelBits(100 * 18, 0xFF203048u);
        mLabel = MakeSurfaceImage(target.Display, labelBits, 100, 18);
        if (HasText())
        {
            Kest::Graphics g(mLabel.get());
            g.SetFont(mFont.get());
            g.SetColor(Kest::Color(255, 240, 200));
            g.DrawString("Wayfare 42", 4, 13);
        }

        target.FillRect(Kest::Rect(530, 5, 105, 160), Kest::Color(70, 70, 70), 0);
        target.BlitImage(mOpaque.get(), 540, 12, Kest::Rect(0, 0, 48, 32), Kest::kOpaqueWhite, 0);
        target.BlitImage(mKeyed.get(), 580, 30, Kest::Rect(0, 0, 48, 32), Kest::kOpaqueWhite, 0);
        target.FillRect(Kest::Rect(560, 70, 60, 40), Kest::Color(0, 160, 255, 160), 0);
        target.BlitImage(mLabel.get(), 534, 120, Kest::Rect(0, 0, 100, 18), Kest::kOpaqueWhite, 0);
        target.DrawLine(530.0, 150.0, 634.0, 150.0, Kest::Color(255, 255, 0), 0);
        target.DrawLine(532.0, 100.0, 532.0, 160.0, Kest::Color(255, 255, 255, 200), 0);
    }

    void DrawClipped(Kest::DDImage& target)
    {
        const Kest::Rect clip(10, 395, 290, 75);
        Kest::Graphics g(&target);
        g.SetClipRect(clip);
        g.SetColor(Kest::Color(200, 60, 60));
        const Kest::Point polygon[4] = {{0, 380}, {120, 400}, {70, 490}, {-10, 440}};
        g.FillPolygon(polygon, 4, true);
        g.SetColor(Kest::Color(40, 220, 90));
        g.DrawLine(0, 388, 310, 478);
        g.DrawLine(0, 432, 320, 432);
        g.DrawLine(140, 380, 140, 480);
        g.DrawImageStretched(mPhoto.get(), Kest::Rect(150, 380, 160, 100), Kest::Rect(0, 0, 96, 64));
        g.DrawImageStretched(mOpaque.get(), Kest::Rect(0, 450, 96, 40), Kest::Rect(0, 0, 48, 32));
        Matrix3 matrix;
        matrix.Scale(1.5f, 1.25f);
        matrix.RotateRad(0.3f);
        g.DrawImageMatrix(mSprite.get(), matrix, Kest::Rect(0, 0, 64, 64), 90.0f, 430.0f);

        Kest::Graphics meshContext(&target);
        meshContext.SetClipRect(clip);
        meshContext.Translate(220, 360);
        meshContext.DrawTexturedTriangles(mMeshTexture.get(), mPlainMesh.data(),
                                          static_cast<int>(mPlainMesh.size() / 3));
    }

private:
    template <class F> static std::vector<std::uint32_t> Pixels(int w, int h, F pixel)
    {
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bits[static_cast<std::size_t>(y * w + x)] = pixel(x, y);
        return bits;
    }

    template <class F>
    static std::unique_ptr<Kest::MemoryImage> Make(Kest::MemoryImageHost* host, int w, int h, F pixel)
    {
        auto image = std::make_unique<Kest::MemoryImage>(host);
        std::vector<std::uint32_t> bits = Pixels(w, h, pixel);
        image->SetBits(bits.data(), w, h, true);
        return image;
    }

    static std::unique_ptr<Kest::DDImage> MakeSurfaceImage(Kest::DDInterface* display, std::vector<std::uint32_t> bits,
                                                           int w, int h)
    {
        auto image = std::make_unique<Kest::DDImage>(display);
        image->SetBits(bits.data(), w, h, true);
        image->CreateSurface();
        return image;
    }

    std::unique_ptr<Kest::MemoryImage> mSprite;
    std::unique_ptr<Kest::MemoryImage> mWide;
    std::unique_ptr<Kest::MemoryImage> mPhoto;
    std::unique_ptr<Kest::MemoryImage> mMeshTexture;
    std::vector<Kest::TriangleVertex> mCornerMesh;
    std::vector<Kest::TriangleVertex> mPlainMesh;
    std::vector<std::uint32_t> mOpaqueBits;
    std::vector<std::uint32_t> mKeyedBits;
    std::unique_ptr<Kest::SysFont> mFont;
    // Made for the last frame, on its display; each frame replaces them.
    std::unique_ptr<Kest::DDImage> mOpaque;
    std::unique_ptr<Kest::DDImage> mKeyed;
    std::unique_ptr<Kest::DDImage> mLabel;
};

} // namespace D3DTest
