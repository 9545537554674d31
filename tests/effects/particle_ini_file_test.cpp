// The particle files' reader: the byte-level rules the shipped files rely on, and the number readings.

#include "effects/particle_ini_file.hpp"

#include <cfloat>
#include <climits>
#include <gtest/gtest.h>
#include <string>

using ParticleQ::ParticleIniFile;

namespace
{

TEST(ParticleIniFile, EdgeCasesOfTheSyntax)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* expected; // null: not found
    };
    // Keys and values are taken byte for byte between the delimiters: "a = 1" gives the key "a "
    // and the value " 1", and the "\r" of a CR LF is not kept in the value.
    const Case cases[] = {
        {"CR LF ends a value once", "[S]\r\na=1\r\nb=2\r\n", "S", "a", "1"},
        {"CR LF, second key", "[S]\r\na=1\r\nb=2\r\n", "S", "b", "2"},
        {"no final line end leaves the value empty", "[S]\r\na=1\r\nb=2", "S", "b", ""},
        {"blank lines are harmless", "\n\n[S]\n\n\na=1\n\n", "S", "a", "1"},
        {"blanks around = belong to the key", "[S]\na = 1\n", "S", "a", nullptr},
        {"...and to the value", "[S]\na = 1\n", "S", "a ", " 1"},
        {"a comment-like line fronts the next key", "[S]\n;fire\ncount=3\n", "S", ";firecount", "3"},
        {"...so the key itself is not there", "[S]\n;fire\ncount=3\n", "S", "count", nullptr},
        {"duplicate sections: the first wins", "[A]\nx=1\n[A]\ny=2\n", "A", "x", "1"},
        {"...and the second is never searched", "[A]\nx=1\n[A]\ny=2\n", "A", "y", nullptr},
        {"duplicate keys: the first wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        {"names are case-sensitive", "[S]\nKey=1\n", "S", "key", nullptr},
        {"a second = starts a pair", "[S]\na=b=c\n", "S", "b", "c"},
        {"...leaving the first empty", "[S]\na=b=c\n", "S", "a", ""},
        {"[ in a value loses the value", "[S]\nk=ab[c\n", "S", "k", ""},
        {"a pair before any header is dropped", "x=1\n[S]\ny=2\n", "S", "x", nullptr},
        {"...and the next one still reads", "x=1\n[S]\ny=2\n", "S", "y", "2"},
        {"a missing section", "[S]\na=1\n", "T", "a", nullptr},
        {"tabs are ordinary bytes", "[S]\n\tk=1\n", "S", "\tk", "1"},
    };
    // Each row parses its own text into a fresh reader and makes one lookup, so no row can leave
    // state for the next; rows that share a text show two lookups on the same input.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleIniFile file;
        file.Parse(c.text);
        const char* value = file.GetValue(c.section, c.key);
        if (c.expected == nullptr)
        {
            // gtest builds the streamed message only on failure, when value is non-null, so
            // printing it never reads through a null pointer.
            EXPECT_EQ(value, nullptr) << value;
        }
        else
        {
            // The ASSERT ends the whole test on a null value, so EXPECT_STREQ never receives null;
            // the rows after it are then not run.
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.expected);
        }
    }
}

TEST(ParticleIniFile, DuplicatesAreKeptInFileOrder)
{
    ParticleIniFile file;
    file.Parse("[A]\nx=1\n[B]\n[A]\ny=2\n");
    // The second [A] is its own entry at index 2 holding only its own pair; it is not merged into
    // the first.
    ASSERT_EQ(file.GetSections().size(), 3u);
    EXPECT_EQ(file.GetSections()[2].name, "A");
    ASSERT_EQ(file.GetSections()[2].pairs.size(), 1u);
    EXPECT_EQ(file.GetSections()[2].pairs[0].value, "2");
    // A null section or a null key finds nothing rather than matching anything.
    EXPECT_EQ(file.GetValue(nullptr, "x"), nullptr);
    EXPECT_EQ(file.GetValue("A", nullptr), nullptr);
}

TEST(ParticleIniFile, NumbersReadAsTheCLibraryReadsThem)
{
    struct Case
    {
        const char* text;
        int integer;
        float real;
    };
    // Each text goes through both readings. "1.000000000" is integer 1 because the integer stops
    // at the point. Leading blanks and trailing letters are ignored, while a text that starts with
    // a letter reads as 0.
    const Case cases[] = {
        {"3", 3, 3.0f},
        {"  -12abc", -12, -12.0f},
        {"1.000000000", 1, 1.0f},
        {"0.250000000", 0, 0.25f},
        {"+7", 7, 7.0f},
        {"", 0, 0.0f},
        {"x1", 0, 0.0f},
        {"99999999999", INT_MAX, 99999999999.0f},
        {"-99999999999", INT_MIN, -99999999999.0f},
        {"1e999", 1, FLT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParticleQ::ParticleTextToInt(c.text), c.integer);
        EXPECT_EQ(ParticleQ::ParticleTextToFloat(c.text), c.real);
    }

    ParticleIniFile file;
    file.Parse("[S]\nn=5\nb=2\nz=0\nf=0.5\n");
    // A missing key returns the default passed in; GetBool reads "2" as true and "0" as false.
    EXPECT_EQ(file.GetInt("S", "n", -1), 5);
    EXPECT_EQ(file.GetInt("S", "missing", -1), -1);
    EXPECT_TRUE(file.GetBool("S", "b", false));
    EXPECT_FALSE(file.GetBool("S", "z", true));
    EXPECT_TRUE(file.GetBool("S", "missing", true));
    EXPECT_FLOAT_EQ(file.GetFloat("S", "f", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(file.GetFloat("S", "missing", 2.0f), 2.0f);
}

} // namespace
