#pragma once
// Pictures that several users share (the glyph pictures named by bitmap-font descriptors): one table keyed
// by (upper-case file name, upper-case variant) in which each picture is loaded once and counted. Users
// hold an entry through SharedImageHandle, a counted value type; a handle may hold a private image instead.
//
// An entry whose count fell to 0 stays until the next sweep (once per logical update step), so a picture
// released and asked for again within one step is not loaded twice. An entry whose loading failed keeps a
// null image until then, and asking again meanwhile does not retry.
//
// Threads: main thread only. Insertion, the sweep and the final clearing take the display lock, which the
// cursor thread also takes; counts are plain integers changed on the main thread outside the lock.

#include "framework/display/dd_image.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Kest
{

class DDInterface;
class Image;
class MemoryImage;
class SharedImageTable;

// One table entry. A new entry has no image and the count 0.
struct SharedImage
{
    std::unique_ptr<DDImage> Image; // null when loading failed
    int RefCount = 0;               // handles referring to the entry
    // The table that sweeps the entry; null once the table was cleared while handles still held the
    // entry: the last handle to let go then deletes it.
    SharedImageTable* Table = nullptr;
};

class SharedImageHandle
{
public:
    SharedImageHandle() = default;
    // Refers to the other's entry and shares its private image without owning it.
    SharedImageHandle(const SharedImageHandle& other);
    explicit SharedImageHandle(SharedImage* entry);
    ~SharedImageHandle();

    // Takes the other's entry, not its private image.
    SharedImageHandle& operator=(const SharedImageHandle& other);
    // entry must not be null.
    SharedImageHandle& operator=(SharedImage* entry);
    SharedImageHandle& operator=(MemoryImage* image);

    // Deletes an owned private image, lets go of both; the last release of an entry marks its table for the
    // sweep. OwnsPrivateImage keeps its value.
    void Release();

    // The entry's image, null without an entry.
    [[nodiscard]] DDImage* GetEntry() const;
    // The private image when set, else the entry's image, else null.
    [[nodiscard]] MemoryImage* GetImage() const;
    operator Image*() const;
    operator MemoryImage*() const { return GetImage(); }
    MemoryImage* operator->() const { return GetImage(); }

    SharedImage* Entry = nullptr;
    MemoryImage* PrivateImage = nullptr;
    // The handle deletes PrivateImage when it lets go of it. Only the user sets it.
    bool OwnsPrivateImage = false;

private:
    void Refer(SharedImage* entry);
    void ReleaseEntry();
};

class SharedImageTable
{
public:
    using Key = std::pair<std::string, std::string>;
    // Reads a picture into a new display image; null when the file cannot be read.
    using Loader = std::function<std::unique_ptr<DDImage>(const std::string& fileName)>;

    SharedImageTable() = default;
    SharedImageTable(const SharedImageTable&) = delete;
    SharedImageTable& operator=(const SharedImageTable&) = delete;
    // Clear must have run while the display existed; anything left is cleared without a lock.
    ~SharedImageTable();

    // The handle on the entry for (fileName, variant), made and filled on first use: a file name starting
    // with "!" gives an empty image of the display for the caller to size and fill, any other is loaded
    // (outside the lock). *isNew tells whether the entry was made by this call: that caller prepares it.
    SharedImageHandle FindOrMake(DDInterface& display, const std::string& fileName, const std::string& variant,
                                 bool* isNew, const Loader& load);
    // When marked: deletes every entry whose count is 0, then clears the mark.
    void Sweep(DDInterface& display);
    // Deletes every image and erases every entry whatever its count (before the display goes). Entries still
    // held by handles are handed to them. With no display, runs without its lock.
    void Clear(DDInterface* display);

    void MarkForSweep() { mSharedImagesToSweep = true; }
    [[nodiscard]] bool IsSweepMarked() const { return mSharedImagesToSweep; }
    [[nodiscard]] std::size_t GetCount() const { return mSharedImages.size(); }
    // The entry of a file name and variant (any letter case), or null.
    [[nodiscard]] SharedImage* Find(const std::string& fileName, const std::string& variant) const;

private:
    void ClearLocked();

    std::map<Key, std::unique_ptr<SharedImage>> mSharedImages;
    bool mSharedImagesToSweep = false;
};

} // namespace Kest
