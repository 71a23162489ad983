// Small helpers for tests that build binary files by hand or hand bytes to
// a reader that must not read beyond them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace testbytes {

inline void Le16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 255);
    v.push_back((x >> 8) & 255);
}

inline void Le32(std::vector<uint8_t>& v, uint32_t x) {
    Le16(v, x & 0xFFFF);
    Le16(v, x >> 16);
}

// The bytes in a heap block of exactly their size, so that a read beyond the
// end shows under the address sanitizer.
class ExactCopy {
public:
    explicit ExactCopy(const std::vector<uint8_t>& bytes)
        : data_(static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()))), size_(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data_);
    }
    ~ExactCopy() { std::free(data_); }
    ExactCopy(const ExactCopy&) = delete;
    ExactCopy& operator=(const ExactCopy&) = delete;
    std::span<const uint8_t> span() const { return {data_, size_}; }

private:
    uint8_t* data_;
    size_t size_;
};

}  // namespace testbytes
