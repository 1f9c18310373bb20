// Hash table with insertion-ordered storage: the entries live in one node
// array in the order they were added, and a power-of-two bucket array holds
// index-linked chains (newest first), so a table owns exactly two allocations.
#pragma once

#include "kor/Types.h"
#include "kor/Utils/UArray.h"
#include "kor/Utils/UBaseString.h"

#include <type_traits>

namespace kor {

// Hashing and matching of table keys. Integer keys hash to themselves; other
// key types may specialise this. BucketHash chooses the bucket; for integer
// keys it is the hash itself.
template <class K, class Enable = void>
struct UTableKeyTraits
{
    static unsigned int Hash(const K& key) { return (unsigned int)(key); }
    static unsigned int BucketHash(const K& key) { return Hash(key); }
    static bool Match(const K& stored, const K& key) { return stored == key; }
};

// String keys: each byte b at position i is XORed in as b << (8 x (i mod 4));
// null strings hash to 0 and never match.
template <>
struct UTableKeyTraits<UString>
{
    static unsigned int Hash(const UString& key)
    {
        unsigned int hash = 0;
        const char* text = key.GetText();
        if (!text)
            return 0;
        for (int i = 0; text[i]; ++i)
            hash ^= (unsigned int)(unsigned char)text[i] << (8 * (i & 3));
        return hash;
    }
    // Buckets are not chosen by Hash: its lanes cancel, so every name made of
    // a 4-byte word twice (or any word an even number of times) hashes to 0
    // and a directory of such names would be one chain. Each byte is instead
    // multiplied into the whole state (FNV-1a), and a final avalanche spreads
    // every bit into the low bits the bucket mask keeps.
    static unsigned int BucketHash(const UString& key)
    {
        const char* text = key.GetText();
        if (!text)
            return 0;
        unsigned int h = 2166136261u;
        for (int i = 0; text[i]; ++i)
            h = (h ^ (unsigned char)text[i]) * 16777619u;
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return h;
    }
    static bool Match(const UString& stored, const UString& key)
    {
        return !stored.IsNull() && !key.IsNull() && strcmp(stored.GetText(), key.GetText()) == 0;
    }
};

template <class K, class V>
class UTable
{
public:
    struct Node
    {
        K m_key;
        V m_value;
        int m_next;
    };

    enum
    {
        INITIAL_BUCKETS = 64
    };

    UTable() : m_buckets(nullptr), m_bucketNum(INITIAL_BUCKETS) {}

    UTable(const UTable& other) : m_nodes(other.m_nodes), m_buckets(nullptr), m_bucketNum(other.m_bucketNum)
    {
        if (other.m_buckets)
            Rebuild();
    }

    UTable& operator=(const UTable& other)
    {
        if (this != &other)
        {
            m_nodes = other.m_nodes;
            m_bucketNum = other.m_bucketNum;
            if (other.m_buckets || m_buckets)
                Rebuild();
        }
        return *this;
    }

    ~UTable()
    {
        if (m_buckets)
            ::operator delete[](static_cast<void*>(m_buckets));
    }

    // False, with the table unchanged, when the key is present.
    bool Insert(const K& key, const V& value)
    {
        if (Find(key))
            return false;
        const int index = AppendNode(key);
        m_nodes[index].m_value = value;
        return true;
    }

    V* Find(const K& key)
    {
        const int index = FindIndex(key);
        return index < 0 ? nullptr : &m_nodes[index].m_value;
    }

    const V* Find(const K& key) const
    {
        const int index = FindIndex(key);
        return index < 0 ? nullptr : &m_nodes[index].m_value;
    }

    // The value under the key, or a new default-constructed one.
    V* FindOrInsert(const K& key)
    {
        const int found = FindIndex(key);
        if (found >= 0)
            return &m_nodes[found].m_value;
        return &m_nodes[AppendNode(key)].m_value;
    }

    int Num() const { return m_nodes.Num(); }
    const K& KeyAt(int i) const { return m_nodes[i].m_key; }
    V& ValueAt(int i) { return m_nodes[i].m_value; }
    const V& ValueAt(int i) const { return m_nodes[i].m_value; }
    int GetBucketNum() const { return m_bucketNum; }
    const UArray<Node>& GetNodes() const { return m_nodes; }

    // The bucket a key falls in.
    int BucketOf(const K& key) const { return int(UTableKeyTraits<K>::BucketHash(key) & unsigned(m_bucketNum - 1)); }

    // Removes every entry; the bucket count stays.
    void Empty()
    {
        m_nodes.SetMax(0);
        if (m_buckets)
            ::operator delete[](static_cast<void*>(m_buckets));
        m_buckets = nullptr;
    }

private:
    int FindIndex(const K& key) const
    {
        if (!m_buckets || m_nodes.Num() == 0)
            return -1;
        for (int i = m_buckets[BucketOf(key)]; i >= 0; i = m_nodes[i].m_next)
            if (UTableKeyTraits<K>::Match(m_nodes[i].m_key, key))
                return i;
        return -1;
    }

    int AppendNode(const K& key)
    {
        if (!m_buckets)
            Rebuild();
        const int index = m_nodes.Add(1);
        Node& node = m_nodes[index];
        node.m_key = key;
        const int bucket = BucketOf(key);
        node.m_next = m_buckets[bucket];
        m_buckets[bucket] = index;
        if (m_bucketNum < m_nodes.Num())
        {
            m_bucketNum *= 2;
            Rebuild();
        }
        return index;
    }

    // A fresh bucket array with every node linked in index order.
    void Rebuild()
    {
        void* storage = ::operator new[](sizeof(int) * size_t(m_bucketNum), std::nothrow);
        if (!storage)
            RaiseBadAlloc(__LINE__, __FILE__, "kor::UTable::Rebuild", "out of memory");
        if (m_buckets)
            ::operator delete[](static_cast<void*>(m_buckets));
        m_buckets = static_cast<int*>(storage);
        for (int i = 0; i < m_bucketNum; ++i)
            m_buckets[i] = -1;
        for (int i = 0; i < m_nodes.Num(); ++i)
        {
            const int bucket = BucketOf(m_nodes[i].m_key);
            m_nodes[i].m_next = m_buckets[bucket];
            m_buckets[bucket] = i;
        }
    }

    UArray<Node> m_nodes;
    int* m_buckets;
    int m_bucketNum;
};

} // namespace kor
