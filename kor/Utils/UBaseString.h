// The NUL-terminated 8-bit string of the core, an array of characters whose
// count includes the NUL. A null string has no storage; "" is a set string
// of count 1. Positions name one character (index -1: past the end).
#pragma once

#include "kor/Types.h"
#include "kor/Utils/UArray.h"

namespace kor {

template <class C>
class UBaseString;

// A character position in a string; index -1 means past the end.
template <class C>
struct UBaseStringPosition
{
    UBaseStringPosition() : m_index(-1), m_string(nullptr) {}
    UBaseStringPosition(int index, const UBaseString<C>& string) : m_index(index), m_string(&string) {}

    // The character at the position, or null when the index is outside the string.
    const C* Get() const
    {
        if (!m_string || m_index < 0 || m_index >= m_string->m_arrayNum)
            return nullptr;
        return m_string->m_array + m_index;
    }

    int m_index;
    const UBaseString<C>* m_string;
};

template <class C>
class UBaseString : public UArray<C>
{
    static_assert(sizeof(C) == 1, "UBaseString holds 8-bit characters");

public:
    UBaseString() {}

    UBaseString(const char* text)
    {
        if (text)
            SetText(text, strlen(text));
    }

    UBaseString(const UBaseString& other) : UArray<C>(other) {}

    // A string of count n (storage Align64(n)); its characters are zero.
    static UBaseString WithLength(int n)
    {
        UBaseString result;
        if (n > 0)
        {
            result.SetMax(Align64(n));
            memset(result.m_array, 0, size_t(n));
            result.m_arrayNum = n;
        }
        return result;
    }

    static UBaseString FromNumber(int value) { return Formatted("%d", value); }
    static UBaseString FromNumber(unsigned int value) { return Formatted("%u", value); }
    static UBaseString FromNumber(__int64 value) { return Formatted("%lld", value); }
    static UBaseString FromNumber(unsigned __int64 value) { return Formatted("%llu", value); }
    static UBaseString FromNumber(float value) { return Formatted("%.4f", double(value)); }
    static UBaseString FromNumber(double value) { return Formatted("%.4f", value); }

    UBaseString& operator=(const char* text)
    {
        if (!text || text == GetText())
            return *this;
        const size_t length = strlen(text);
        if (text >= GetText() && text < GetText() + this->m_arrayNum)
        {
            // A part of our own text: take a copy before resizing.
            UBaseString copy(text);
            return *this = copy.GetText();
        }
        SetText(text, length);
        return *this;
    }

    UBaseString& operator=(const UBaseString& other)
    {
        if (this == &other)
            return *this;
        if (other.IsNull())
        {
            // A null string copies as a null string: no storage.
            this->SetMax(0);
            return *this;
        }
        return *this = other.GetText();
    }

    bool IsNull() const { return this->m_arrayNum == 0; }
    int Length() const { return this->m_arrayNum > 0 ? this->m_arrayNum - 1 : 0; }
    const char* GetText() const
    {
        return this->m_arrayNum > 0 ? reinterpret_cast<const char*>(this->m_array) : nullptr;
    }
    char* GetBuffer() { return this->m_arrayNum > 0 ? reinterpret_cast<char*>(this->m_array) : nullptr; }
    // The text, or "" for a null string (for printing).
    const char* GetTextOrEmpty() const
    {
        return this->m_arrayNum > 0 ? reinterpret_cast<const char*>(this->m_array) : "";
    }

    UBaseString& Append(const char* text)
    {
        if (!text)
            return *this;
        return AppendBytes(text, strlen(text));
    }

    UBaseString& Append(const UBaseString& other)
    {
        if (other.IsNull())
            return *this;
        if (&other == this)
        {
            UBaseString copy(other);
            return AppendBytes(copy.GetText(), size_t(copy.Length()));
        }
        return AppendBytes(other.GetText(), size_t(other.Length()));
    }

    // Appends 'length' bytes (which may include NULs) and a NUL.
    UBaseString& AppendBytes(const char* text, size_t length)
    {
        KOR_OPERATION("kor::UBaseString<unsigned char>::Append");
        if (!text)
            return *this;
        assure(length < INDEX_LIMIT);
        if (IsNull())
        {
            if (length == 0)
            {
                this->Add(1);
                return *this;
            }
        }
        const int start = this->m_arrayNum > 0 ? this->m_arrayNum - 1 : 0;
        const int extra = int(length) + (this->m_arrayNum > 0 ? 0 : 1);
        if (extra > 0)
            this->AddUninitialized(extra);
        memcpy(this->m_array + start, text, length);
        this->m_array[start + length] = 0;
        return *this;
    }

    UBaseString& operator+=(const char* text) { return Append(text); }
    UBaseString& operator+=(const UBaseString& other) { return Append(other); }

    UBaseString operator+(const char* text) const
    {
        UBaseString result(*this);
        result.Append(text);
        return result;
    }

    UBaseString operator+(const UBaseString& other) const
    {
        UBaseString result(*this);
        result.Append(other);
        return result;
    }

    // strcmp order; a null string compares as "".
    int Compare(const char* text) const { return strcmp(GetTextOrEmpty(), text ? text : ""); }
    int Compare(const UBaseString& other) const { return Compare(other.GetTextOrEmpty()); }

    bool operator==(const UBaseString& other) const { return Compare(other) == 0; }
    bool operator!=(const UBaseString& other) const { return Compare(other) != 0; }
    bool operator<(const UBaseString& other) const { return Compare(other) < 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }

    UBaseStringPosition<C> Begin() const { return UBaseStringPosition<C>(0, *this); }
    UBaseStringPosition<C> End() const { return UBaseStringPosition<C>(-1, *this); }
    UBaseStringPosition<C> At(int index) const { return UBaseStringPosition<C>(index, *this); }

    // The characters from 'from' up to, not including, 'to' (past the end: to
    // the end of the text). Positions outside the text are clamped to it.
    UBaseString Substring(const UBaseStringPosition<C>& from, const UBaseStringPosition<C>& to) const
    {
        const int length = Length();
        int first = from.m_index < 0 ? length : from.m_index;
        int last = to.m_index < 0 ? length : to.m_index;
        if (first > length)
            first = length;
        if (last > length)
            last = length;
        UBaseString result;
        if (IsNull())
            return result;
        result.AppendBytes(GetText() + first, last > first ? size_t(last - first) : 0);
        return result;
    }

    UBaseString Substring(int from, int to = -1) const { return Substring(At(from), At(to)); }

    // The last occurrence of 'character' at or before 'from' (past the end:
    // the whole text); when there is none, the position of the NUL.
    UBaseStringPosition<C> FindLast(C character, const UBaseStringPosition<C>& from) const
    {
        const int length = Length();
        int index = from.m_index < 0 || from.m_index > length ? length : from.m_index;
        for (; index >= 0 && !IsNull(); --index)
            if (this->m_array[index] == character && index < length)
                return UBaseStringPosition<C>(index, *this);
        return UBaseStringPosition<C>(length, *this);
    }

    UBaseStringPosition<C> FindLast(C character) const { return FindLast(character, End()); }

private:
    void SetText(const char* text, size_t length)
    {
        KOR_OPERATION("kor::UBaseString<unsigned char>::operator =");
        assure(length < INDEX_LIMIT);
        const int count = int(length) + 1;
        if (count > this->m_arrayNum)
            this->AddUninitialized(count - this->m_arrayNum);
        else if (count < this->m_arrayNum)
            this->RemoveAt(count, this->m_arrayNum - count);
        memcpy(this->m_array, text, length + 1);
    }

    template <class V>
    static UBaseString Formatted(const char* format, V value)
    {
        // The text is cut to 63 characters, as if formatted into a 64-character
        // buffer; the wider buffer keeps huge values from being written past it.
        char buffer[400];
        if (snprintf(buffer, sizeof(buffer), format, value) < 0)
            buffer[0] = 0;
        buffer[63] = 0;
        return UBaseString(buffer);
    }
};

typedef UBaseString<unsigned char> UString;
typedef UBaseStringPosition<unsigned char> UStringPosition;

template <>
struct UTypeName<UBaseString<unsigned char>>
{
    static const char* Get() { return "class kor::UBaseString<unsigned char>"; }
};

} // namespace kor
