#pragma once
// The game's string: exactly as many bytes as its text needs (plus the terminating 0), taken from the
// counted allocator, so every live string shows in the leak count. A bad index never stops the game: it is
// logged and answered with the string's own spare character. Main thread only.

namespace kx
{

class g_string
{
public:
    g_string();
    explicit g_string(const char* text);
    ~g_string();
    g_string(const g_string&) = delete;
    g_string& operator=(const g_string&) = delete;

    // Back to the empty text in a new block; gives the new text.
    char* clear();
    // Null or empty appends nothing; every other append reallocates to the exact size.
    void append(const char* text);
    void append_int(int value);     // "%i"
    void append_float(float value); // "%0.9f"
    g_string& operator<<(const char* text);
    g_string& operator<<(int value);
    // False for null; otherwise whether the texts are equal.
    [[nodiscard]] bool equals(const char* text) const;
    // Index size - 1 is the terminating 0; any index outside 0 .. size - 1 gives the spare character.
    char& operator[](int index);

    [[nodiscard]] const char* c_str() const { return text; }
    [[nodiscard]] int get_size() const { return size; }

    char dummy = 0;
    char* text = nullptr; // never null between construction and destruction
    int size = 0;         // bytes of text, the terminating 0 included
};

} // namespace kx
