// UArray growth and shrinking, allocation failure, UBaseString states and
// operations, UTable buckets and hashing, TRational normalisation.
#include "kor/Math/TRational.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"
#include "kor/Utils/UTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using kor::UArray;
using kor::UString;

namespace coretest {

// Counts live instances, to see that elements are built and destroyed.
struct Tracked
{
    // Each constructor counts up and the destructor counts down, so s_alive shows a missed or
    // doubled construction. The default value 7 tells a constructed element from memory that was
    // merely zeroed.
    Tracked() : m_value(7) { ++s_alive; }
    Tracked(const Tracked& other) : m_value(other.m_value) { ++s_alive; }
    // Assignment replaces a value but makes no new instance, so it must leave the count alone.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --s_alive; }
    int m_value;
    static int s_alive;
};
int Tracked::s_alive = 0;

} // namespace coretest

using coretest::Tracked;

TEST(CoreArray, GrowthAndShrinkSizes)
{
    // Capacities come in steps of 64 elements, and an array that has never held anything has no
    // storage at all.
    UArray<int> values;
    EXPECT_EQ(values.Max(), 0);
    EXPECT_EQ(values.Add(1), 0);
    EXPECT_EQ(values.Max(), 64);
    values.Add(63);
    EXPECT_EQ(values.Max(), 64);
    // Add returns the index of the first new element. The 65th element no longer fits 64, so the
    // capacity doubles to 128.
    EXPECT_EQ(values.Add(), 64);
    EXPECT_EQ(values.Max(), 128);
    // Doubling starts from the count, not the capacity: 65 * 2 = 130 is less than the 165 needed,
    // so 165 is rounded up to 192. Doubling the capacity of 128 would have given 256.
    values.Add(100);
    EXPECT_EQ(values.Num(), 165);
    EXPECT_EQ(values.Max(), 192);
    values.Add(300);
    EXPECT_EQ(values.Max(), 512);
    // Removal gives storage back too: 465 elements drop to 10, which need one step of 64. Removing
    // the last ten then frees the block, leaving a null data pointer.
    values.RemoveAt(0, values.Num() - 10);
    EXPECT_EQ(values.Num(), 10);
    EXPECT_EQ(values.Max(), 64);
    values.RemoveAt(0, 10);
    EXPECT_EQ(values.Max(), 0);
    EXPECT_EQ(values.GetData(), nullptr);

    // A growth that needs more than double takes what it needs, rounded up.
    UArray<int> big;
    big.Add(10);
    big.Add(1000);
    EXPECT_EQ(big.Max(), 1024);
}

// The growth rule past 1 GiB: below it every capacity is the doubling rule's;
// once a doubling passes the limit the capacity goes straight to the limit, so
// appending byte by byte from 1 GiB to 1 GiB + 16 MiB reallocates once instead
// of at every append (16 million copies of a gigabyte).
TEST(CoreArray, GrowthPastOneGibibyteGoesStraightToTheLimit)
{
    const uint64_t limit = kor::CONTAINER_LIMIT;
    const uint64_t top = kor::INDEX_LIMIT;
    const uint64_t gib = 1ull << 30;
    // Each row gives the size to grow from, the count that must fit and the capacity expected. In
    // the row starting at gib - 64, the doubled value 2 * gib - 128 is still within the limit, so
    // the plain doubling rule applies; from gib on, doubling would pass it.
    const struct
    {
        uint64_t base, needed, want;
    } cases[] = {
        { 0, 1, 64 },
        { 64, 65, 128 },
        { 10, 1010, 1024 },
        { gib / 2, gib / 2 + 1, gib },
        { gib - 64, gib - 63, 2 * gib - 128 },
        { limit / 2, limit / 2 + 1, limit },
        { gib, gib + 1, limit },
        { gib + 12345, gib + 99999, limit },
        { limit, limit + 1, top }, // beyond the limit: the most there can be
        { 100, top, top },
        { 100, top + 1, top + 1 }, // beyond that: the need, for the caller to refuse
    };
    for (const auto& c : cases)
        EXPECT_EQ(kor::GrowthCapacity(c.base, c.needed, limit, top), c.want) << c.base << " " << c.needed;

    // Capacities seen while appending one byte at a time, as UArray::Add does
    // (it doubles from the count) and as the decoder's output does (from the
    // capacity): from 1 GiB to the last byte there can be, twice at most.
    for (const bool fromCapacity : { false, true })
    {
        uint64_t capacity = gib;
        int reallocations = 0;
        // Appends fill the capacity; the next one reallocates.
        for (uint64_t count = capacity; count < top; count = capacity)
        {
            capacity = kor::GrowthCapacity(fromCapacity ? capacity : count, count + 1, limit, top);
            // The assertion also ends the loop if a capacity ever failed to grow, which would
            // otherwise repeat forever.
            ASSERT_LE(++reallocations, 2) << "at " << count;
        }
        EXPECT_EQ(capacity, top);
    }
}

TEST(CoreArray, ElementsKeepTheirPlaces)
{
    UArray<int> values;
    // The index from Add is complete before operator[] looks at the storage, so a reallocation
    // inside Add cannot leave the assignment writing to the old block.
    for (int i = 0; i < 200; ++i)
        values[values.Add()] = i;
    // Three zeroed elements open at 5 to 7, and everything from old index 5 moves up by three: 5
    // goes to 8 and 199 goes to 202.
    values.InsertGap(5, 3);
    EXPECT_EQ(values.Num(), 203);
    EXPECT_EQ(values[4], 4);
    EXPECT_EQ(values[5], 0);
    EXPECT_EQ(values[7], 0);
    EXPECT_EQ(values[8], 5);
    EXPECT_EQ(values[202], 199);
    // The first call closes the gap again and the second, with its default count of one, drops the
    // last element, leaving 0 to 198 in order.
    values.RemoveAt(5, 3);
    values.RemoveAt(199);
    for (int i = 0; i < 199; ++i)
        ASSERT_EQ(values[i], i);

    // A copy sizes its storage from the count: 199 rounds up to 256. Copying an empty array
    // allocates nothing.
    UArray<int> copy(values);
    EXPECT_EQ(copy.Num(), 199);
    EXPECT_EQ(copy.Max(), 256);
    EXPECT_EQ(copy[198], 198);
    UArray<int> empty;
    UArray<int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetData(), nullptr);
    // Empty drops the elements but keeps the capacity for reuse, unlike RemoveAt, which released
    // the block when the last element went.
    values.Empty();
    EXPECT_EQ(values.Num(), 0);
    EXPECT_EQ(values.Max(), 256);
    // With no elements left, index 0 is already out of range for removal, and a gap at 1 would
    // start beyond the end.
    EXPECT_THROW(values.RemoveAt(0), kor::ErrorDescription);
    EXPECT_THROW(values.InsertGap(1, 1), kor::ErrorDescription);
}

TEST(CoreArray, ElementsAreConstructedAndDestroyed)
{
    // The counter is static and shared by all instances, so it is reset before the first one is
    // built.
    Tracked::s_alive = 0;
    {
        UArray<Tracked> items;
        items.Add(5);
        EXPECT_EQ(Tracked::s_alive, 5);
        EXPECT_EQ(items[4].m_value, 7);
        // Storage stays allocated after a removal, but the two removed elements must be destroyed
        // at once: 5 - 2 = 3.
        items.RemoveAt(1, 2);
        EXPECT_EQ(Tracked::s_alive, 3);
        UArray<Tracked> copy(items);
        EXPECT_EQ(Tracked::s_alive, 6);
        // Assigning over three elements must end with three in the copy, so the total stays at 6;
        // a higher count would mean the old ones were not destroyed.
        copy = items;
        EXPECT_EQ(Tracked::s_alive, 6);
        // A lower maximum destroys the elements beyond it; 0 destroys all.
        items.SetMax(1);
        EXPECT_EQ(items.Num(), 1);
        // One element remains in items and three in copy. Clearing copy next leaves just the one
        // in items, which goes when the scope closes.
        EXPECT_EQ(Tracked::s_alive, 4);
        copy.SetMax(0);
        EXPECT_EQ(copy.Num(), 0);
        EXPECT_EQ(copy.GetData(), nullptr);
        EXPECT_EQ(Tracked::s_alive, 1);
    }
    EXPECT_EQ(Tracked::s_alive, 0);
}

TEST(CoreArray, FailedAllocationRaisesBadAlloc)
{
    // A few elements with a known value come first, so the checks after the failure can show that
    // the array was left as it was.
    UArray<double> values;
    values.Add(3);
    values[2] = 2.5;
    try
    {
        // 16 GB do not fit the pool's 32-bit sizes: refused before any write.
        values.SetMax(0x7fffffff);
        FAIL() << "no exception";
    }
    catch (const kor::ErrorDescription& error)
    {
        EXPECT_EQ(error.GetType(), kor::ErrorDescription::BAD_ALLOC);
        // The history names the operation that failed, including the element type of the
        // instantiation.
        EXPECT_STREQ(error.GetHistory(), "kor::UArray<double>::SetMax()");
    }
    EXPECT_EQ(values.Num(), 3);
    EXPECT_EQ(values.Max(), 64);
    EXPECT_EQ(values[2], 2.5);
    // Three elements plus 0x7fffffff exceed a signed 32-bit int, so the request has to be refused
    // instead of wrapping to a negative count.
    EXPECT_THROW(values.Add(0x7fffffff), kor::ErrorDescription);
    EXPECT_EQ(values.Num(), 3);
}

TEST(CoreArray, OperationNamesFollowTheInstantiation)
{
    // The names spell out the full type: UString appears as its underlying template, and class
    // types carry the word class, even Tracked, which is declared as a struct. Built-in types have
    // no prefix.
    EXPECT_STREQ(UArray<UString>::ClassName(), "kor::UArray<class kor::UBaseString<unsigned char> >");
    EXPECT_STREQ(UArray<unsigned short>::ClassName(), "kor::UArray<unsigned short>");
    EXPECT_STREQ(UArray<Tracked>::ClassName(), "kor::UArray<class coretest::Tracked>");
}

// (The patterns use only what GoogleTest's own regular expressions on Windows
// and POSIX ones share: '.' does not match line ends there.)
TEST(CoreArrayDeathTest, BrokenInvariantsAreReportedWhenDestroyed)
{
    // The death test runs its statement in a separate process, so the corrupted array cannot
    // disturb the other tests. The patterns use \s* between message and history because it matches
    // line breaks.
    EXPECT_DEATH(
        {
            UArray<UString>* names = new UArray<UString>;
            names->Add(2);
            names->m_arrayNum = -1;
            delete names;
        },
        "'assure' failed: m_arrayNum>=0\\s*History:\\s*kor::UArray<class kor::UBaseString<unsigned char> "
        ">::~UArray\\(\\)");
    // Two elements give a capacity of 64, so 65 is the smallest count that breaks the second
    // invariant while still passing the first.
    EXPECT_DEATH(
        {
            UArray<int> values;
            values.Add(2);
            values.m_arrayNum = 65;
        },
        "'assure' failed: m_arrayMax>=m_arrayNum\\s*History:\\s*kor::UArray<int>::~UArray\\(\\)");
}

TEST(CoreString, NullAndSetStates)
{
    // A null string has no storage and a null text pointer; an empty one holds just its
    // terminator, so Num is 1 and the capacity 64. Length is 0 for both, so it cannot tell them
    // apart.
    UString null;
    UString fromNull(static_cast<const char*>(nullptr));
    UString empty("");
    EXPECT_EQ(null.GetText(), nullptr);
    EXPECT_EQ(fromNull.GetText(), nullptr);
    EXPECT_EQ(fromNull.Max(), 0);
    EXPECT_EQ(null.Length(), 0);
    EXPECT_STREQ(empty.GetText(), "");
    EXPECT_EQ(empty.Num(), 1);
    EXPECT_EQ(empty.Max(), 64);
    EXPECT_EQ(empty.Length(), 0);

    UString abc;
    abc.Append("abc");
    EXPECT_STREQ(abc.GetText(), "abc");
    EXPECT_EQ(abc.Num(), 4);
    // Appending nothing leaves a set string unchanged, but appending "" to a null string, as
    // below, turns it into an empty one.
    abc.Append("");
    abc.Append(static_cast<const char*>(nullptr));
    EXPECT_EQ(abc.Num(), 4);
    UString setByEmpty;
    setByEmpty.Append("");
    EXPECT_STREQ(setByEmpty.GetText(), "");

    // The terminator counts towards the capacity: 63 characters fill 64 exactly, while 64
    // characters need 65 and so take 128.
    EXPECT_EQ(UString(std::string(63, 'x').c_str()).Max(), 64);
    EXPECT_EQ(UString(std::string(64, 'x').c_str()).Max(), 128);
}

TEST(CoreString, AssignmentAppendAndConcatenation)
{
    UString text(std::string(200, 'y').c_str());
    EXPECT_EQ(text.Max(), 256);
    // Assignment refits the storage to the new text, here from 256 down to 64, instead of keeping
    // the larger block.
    text = "abc";
    EXPECT_EQ(text.Num(), 4);
    EXPECT_EQ(text.Max(), 64);
    EXPECT_STREQ(text.GetText(), "abc");
    // A null character pointer is ignored by assignment, whereas assigning a null UString, further
    // down, does make the target null.
    text = static_cast<const char*>(nullptr);
    EXPECT_STREQ(text.GetText(), "abc");
    // The source is the string's own buffer, then a point inside it. Assignment must not free or
    // overwrite that text before it has been copied.
    text = text.GetText();
    EXPECT_STREQ(text.GetText(), "abc");
    text = text.GetText() + 1;
    EXPECT_STREQ(text.GetText(), "bc");

    UString nulled("xyz");
    nulled = UString();
    EXPECT_EQ(nulled.GetText(), nullptr);
    EXPECT_EQ(nulled.Max(), 0);

    UString joined = text + "de";
    EXPECT_STREQ(joined.GetText(), "bcde");
    EXPECT_STREQ(text.GetText(), "bc");
    // Source and target are the same object. The first copied character lands on the old
    // terminator, so a copy that looked for the terminator as it went would not find the end.
    joined.Append(joined);
    EXPECT_STREQ(joined.GetText(), "bcdebcde");
    std::string expected;
    UString grown;
    // 5000 characters in steps of ten cross many reallocations, and comparing with std::string
    // shows that none of them loses or repeats text.
    for (int i = 0; i < 500; ++i)
    {
        grown.Append("0123456789");
        expected += "0123456789";
    }
    EXPECT_EQ(std::string(grown.GetText()), expected);
    EXPECT_EQ(grown.Length(), 5000);

    UString copy(grown);
    EXPECT_EQ(copy, grown);
    // The copy takes 5001 characters with the terminator, rounded up to 5056, not whatever
    // capacity repeated growth left in the original.
    EXPECT_EQ(copy.Max(), kor::Align64(5001));
}

TEST(CoreString, NumberConversions)
{
    // The casts and the suffix choose the FromNumber overload. The lowest int is written as a
    // subtraction because the literal 2147483648 does not fit an int and would have a wider type.
    // A null text means that the row's exact digits are not compared.
    const struct
    {
        UString value;
        const char* text;
    } cases[] = {
        { UString::FromNumber(-2147483647 - 1), "-2147483648" },
        { UString::FromNumber(4294967295u), "4294967295" },
        { UString::FromNumber((__int64)-9223372036854775807ll - 1), "-9223372036854775808" },
        { UString::FromNumber((unsigned __int64)18446744073709551615ull), "18446744073709551615" },
        { UString::FromNumber(0.5f), "0.5000" },
        { UString::FromNumber(-1.23456), "-1.2346" },
        { UString::FromNumber(1e300), nullptr },
    };
    for (const auto& c : cases)
    {
        if (c.text)
        {
            EXPECT_STREQ(c.value.GetText(), c.text);
        }
    }
    // A value wider than the 64-character buffer is cut, not overrun.
    EXPECT_EQ(cases[6].value.Length(), 63);
}

TEST(CoreString, ComparisonIsStrcmpOrder)
{
    EXPECT_TRUE(UString("abc") == UString("abc"));
    EXPECT_TRUE(UString("abc") != UString("abd"));
    EXPECT_TRUE(UString("ab") < UString("abc"));
    EXPECT_TRUE(UString("\x80") < UString("\x81"));
    EXPECT_FALSE(UString("b") < UString("a"));
    // This pair shows that bytes compare as unsigned: as signed chars, 0x80 would be -128 and sort
    // before 0x7f.
    EXPECT_TRUE(UString("\x7f") < UString("\x80"));
    // Comparison treats a null string as empty text, although the two states differ in GetText.
    EXPECT_TRUE(UString() == UString(""));
}

TEST(CoreString, PositionsSubstringAndFindLast)
{
    const UString path("dir/sub/file.png");
    EXPECT_EQ(*path.At(0).Get(), 'd');
    // The path has 16 characters, so index 16 is the terminator and can still be read; from 17 on,
    // Get returns null. End also yields null, so it must not be dereferenced.
    EXPECT_EQ(*path.At(16).Get(), 0);
    EXPECT_EQ(path.At(17).Get(), nullptr);
    EXPECT_EQ(path.End().Get(), nullptr);
    EXPECT_EQ(UString().At(0).Get(), nullptr);

    const kor::UStringPosition slash = path.FindLast('/');
    EXPECT_EQ(slash.m_index, 7);
    // The search runs backwards from the given position and includes it: starting at 3 finds the
    // slash at 3, starting at 2 finds none.
    EXPECT_EQ(path.FindLast('/', path.At(6)).m_index, 3);
    EXPECT_EQ(path.FindLast('/', path.At(3)).m_index, 3);
    EXPECT_EQ(path.FindLast('/', path.At(2)).m_index, 16);
    // A failed search returns the terminator's position, 16, not a null one, so callers detect it
    // by reading a zero character.
    EXPECT_EQ(path.FindLast('#').m_index, 16);
    EXPECT_EQ(*path.FindLast('#').Get(), 0);

    // The second position is exclusive, so the slash at 7 is left out. Equal or reversed positions
    // give an empty string, an end beyond the text is cut to its length, and a null string stays
    // null.
    EXPECT_STREQ(path.Substring(path.Begin(), slash).GetText(), "dir/sub");
    EXPECT_STREQ(path.Substring(path.At(slash.m_index + 1), path.End()).GetText(), "file.png");
    EXPECT_STREQ(path.Substring(path.At(4), path.At(4)).GetText(), "");
    EXPECT_STREQ(path.Substring(path.At(9), path.At(2)).GetText(), "");
    EXPECT_STREQ(path.Substring(path.At(10), path.At(99)).GetText(), "le.png");
    EXPECT_EQ(UString().Substring(0, 3).GetText(), nullptr);
}

TEST(CoreTable, BucketsGrowAndEntriesStayFindable)
{
    kor::UTable<int, int> table;
    EXPECT_EQ(table.GetBucketNum(), 64);
    EXPECT_EQ(table.Find(3), nullptr);
    // 64 entries fill 64 buckets without growth; the next insertion is the one that doubles the
    // table.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(table.Insert(i * 7, i));
    EXPECT_EQ(table.GetBucketNum(), 64);
    ASSERT_TRUE(table.Insert(1000, 64));
    EXPECT_EQ(table.GetBucketNum(), 128);
    // These keys are all equal modulo 64, so they differ only above the low six bits. The total of
    // 3065 exceeds 2048 and needs 4096 buckets, and each growth must relink the entries already
    // there.
    for (int i = 0; i < 3000; ++i)
        table.Insert(5000 + i * 64, i);
    EXPECT_EQ(table.GetBucketNum(), 4096);
    EXPECT_EQ(table.Num(), 3065);
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(table.Find(i * 7), nullptr);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(*table.Find(5000 + i * 64), i);
    EXPECT_EQ(*table.Find(1000), 64);
    EXPECT_EQ(table.Find(1), nullptr);
    // Insertion order is kept.
    EXPECT_EQ(table.KeyAt(0), 0);
    EXPECT_EQ(table.KeyAt(64), 1000);
    EXPECT_EQ(table.ValueAt(65), 0);
}

TEST(CoreTable, DuplicatesAreRefusedAndFindOrInsertAdds)
{
    kor::UTable<unsigned short, float> table;
    EXPECT_TRUE(table.Insert(10, 1.5f));
    // A refused insertion must also leave the stored value alone, so 1.5 is still found.
    EXPECT_FALSE(table.Insert(10, 2.5f));
    EXPECT_EQ(*table.Find(10), 1.5f);
    // A missing key is added with a zero value, and the returned pointer gives write access to the
    // stored entry. A second call finds that same entry and adds nothing.
    float* added = table.FindOrInsert(11);
    EXPECT_EQ(*added, 0.0f);
    *added = 4.0f;
    EXPECT_EQ(table.FindOrInsert(11), table.Find(11));
    EXPECT_EQ(*table.Find(11), 4.0f);
    EXPECT_EQ(table.Num(), 2);
    // Keys in one bucket chain are told apart.
    EXPECT_TRUE(table.Insert(10 + 64, 3.0f));
    EXPECT_EQ(*table.Find(10), 1.5f);
    EXPECT_EQ(*table.Find(74), 3.0f);
}

TEST(CoreTable, StringKeys)
{
    typedef kor::UTableKeyTraits<UString> Traits;
    // The hash XORs the text as little-endian 4-byte words: 'a' (0x61) is the low byte and 'b'
    // (0x62) the next. In "abcde" the fifth character forms a word of its own, 0x65.
    EXPECT_EQ(Traits::Hash("ab"), 0x6261u);
    EXPECT_EQ(Traits::Hash("ba"), 0x6162u);
    EXPECT_EQ(Traits::Hash("abcde"), 0x64636261u ^ 0x65u);
    EXPECT_EQ(Traits::Hash(UString()), 0u);

    kor::UTable<UString, unsigned int> table;
    EXPECT_NE(table.BucketOf("ab"), table.BucketOf("ba"));
    EXPECT_GE(table.BucketOf("ab"), 0);
    EXPECT_LT(table.BucketOf("ab"), table.GetBucketNum());
    EXPECT_TRUE(table.Insert("ab", 1));
    EXPECT_TRUE(table.Insert("ba", 2));
    EXPECT_TRUE(table.Insert("", 3));
    EXPECT_FALSE(table.Insert("ab", 9));
    EXPECT_EQ(*table.Find("ab"), 1u);
    EXPECT_EQ(*table.Find("ba"), 2u);
    EXPECT_EQ(*table.Find(""), 3u);
    // A null key is never found, not even after being inserted.
    EXPECT_EQ(table.Find(UString()), nullptr);
    EXPECT_TRUE(table.Insert(UString(), 4));
    EXPECT_EQ(table.Find(UString()), nullptr);

    // The copy must have working chains of its own: old keys are found in it and it grows
    // separately. With 4 copied and 500 new entries, 504 still fit 512 buckets.
    kor::UTable<UString, unsigned int> copy(table);
    EXPECT_EQ(*copy.Find("ba"), 2u);
    EXPECT_EQ(copy.Num(), 4);
    for (int i = 0; i < 500; ++i)
        copy.Insert(UString::FromNumber(i), unsigned(i));
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(*copy.Find(UString::FromNumber(i)), unsigned(i));
    EXPECT_EQ(copy.GetBucketNum(), 512);
}

// Names made of one 4-byte word twice all have the lane-XOR hash 0: they must
// still spread over the buckets (a single chain made a 65,535-name directory
// take seconds to load), and keep insertion order and their values.
TEST(CoreTable, NamesOfRepeatedWordsSpreadOverTheBuckets)
{
    kor::UTable<UString, unsigned int> table;
    const int count = 65535;
    // Eight hexadecimal digits and the terminator; i stays below 0x10000, so each half has exactly
    // four digits.
    char name[9];
    for (int i = 0; i < count; ++i)
    {
        snprintf(name, sizeof(name), "%04x%04x", i, i);
        ASSERT_EQ(kor::UTableKeyTraits<UString>::Hash(name), 0u);
        ASSERT_TRUE(table.Insert(name, unsigned(i)));
    }
    ASSERT_EQ(table.Num(), count);
    std::vector<int> chains(size_t(table.GetBucketNum()), 0);
    int longest = 0;
    for (int i = 0; i < count; ++i)
    {
        snprintf(name, sizeof(name), "%04x%04x", i, i);
        ASSERT_EQ(std::string(table.KeyAt(i).GetText()), name);
        ASSERT_EQ(*table.Find(name), unsigned(i));
        // Bucket numbers depend on the table's size, so chains are counted only after the last
        // insertion, when the table no longer grows.
        longest = std::max(longest, ++chains[size_t(table.BucketOf(name))]);
    }
    EXPECT_LE(longest, 16);
    // Both halves are words that occur in stored names, but never together, so the lookup must
    // compare the whole key.
    EXPECT_EQ(table.Find("0000ffff"), nullptr);
}

TEST(CoreRational, Normalisation)
{
    const struct
    {
        int num, den, wantNum, wantDen;
    } cases[] = {
        { 4, -6, -2, 3 }, { 0, -5, 0, 1 }, { -4, -6, 2, 3 }, { 6, 4, 3, 2 }, { 7, 1, 7, 1 }, { -9, 3, -3, 1 },
    };
    for (const auto& c : cases)
    {
        kor::TRational<int> r(c.num, c.den);
        EXPECT_EQ(r.GetNumerator(), c.wantNum) << c.num << "/" << c.den;
        EXPECT_EQ(r.GetDenominator(), c.wantDen) << c.num << "/" << c.den;
    }
    // Both parts exceed 32 bits, so the reduction must run in 64: dividing 2^60 and -3 * 2^58 by
    // 2^58 leaves 4/-3, stored as -4/3.
    kor::TRational<__int64> big((__int64)1 << 60, -((__int64)3 << 58));
    EXPECT_EQ(big.GetNumerator(), -4);
    EXPECT_EQ(big.GetDenominator(), 3);
}

TEST(CoreRational, ZeroDenominatorRaises)
{
    // Takes any callable, so one helper covers each instantiation, and checks both the message and
    // the operation named in the history.
    const auto check = [](auto make, const char* name) {
        try
        {
            make();
            FAIL() << "no exception";
        }
        catch (const kor::ErrorDescription& error)
        {
            EXPECT_STREQ(error.GetMessage(), "'assure' failed: den");
            EXPECT_EQ(std::string(error.GetHistory()), std::string(name) + "()");
        }
    };
    check([] { kor::TRational<int>(1, 0); }, "kor::TRational<int>::TRational");
    check([] { kor::TRational<__int64>(1, 0); }, "kor::TRational<__int64>::TRational");
    // The reciprocal of 0/1 would be 1/0, so the error comes from the constructor and the history
    // names that, not Reciprocal.
    check([] { kor::TRational<int>(0, 1).Reciprocal(); }, "kor::TRational<int>::TRational");
}

TEST(CoreRational, FromFloatingValuesAndArithmetic)
{
    const kor::TRational<int> half(0.5f);
    EXPECT_EQ(half, kor::TRational<int>(1, 2));
    EXPECT_EQ(kor::TRational<int>(-0.75f), kor::TRational<int>(-3, 4));
    EXPECT_EQ(kor::TRational<int>(3.0f), kor::TRational<int>(3, 1));
    EXPECT_EQ(kor::TRational<int>(0.0f), kor::TRational<int>(0, 1));
    // Beyond the scale only the integer part is kept.
    EXPECT_EQ(kor::TRational<int>(536870912.0f), kor::TRational<int>(536870912, 1));
    // Small values lose the bits below 2^-28.
    EXPECT_EQ(kor::TRational<int>(std::ldexp(1.0f, -30)), kor::TRational<int>(0, 1));
    // The double nearest to 0.1 is exactly 7205759403792794 / 2^56, so the 64-bit conversion loses
    // nothing. Both sides are reduced by 2 before they are compared.
    EXPECT_EQ(kor::TRational<__int64>(0.1), kor::TRational<__int64>((__int64)7205759403792794ll, (__int64)1 << 56));

    EXPECT_EQ(kor::TRational<int>(3, 4) * 2, kor::TRational<int>(3, 2));
    EXPECT_EQ(kor::TRational<int>(3, 4) / 3, kor::TRational<int>(1, 4));
    // Swapping the parts of -3/4 gives 4/-3, so the sign has to be moved again to keep the
    // denominator positive.
    EXPECT_EQ(kor::TRational<int>(-3, 4).Reciprocal(), kor::TRational<int>(-4, 3));
}

TEST(CoreRational, PiConstants)
{
    typedef kor::TRationalConstants<int> I;
    typedef kor::TRationalConstants<__int64> L;
    const double pi = 4.0 * std::atan(1.0);
    // The int constant equals the conversion of a float pi and the 64-bit one that of a double pi,
    // which is why the tolerances below differ so much. They also follow the size of the value:
    // looser for 180 / pi, tighter for pi / 180.
    EXPECT_EQ(I::PI, kor::TRational<int>(4.0f * std::atan(1.0f)));
    EXPECT_NEAR(I::PI.ToDouble(), pi, 1e-6);
    EXPECT_NEAR(I::TWO_PI.ToDouble(), 2 * pi, 1e-6);
    EXPECT_NEAR(I::HALF_PI.ToDouble(), pi / 2, 1e-6);
    EXPECT_NEAR(I::INV_PI.ToDouble(), 1 / pi, 1e-6);
    EXPECT_NEAR(I::INV_TWO_PI.ToDouble(), 1 / (2 * pi), 1e-6);
    EXPECT_NEAR(I::DEG_TO_RAD.ToDouble(), pi / 180, 1e-8);
    EXPECT_NEAR(I::RAD_TO_DEG.ToDouble(), 180 / pi, 1e-4);
    EXPECT_EQ(L::PI, kor::TRational<__int64>(pi));
    EXPECT_NEAR(L::PI.ToDouble(), pi, 1e-15);
    EXPECT_NEAR(L::DEG_TO_RAD.ToDouble(), pi / 180, 1e-17);
    EXPECT_NEAR(L::RAD_TO_DEG.ToDouble(), 180 / pi, 1e-12);
    EXPECT_NEAR(L::INV_TWO_PI.ToDouble(), 1 / (2 * pi), 1e-16);
    EXPECT_GT(I::PI.GetDenominator(), 0);
}

TEST(CoreArray, AdoptTakesOverAnArrayWithoutCopying)
{
    kor::UArray<unsigned char> a;
    // Gives the array storage of its own first, so that Adopt has something to replace.
    a.AddItem(7);
    // Ownership passes to the array with Adopt, so the test must not delete the block itself.
    unsigned char* block = new unsigned char[5]{ 1, 2, 3, 4, 5 };
    a.Adopt(block, 5);
    EXPECT_EQ(a.GetData(), block);
    EXPECT_EQ(a.Num(), 5);
    // The adopted capacity is exactly 5, not rounded up to 64, so the very next item forces a move
    // to new storage with the old values carried over.
    EXPECT_EQ(a.Max(), 5);
    a.AddItem(6); // grows out of the adopted block like any storage
    EXPECT_EQ(a.Num(), 6);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[5], 6);
    a.Adopt(nullptr, 0);
    EXPECT_EQ(a.Num(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}
