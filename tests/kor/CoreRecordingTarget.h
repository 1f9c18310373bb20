// A log target that records every call as a piece: "<B>", the written text,
// "<E>" (and "<L>"/"<U>" for Lock and Unlock), for exact comparisons.
#pragma once

#include "kor/CoreServices/Interfaces/ILogTarget.h"

#include <string>
#include <vector>

class RecordingTarget : public kor::ILogTarget
{
public:
    void Lock() override { m_pieces.push_back("<L>"); }
    void Unlock() override { m_pieces.push_back("<U>"); }
    void Begin() override { m_pieces.push_back("<B>"); }
    void Write(const kor::UString& text) override { m_pieces.push_back(text.GetTextOrEmpty()); }
    void End() override { m_pieces.push_back("<E>"); }

    // The written text without the markers.
    std::string Text() const
    {
        std::string text;
        for (const std::string& piece : m_pieces)
            if (piece != "<B>" && piece != "<E>" && piece != "<L>" && piece != "<U>")
                text += piece;
        return text;
    }

    std::vector<std::string> m_pieces;
};
