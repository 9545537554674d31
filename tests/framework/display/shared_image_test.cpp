/*
 * Tests a table that shares images by file name and variant, matching both without regard to case,
 * and hands out counted handles to them. The fixture's Get sends every lookup through FindOrMake
 * with a loader that logs each name it is given and can be switched to return no image. Releasing
 * the last handle marks the table for a sweep. Sweep then deletes the unheld entries and their
 * images, while Clear deletes every image at once. Other tests cover handles that hold a private
 * MemoryImage instead of an entry, with or without owning it.
 */
#include "framework/display/dd_interface.hpp"
#include "framework/display/shared_image.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Kest::DDImage;
using Kest::MemoryImage;
using Kest::SharedImage;
using Kest::SharedImageHandle;
using Kest::SharedImageTable;

// A table on a display that is made but not started (the table only needs its lock and image set); the
// loader counts its calls and can be told to fail.
class SharedImages : public DisplayTest::DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        mHost = std::make_unique<DisplayTest::Host>();
        // The host is made current before any lookup; the tests read its mImages to see which
        // images of the display exist.
        Kest::MemoryImageHost::SetCurrent(mHost.get());
    }
    void TearDown() override
    {
        // Entries are cleared while the host and its display still exist, because Clear takes the
        // display; only then is the current host unset and destroyed.
        mTable.Clear(&mHost->Display());
        Kest::MemoryImageHost::SetCurrent(nullptr);
        mHost.reset();
        DisplayFixture::TearDown();
    }

    SharedImageHandle Get(const std::string& fileName, const std::string& variant, bool* isNew = nullptr)
    {
        // isNew reports whether this call made the entry; an existing entry is returned with its
        // count raised and the loader not called.
        return mTable.FindOrMake(mHost->Display(), fileName, variant, isNew,
                                 [this](const std::string& name)
                                 {
                                     // Each call is logged before anything else, so mLoaded counts
                                     // loader calls, failed ones included.
                                     mLoaded.push_back(name);
                                     std::unique_ptr<DDImage> image;
                                     // With mFailLoads set the loader returns an empty pointer,
                                     // and the entry is still made without an image.
                                     if (!mFailLoads)
                                     {
                                         image = std::make_unique<DDImage>(&mHost->Display());
                                         image->Create(3, 2);
                                     }
                                     return image;
                                 });
    }

    std::unique_ptr<DisplayTest::Host> mHost;
    SharedImageTable mTable;
    std::vector<std::string> mLoaded;
    // The loader reads this flag at call time, so a test can switch it between lookups.
    bool mFailLoads = false;
};

TEST_F(SharedImages, NamesDifferingOnlyInCaseShareOneEntry)
{
    bool firstNew = false;
    // The flags start at the opposite of what is expected, so each check proves that FindOrMake
    // wrote its flag.
    bool secondNew = true;
    SharedImageHandle first = Get("fonts/Glyphs.png", "a", &firstNew);
    SharedImageHandle second = Get("FONTS/glyphs.PNG", "A", &secondNew);
    EXPECT_TRUE(firstNew);
    EXPECT_FALSE(secondNew);
    ASSERT_NE(first.GetEntry(), nullptr);
    EXPECT_EQ(first.Entry, second.Entry);
    EXPECT_EQ(first.Entry->RefCount, 2);
    EXPECT_EQ(mLoaded, std::vector<std::string>{"fonts/Glyphs.png"}) << "loaded once, by the name as given";
    EXPECT_EQ(mTable.GetCount(), 1U);
}

TEST_F(SharedImages, EachVariantIsItsOwnEntryLoadedOnce)
{
    SharedImageHandle plain = Get("font.png", "");
    SharedImageHandle variant = Get("font.png", "b");
    // "b" and "B" are one variant, while "" is a variant of its own, so three lookups make two
    // entries and two loads.
    SharedImageHandle again = Get("font.png", "B");
    EXPECT_NE(plain.Entry, variant.Entry);
    EXPECT_EQ(variant.Entry, again.Entry);
    EXPECT_NE(static_cast<MemoryImage*>(plain), static_cast<MemoryImage*>(variant));
    EXPECT_EQ(mLoaded.size(), 2U);
    EXPECT_EQ(mTable.GetCount(), 2U);
}

TEST_F(SharedImages, BangNameGivesAnEmptyDisplayImageWithoutLoading)
{
    bool isNew = false;
    // A name starting with "!" makes a new entry without calling the loader; its image has width 0
    // and is listed among the display's images.
    SharedImageHandle handle = Get("!scratch", "", &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_TRUE(mLoaded.empty());
    ASSERT_NE(handle.GetEntry(), nullptr);
    EXPECT_EQ(handle->GetWidth(), 0);
    EXPECT_EQ(mHost->mImages.count(handle.GetEntry()), 1U) << "an image of the display";
}

TEST_F(SharedImages, ReleasedEntryStaysUntilTheSweep)
{
    SharedImageHandle handle = Get("tile.png", "");
    DDImage* image = handle.GetEntry();
    // Release drops the count to zero, clears the handle and marks the table, but the entry and
    // its image stay findable until Sweep.
    handle.Release();
    EXPECT_TRUE(mTable.IsSweepMarked());
    EXPECT_EQ(handle.Entry, nullptr);

    bool isNew = true;
    SharedImageHandle again = Get("tile.png", "", &isNew);
    EXPECT_FALSE(isNew) << "waiting for the sweep, still shared";
    EXPECT_EQ(again.GetEntry(), image);
    // The entry is held again, so the sweep keeps it, and the mark is cleared.
    mTable.Sweep(mHost->Display());
    EXPECT_EQ(mTable.GetCount(), 1U) << "held again, so it survives the sweep";
    EXPECT_FALSE(mTable.IsSweepMarked());

    again.Release();
    // Now unheld, so this sweep deletes both the entry and its image, and the next lookup calls
    // the loader a second time.
    mTable.Sweep(mHost->Display());
    EXPECT_EQ(mTable.GetCount(), 0U);
    EXPECT_EQ(mHost->mImages.count(image), 0U) << "the sweep deleted the image";
    Get("tile.png", "", &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(mLoaded.size(), 2U);
}

TEST_F(SharedImages, SweepErasesOnlyUnheldEntries)
{
    // The returned handle is a temporary that is destroyed at the end of the statement, so a.png
    // is already unheld and the table is marked.
    Get("a.png", "");
    SharedImageHandle held = Get("b.png", "");
    ASSERT_TRUE(mTable.IsSweepMarked());
    mTable.Sweep(mHost->Display());
    // Find matches without regard to case, so "A.PNG" would still find a.png had it survived.
    EXPECT_EQ(mTable.Find("A.PNG", ""), nullptr);
    EXPECT_EQ(mTable.Find("b.png", ""), held.Entry);
    EXPECT_EQ(mHost->mImages.size(), 1U);
}

TEST_F(SharedImages, FailedLoadGivesNullImagesAndIsNotRetried)
{
    mFailLoads = true;
    // The entry exists even though the load failed; each conversion of the handle then yields
    // null.
    SharedImageHandle first = Get("missing.png", "");
    ASSERT_NE(first.Entry, nullptr);
    EXPECT_EQ(static_cast<Kest::Image*>(first), nullptr);
    EXPECT_EQ(static_cast<MemoryImage*>(first), nullptr);
    EXPECT_EQ(first.operator->(), nullptr);
    mFailLoads = false;
    // The lookup finds the entry without an image and does not load again.
    SharedImageHandle second = Get("missing.png", "");
    EXPECT_EQ(second.GetEntry(), nullptr);
    EXPECT_EQ(mLoaded.size(), 1U);
}

TEST_F(SharedImages, CopyConstructionSharesThePrivateImageCopyAssignmentDoesNot)
{
    MemoryImage privateImage;
    SharedImageHandle owner = Get("a.png", "");
    // Assigning a raw MemoryImage pointer releases the entry the handle held, and the handle then
    // converts to the private image.
    owner = &privateImage;
    EXPECT_EQ(owner.Entry, nullptr) << "holding a private image lets go of the entry";
    EXPECT_EQ(static_cast<MemoryImage*>(owner), &privateImage);

    SharedImageHandle shared = Get("b.png", "");
    shared.PrivateImage = &privateImage;
    shared.OwnsPrivateImage = true;
    // Copy construction shares the private pointer but not its ownership, so only the original may
    // delete it.
    SharedImageHandle copy(shared);
    EXPECT_EQ(copy.PrivateImage, &privateImage);
    EXPECT_FALSE(copy.OwnsPrivateImage);
    EXPECT_EQ(copy.Entry, shared.Entry);
    EXPECT_EQ(shared.Entry->RefCount, 2);

    SharedImageHandle assigned;
    // Copy assignment takes only the entry and leaves PrivateImage null, so the handle converts to
    // the entry's image.
    assigned = shared;
    EXPECT_EQ(assigned.PrivateImage, nullptr);
    EXPECT_EQ(assigned.Entry, shared.Entry);
    EXPECT_EQ(static_cast<MemoryImage*>(assigned), shared.GetEntry());
    EXPECT_EQ(shared.Entry->RefCount, 3);
    shared.OwnsPrivateImage = false; // the stack image is not the handle's to delete
}

TEST_F(SharedImages, OwnedPrivateImageIsDeletedOnceAndReassigningItKeepsIt)
{
    // ASan reports a leak or a double delete here if ownership goes wrong.
    SharedImageHandle handle;
    auto* image = new MemoryImage();
    handle = image;
    handle.OwnsPrivateImage = true;
    // Assigning the pointer the handle already owns must not delete it first.
    handle = image;
    EXPECT_EQ(handle.PrivateImage, image) << "not deleted under its new reference";
    // With ownership set, Release deletes the private image and nulls the pointer.
    handle.Release();
    EXPECT_EQ(handle.PrivateImage, nullptr);
    EXPECT_TRUE(handle.OwnsPrivateImage) << "the flag keeps its value";
    handle.OwnsPrivateImage = false;
}

TEST_F(SharedImages, SelfAssignmentKeepsTheEntry)
{
    SharedImageHandle handle = Get("a.png", "");
    SharedImage* entry = handle.Entry;
    SharedImageHandle& alias = handle;
    // Assigning a handle to itself neither drops the count nor marks the table, and assigning the
    // entry it already holds leaves the count at 1.
    handle = alias;
    EXPECT_EQ(handle.Entry, entry);
    EXPECT_EQ(entry->RefCount, 1);
    EXPECT_FALSE(mTable.IsSweepMarked());
    handle = entry;
    EXPECT_EQ(entry->RefCount, 1);
}

TEST_F(SharedImages, ClearingWithHandlesLeftLeavesThemSafe)
{
    SharedImageHandle held = Get("a.png", "");
    SharedImageHandle copy = held;
    Get("b.png", "");
    // Two handles still refer to the a.png entry, which the table no longer lists once cleared.
    mTable.Clear(&mHost->Display());
    EXPECT_EQ(mTable.GetCount(), 0U);
    EXPECT_TRUE(mHost->mImages.empty()) << "every image deleted whatever its count";
    EXPECT_EQ(held.GetEntry(), nullptr);
    held.Release();
    copy.Release(); // the last holder deletes the orphaned entry (ASan checks)
    EXPECT_FALSE(mTable.IsSweepMarked());
}

} // namespace
