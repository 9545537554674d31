/*
 * Construction, state stack, translation, scale and clip handling of the drawing context. Every
 * caller position passes through TranslatedX and TranslatedY, which the clip setters also use, so
 * a clip set after a Translate lands in destination pixels. PushState and PopState save and
 * restore only the GraphicsState base, and the copy constructor copies only that base, so each
 * copy starts with an empty stack.
 */
#include "framework/graphics/graphics.hpp"

#include "framework/graphics/image.hpp"

namespace Kest
{

Graphics::Graphics(Image* destImage)
{
    // A null destination falls back to the shared empty image, which keeps mDestImage non-null for
    // every later call; mDrawsIn3D can only be true for a real image that reports it.
    mDestImage = destImage != nullptr ? destImage : &GetEmptyImage();
    mDrawsIn3D = destImage != nullptr && destImage->DrawsIn3D();
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
}

// Only the base state is copied; the new context's stack and polygon scratch members keep their
// defaults.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

Graphics::~Graphics() = default;

std::unique_ptr<Graphics> Graphics::Create() const
{
    return std::make_unique<Graphics>(*this);
}

void Graphics::PushState()
{
    // Casting to the base stores the state without the stack itself, so pushed entries never nest
    // stacks.
    mStateStack.push_back(static_cast<const GraphicsState&>(*this));
}

void Graphics::PopState()
{
    if (mStateStack.empty())
        return;
    // CopyFrom assigns the whole base, so the destination image, font and flags are restored along
    // with translation and clip.
    CopyFrom(mStateStack.back());
    mStateStack.pop_back();
}

void Graphics::Translate(int dx, int dy)
{
    mTransX += static_cast<float>(dx);
    mTransY += static_cast<float>(dy);
}

void Graphics::TranslateFloat(float dx, float dy)
{
    mTransX += dx;
    mTransY += dy;
}

void Graphics::SetScale(float sx, float sy, float ox, float oy)
{
    mScaleX = sx;
    mScaleY = sy;
    // The origin is fixed in destination coordinates at the time of the call; a later Translate
    // does not move it. With mTransX 10 and ox 5 the stored origin is 15.
    mScaleOrigX = mTransX + ox;
    mScaleOrigY = mTransY + oy;
}

void Graphics::ClearClipRect()
{
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
}

void Graphics::SetClipRect(int x, int y, int w, int h)
{
    const Rect whole(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
    // The new clip is cut to the destination only, not to the previous clip, which is why it can
    // widen it.
    mClipRect = Rect(TranslatedX(static_cast<float>(x)), TranslatedY(static_cast<float>(y)), w, h).Intersection(whole);
}

void Graphics::SetClipRect(const Rect& rect)
{
    SetClipRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

void Graphics::ClipRect(int x, int y, int w, int h)
{
    mClipRect =
        mClipRect.Intersection(Rect(TranslatedX(static_cast<float>(x)), TranslatedY(static_cast<float>(y)), w, h));
}

void Graphics::ClipRect(const Rect& rect)
{
    ClipRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight);
}

const Color& Graphics::GetImageColor() const
{
    return mTintImages ? mColor : kOpaqueWhite;
}

// The sum is taken in single precision, like every other position of the context, then truncated.
int Graphics::TranslatedX(float x) const
{
    return static_cast<int>(mTransX + x);
}

int Graphics::TranslatedY(float y) const
{
    return static_cast<int>(mTransY + y);
}

// Negative positions and sizes would make the kernels read before the source's pixels; the width and
// height tests alone do not catch them.
bool Graphics::IsSourceRectValid(const Image& image, const Rect& srcRect)
{
    if (srcRect.mX < 0 || srcRect.mY < 0 || srcRect.mWidth < 0 || srcRect.mHeight < 0)
        return false;
    // Widened to long long so that a large position plus size cannot overflow int.
    return static_cast<long long>(srcRect.mX) + srcRect.mWidth <= image.GetWidth() &&
           static_cast<long long>(srcRect.mY) + srcRect.mHeight <= image.GetHeight();
}

} // namespace Kest
