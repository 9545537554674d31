// The application's shared-image table and the loading of picture files into display images.

#include "engine/log.hpp"
#include "framework/app/app_base.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/image_utils.hpp"
#include "framework/graphics/image_lib.hpp"

Kest::SharedImageHandle KestAppBase::FindOrMakeSharedImage(const std::string& fileName, const std::string& variant,
                                                           bool* isNew)
{
    if (!mDDInterface)
    {
        // The table lives under the display's lock and its images belong to the display.
        Log("KestAppBase::FindOrMakeSharedImage No display for " + fileName, 1);
        // Without a display, nothing is looked up or loaded; isNew, when given, is set false and
        // an empty handle is returned.
        if (isNew != nullptr)
            *isNew = false;
        return {};
    }
    // An image missing from the table is loaded through LoadDisplayImage with commit false.
    return mSharedImageTable.FindOrMake(*mDDInterface, fileName, variant, isNew,
                                        [this](const std::string& name) { return LoadDisplayImage(name, false); });
}

void KestAppBase::SweepSharedImages()
{
    // Sweeping needs a display; without one, this does nothing.
    if (mDDInterface)
        mSharedImageTable.Sweep(*mDDInterface);
}

void KestAppBase::ReleaseSharedImages()
{
    // The display pointer is passed even when it is null.
    mSharedImageTable.Clear(mDDInterface.get());
}

std::unique_ptr<Kest::DDImage> KestAppBase::LoadDisplayImage(const std::string& fileName, bool commit,
                                                             bool lookForCompanion)
{
    if (!mDDInterface)
        return nullptr;
    return Kest::LoadDDImageFile(mDDInterface.get(), fileName, commit, lookForCompanion);
}

std::unique_ptr<Kest::DDImage> KestAppBase::DuplicateImage(Kest::Image* image)
{
    if (image == nullptr)
        return nullptr;
    // The whole image is copied: a 64x32 image copies the rect (0, 0, 64, 32).
    return CopyImageRegion(image, Kest::Rect(0, 0, image->GetWidth(), image->GetHeight()));
}
