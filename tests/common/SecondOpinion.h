// A peer's reading of a file the tests made is a second opinion: the test has
// already checked our result against its own expectation, so a peer that refuses
// the file or cannot run (an update changed what it accepts, it is not
// installed) is reported in one line and the test goes on. Where the peer does
// read the file, the test compares with it exactly.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace testcommon {

// What a peer made of a file: its reading, or why it gave none.
template <class T>
struct PeerReading
{
    bool read = false;
    T value{};
    std::string reason; // why there is no reading

    static PeerReading Of(T v)
    {
        PeerReading r;
        r.read = true;
        r.value = std::move(v);
        return r;
    }
    static PeerReading Refused(std::string why)
    {
        PeerReading r;
        r.reason = why.empty() ? std::string("no reason given") : std::move(why);
        return r;
    }
};

// The one line a test writes when a peer gave no reading of a file.
inline void ReportNoSecondOpinion(const std::string& peer, const std::string& file, const std::string& reason)
{
    std::printf("second opinion skipped: %s gave no reading of %s: %s\n", peer.c_str(), file.c_str(), reason.c_str());
    std::fflush(stdout);
}

// True when the peer read the file, so the caller compares with its reading;
// otherwise the line above is written.
template <class T>
bool HasSecondOpinion(const PeerReading<T>& reading, const std::string& peer, const std::string& file)
{
    if (!reading.read)
        ReportNoSecondOpinion(peer, file, reading.reason);
    return reading.read;
}

} // namespace testcommon
