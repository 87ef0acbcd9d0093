#pragma once

#include <cstdint>

namespace koralind::engine {

// The engine code for an operating-system error number: the causes the engine tells apart
// (missing file, too many files, access refused, bad handle, no memory, missing device, moved
// across devices) and 11047 for every other one. A sharing refusal arrives as EACCES.
std::uint16_t EngineCodeFromErrno(int errorNumber);

// The negated engine code for a negated errno as the platform file calls return it.
inline int NegatedEngineCode(int negatedErrno) {
    return -static_cast<int>(EngineCodeFromErrno(-negatedErrno));
}

}  // namespace koralind::engine
