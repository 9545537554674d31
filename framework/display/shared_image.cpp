/*
 * Counts the users of shared table entries through handles and removes unused entries at a
 * separate sweep. A handle raises an entry's count on reference, and its last release marks the
 * table. Sweep then erases every zero-count entry under the display lock. Clear drops every image;
 * for entries still held, it sets Table to null and gives up ownership, so the last handle deletes
 * them. FindOrMake upper-cases the key, inserts under the lock, and loads outside it.
 */
#include "framework/display/shared_image.hpp"

#include "engine/helpers.hpp"
#include "framework/display/dd_interface.hpp"

#include <mutex>

namespace Kest
{

// --- SharedImageHandle ---------------------------------------------------------------------------------------

SharedImageHandle::SharedImageHandle(const SharedImageHandle& other) : PrivateImage(other.PrivateImage)
{
    // PrivateImage is copied as a bare pointer. OwnsPrivateImage keeps its default false, so only
    // the original handle ever deletes that image.
    Refer(other.Entry);
}

SharedImageHandle::SharedImageHandle(SharedImage* entry)
{
    Refer(entry);
}

SharedImageHandle::~SharedImageHandle()
{
    Release();
}

SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other)
{
    // Counted first, so that assigning a handle to itself (or to a copy of itself) never lets the count
    // touch 0 and mark the entry for the sweep.
    SharedImage* entry = other.Entry;
    if (entry != nullptr)
        ++entry->RefCount;
    // Release also drops the private image, deleting it when owned. After assignment, the handle
    // holds only the entry.
    Release();
    Entry = entry;
    return *this;
}

SharedImageHandle& SharedImageHandle::operator=(SharedImage* entry)
{
    if (entry != nullptr)
        ++entry->RefCount;
    Release();
    Entry = entry;
    return *this;
}

SharedImageHandle& SharedImageHandle::operator=(MemoryImage* image)
{
    // Holding again the image this handle owns must not delete it under the new reference.
    if (image != nullptr && image == PrivateImage)
    {
        // Only the entry is dropped. The private image, and whether the handle owns it, stay as
        // they were.
        ReleaseEntry();
        return *this;
    }
    Release();
    PrivateImage = image;
    return *this;
}

void SharedImageHandle::Release()
{
    if (OwnsPrivateImage && PrivateImage != nullptr)
        delete PrivateImage; // the user handed its ownership to this handle
    // Cleared even when not owned, so GetImage falls back to the entry.
    PrivateImage = nullptr;
    ReleaseEntry();
}

void SharedImageHandle::Refer(SharedImage* entry)
{
    Entry = entry;
    if (entry != nullptr)
        ++entry->RefCount;
}

void SharedImageHandle::ReleaseEntry()
{
    SharedImage* entry = Entry;
    // Entry is cleared before the count drops, so the handle never points at an entry that may be
    // deleted below.
    Entry = nullptr;
    if (entry == nullptr)
        return;
    // A count reaching 0 does not delete the entry here; it waits in the table for the sweep,
    // where FindOrMake can find it again.
    if (--entry->RefCount > 0)
        return;
    if (entry->Table != nullptr)
        entry->Table->MarkForSweep();
    else
        std::unique_ptr<SharedImage> orphan(entry); // its table is gone: the last holder deletes it
}

DDImage* SharedImageHandle::GetEntry() const
{
    return Entry != nullptr ? Entry->Image.get() : nullptr;
}

MemoryImage* SharedImageHandle::GetImage() const
{
    if (PrivateImage != nullptr)
        return PrivateImage;
    return GetEntry();
}

SharedImageHandle::operator Image*() const
{
    return GetImage();
}

// --- SharedImageTable ----------------------------------------------------------------------------------------

SharedImageTable::~SharedImageTable()
{
    ClearLocked();
}

SharedImageHandle SharedImageTable::FindOrMake(DDInterface& display, const std::string& fileName,
                                               const std::string& variant, bool* isNew, const Loader& load)
{
    // Both parts are upper-cased, so "font.png" and "FONT.PNG" reach one entry.
    Key key(StringToUpper(fileName), StringToUpper(variant));
    SharedImageHandle handle;
    bool inserted = false;
    {
        std::lock_guard<std::recursive_mutex> guard(display.GetLock());
        auto found = mSharedImages.find(key);
        if (found == mSharedImages.end())
        {
            auto entry = std::make_unique<SharedImage>();
            entry->Table = this;
            found = mSharedImages.emplace(std::move(key), std::move(entry)).first;
            inserted = true;
        }
        // The count is raised while the lock is held, so the new entry is already counted when the
        // sweep can next run.
        handle = found->second.get();
    }
    if (isNew != nullptr)
        *isNew = inserted;
    // Only the call that inserted fills the image, after the lock is released. Later calls get
    // whatever is stored, including a null left by a failed load.
    if (inserted)
    {
        if (!fileName.empty() && fileName[0] == '!')
            handle.Entry->Image = std::make_unique<DDImage>(&display);
        else if (load)
            handle.Entry->Image = load(fileName);
    }
    return handle;
}

void SharedImageTable::Sweep(DDInterface& display)
{
    std::lock_guard<std::recursive_mutex> guard(display.GetLock());
    // Without a mark, no count reached 0 since the last sweep, so the map is not walked.
    if (!mSharedImagesToSweep)
        return;
    for (auto it = mSharedImages.begin(); it != mSharedImages.end();)
    {
        if (it->second->RefCount == 0)
            it = mSharedImages.erase(it);
        else
            ++it;
    }
    mSharedImagesToSweep = false;
}

void SharedImageTable::Clear(DDInterface* display)
{
    if (display == nullptr)
    {
        ClearLocked();
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(display->GetLock());
    ClearLocked();
}

void SharedImageTable::ClearLocked()
{
    // Images are reset for every entry, held or not.
    for (auto& [key, entry] : mSharedImages)
    {
        entry->Image.reset();
        if (entry->RefCount > 0)
        {
            // Handles outlive the table: they keep the (now empty) entry and the last one deletes it.
            entry->Table = nullptr;
            // The map gives up ownership so that clear() leaves held entries alive; entries with
            // count 0 are deleted by clear().
            static_cast<void>(entry.release());
        }
    }
    mSharedImages.clear();
    mSharedImagesToSweep = false;
}

SharedImage* SharedImageTable::Find(const std::string& fileName, const std::string& variant) const
{
    // Neither locks nor counts; the pointer stays valid only until the next sweep or clear removes
    // the entry.
    const auto found = mSharedImages.find(Key(StringToUpper(fileName), StringToUpper(variant)));
    return found != mSharedImages.end() ? found->second.get() : nullptr;
}

} // namespace Kest
