#pragma once
// The demo command stream and the demo file around it.
//
// A demo records everything that reaches the application from outside, each record stamped with the
// update number at which it happened, as a bit stream without alignment: a 4-bit update delta, a kind
// bit (1 short form, 0 long form), a code (1 bit short, 5 bits long) and the code's payload. Demo files
// are outside input (users share them): every count read from one is checked against what the caller can
// hold and what the stream has left, and a stream found damaged stays damaged, so its owner ends playback
// with "Invalid demo file." instead of replaying garbage. Owned by the application object; main thread.

#include "engine/buffer.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Kest
{

// Long-form record codes.
enum DemoCode : int
{
    kDemoMouseAbsolute = 0,      // x, y: 12 bits each, unsigned
    kDemoActivate = 1,           // active: 1 bit
    kDemoMinimize = 2,           // minimised: boolean
    kDemoKeyDown = 3,            // virtual key: 8 bits
    kDemoKeyUp = 4,              // virtual key: 8 bits
    kDemoChar = 5,               // wide flag: 1 bit; character: 8 bits (16 with the flag)
    kDemoClose = 6,              //
    kDemoMouseEnter = 7,         //
    kDemoMouseLeave = 8,         //
    kDemoLoadingComplete = 9,    //
    kDemoRegistryList = 10,      // result bit; on success 32-bit count and texts
    kDemoRegistryRead = 11,      // result bit; on success type, byte count (32 bits each) and bytes
    kDemoRegistryWrite = 12,     // result bit
    kDemoRegistryDeleteKey = 13, // result bit
    kDemoFileExists = 14,        // result bit
    kDemoFileRead = 15,          // result bit; on success 32-bit count and bytes
    kDemoFileWrite = 16,         // result bit
    kDemoHttpResult = 17,        // transfer id (32 bits), result code (byte), content (text)
    kDemoData = 18,              // 32-bit count and bytes
    kDemoTextNote = 19,          // text
    kDemoNumberNote = 20,        // 32-bit integer
    kDemoMouseWheel = 21,        // steps: 8 bits signed
    kDemoThreadDone = 22,        // thread number: 32 bits
    kDemoDisplayMode = 23,       // windowed: boolean; refresh rate: byte
    // A pointer position the 12-bit record cannot carry (a captured drag outside the window): x, y as
    // signed 16 bits. Players that do not know the code skip it without payload, so old players only
    // lose that move.
    kDemoMouseWide = 24,
    kDemoFiller = 31, // update-delta filler; nothing to replay
};

// Short-form record codes.
enum DemoShortCode : int
{
    kDemoShortMouseMove = 0,   // dx, dy: 6 bits signed each
    kDemoShortMouseButton = 1, // down: 1 bit; click code: 3 bits signed
};

constexpr std::uint32_t kDemoMagic = 0x42BEEF78u;
constexpr int kDemoFormatVersion = 2;
constexpr int kDemoMaxVersionText = 255; // the reader reads at most this much of the version text
constexpr int kDemoMaxRelativeMove = 31; // larger steps are written as absolute positions
constexpr int kDemoMaxAbsolute = 4095;   // the 12-bit absolute record's range
constexpr int kDemoMinRefreshRate = 60;  // replayed refresh rates are clamped to the live range
constexpr int kDemoMaxRefreshRate = 100;

// The display refresh rate a demo may set: the live range, whatever the file says (a 0 would make the
// frame period infinite).
[[nodiscard]] int ClampDemoRefreshRate(int rate);

class DemoStream
{
public:
    enum class Mode
    {
        Off,
        Recording,
        Playing,
    };

    void SetMode(Mode mode) { mMode = mode; }
    [[nodiscard]] Mode GetMode() const { return mMode; }
    [[nodiscard]] bool IsRecording() const { return mMode == Mode::Recording; }
    [[nodiscard]] bool IsPlaying() const { return mMode == Mode::Playing; }
    // Playback pass-throughs stop consuming the stream once the window was closed, and on a damaged
    // stream.
    [[nodiscard]] bool IsClosed() const { return mClosed; }
    void SetClosed(bool closed) { mClosed = closed; }
    [[nodiscard]] bool PassThroughActive() const { return IsPlaying() && !mClosed && !mDamaged; }

    [[nodiscard]] Buffer& GetBuffer() { return mBuffer; }
    [[nodiscard]] const Buffer& GetBuffer() const { return mBuffer; }
    // Takes a stream read from a file and starts reading it from the front.
    void SetStream(const std::vector<std::uint8_t>& bytes);

    // Recording: the update delta for updateCount, with filler records for deltas above 15.
    void WriteCommandHeader(int updateCount);
    void WriteLongHeader(int updateCount, int code);
    void WriteShortHeader(int updateCount, int code);

    // Playback: reads the next header when one is needed; whether the record is due at updateCount.
    bool ReadCommandHeader(int updateCount);
    // Playback: consumes the next record's header for a pass-through (its code is not checked: the
    // stream holds the pass-throughs in the order they were made). false once the stream is damaged.
    bool BeginPassThrough(int updateCount);

    // Fewer bits than any record are left (the last byte's padding).
    [[nodiscard]] bool AtStreamEnd() const;

    // Checked payload reads. Each returns false and marks the stream damaged when the data runs out or a
    // count exceeds maxCount or what the stream has left.
    bool ReadBits(int count, bool signExtend, int& value);
    bool ReadFlag(bool& value); // 1 bit
    bool ReadByteValue(int& value);
    bool ReadBool(bool& value);
    bool ReadInt(int& value);
    bool ReadText(std::string& text);
    bool ReadBlock(std::vector<std::uint8_t>& bytes, std::size_t maxCount);
    // A 32-bit element count whose elements take at least minBitsEach bits.
    bool ReadCount(int& count, int maxCount, int minBitsEach);

    // A 32-bit count and the bytes, as the stream's blocks are laid out.
    void WriteBlock(const std::uint8_t* bytes, std::size_t count);

    // Playback of the polled pass-throughs (thread ends, HTTP results), which look at the next record
    // and take it only when it is theirs: whether the next record is due at updateCount and is the
    // long-form record code. Reads the next header when one is needed; at the stream's end there is no
    // next record (false, and not damage: the game may poll after the recording ended).
    bool NextRecordIs(int updateCount, int code);
    // The 32-bit integer at the read cursor, leaving the cursor where it is. false, and the stream
    // damaged, when fewer than 32 bits are left.
    bool PeekInt(int& value);

    // Record 22: the thread with this number was seen to end.
    void WriteThreadDone(int updateCount, int threadNumber);
    // Playback: takes a due record 22 of this thread number; a due record 22 of another thread stays
    // pending for its own thread.
    bool TakeThreadDone(int updateCount, int threadNumber);
    // Record 17: a change of an HTTP transfer's result, with the content (at most 65535 bytes kept).
    void WriteHttpResult(int updateCount, std::uint32_t transferId, int result, const std::string& content);
    // Playback: takes a due record 17 of this transfer; one of another transfer stays pending. A result
    // code no transfer can have damages the stream.
    bool TakeHttpResult(int updateCount, std::uint32_t transferId, int& result, std::string& content);

    // Recording of a pointer move to (x, y): a short relative record within 31 of the last position,
    // an absolute record inside 0..4095, else the wide record. Updates the last position.
    void WriteMouseMove(int updateCount, int x, int y);

    [[nodiscard]] bool IsDamaged() const { return mDamaged; }
    void MarkDamaged() { mDamaged = true; }

    int mLastDemoUpdate = 0;
    bool mDemoNeedsHeader = true;
    bool mDemoIsShort = false;
    int mLastDemoCommand = 0;
    int mLastDemoMouseX = 0;
    int mLastDemoMouseY = 0;

private:
    bool CheckOverrun();

    Mode mMode = Mode::Off;
    bool mClosed = false;
    bool mDamaged = false;
    Buffer mBuffer;
};

// One replayed record, decoded from a due header and its payload.
struct DemoEvent
{
    bool isShort = false;
    int code = 0;
    // Mouse records: the new position (the stream's last position is moved there). Buttons: click code
    // in a, down in flag. Keys and characters: a. Wheel: steps in a. Activation, minimise: flag.
    // Display mode: windowed in flag, the clamped refresh rate in a.
    int a = 0;
    int b = 0;
    bool flag = false;
    bool replay = true; // false for records that only keep the stream in step (notes, fillers, unknown)
};

// Reads the payload of the record whose header ReadCommandHeader just read (the caller has set
// mDemoNeedsHeader). Pass-through codes and codes without an entry carry no payload here. false when the
// stream ran out or is damaged.
bool ReadDemoEvent(DemoStream& stream, DemoEvent& event);

// Recording of a queued window message (Windows message number, wParam, lParam): minimise state, key,
// character, mouse position and button, wheel, and activation when the message is for the main window.
// Close messages are recorded by their own handling; other messages record nothing.
void RecordDemoWindowMessage(DemoStream& stream, int updateCount, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam, bool mainWindow);

struct DemoMarker
{
    std::string name;
    int update = 0;
};

// Everything of a demo file but the command stream.
struct DemoFileInfo
{
    std::uint32_t startTick = 0; // the tick count the recording run started at
    std::string version;         // the product version text of the recording program
    std::vector<DemoMarker> markers;
    int demoLength = 0; // update count when the file was written
};

// Builds the file's bytes: magic, version 2, start tick, version text (at most 255 bytes, the length
// matching), marker block, demo length, stream bytes.
[[nodiscard]] std::vector<std::uint8_t> BuildDemoFile(const DemoFileInfo& info, const Buffer& stream);
// Writes the file atomically, readable by the user only (a demo holds clipboard text). On failure
// error names the file.
bool WriteDemoFile(const std::string& path, const DemoFileInfo& info, const Buffer& stream, std::string& error);

// Parses a demo file's bytes. expectedVersion is the running program's version text. On failure error
// is "Invalid demo file." or "This demo file appears to be for '<text>'".
bool ParseDemoFile(const std::vector<std::uint8_t>& bytes, const std::string& expectedVersion, DemoFileInfo& info,
                   std::vector<std::uint8_t>& stream, std::string& error);
// Reads and parses; a missing file gives "Demo file not found: " and the name.
bool ReadDemoFile(const std::string& path, const std::string& expectedVersion, DemoFileInfo& info,
                  std::vector<std::uint8_t>& stream, std::string& error);

// Numbered demo files base + number + ".dmo" (in base's folder; the current one when base names none):
// returns the highest number (0 when there is none); with prune, deletes the lowest-numbered file when
// keep or more exist.
int PruneDemoFiles(const std::string& base, int keep, bool prune);

} // namespace Kest
