#include "form/Routines.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The count is the sum of two passes over the bytes. Both are computed here in one sweep of 64-byte
// blocks, each byte property held as a 64-bit mask (bit k for byte k of the block):
//
// - Pass 1 steps over a byte of 0xA1 or more together with the byte after it. Which bytes begin such a
//   step depends only on the run of 0xA1-or-more bytes a byte belongs to: the run's first byte begins a
//   step, then every second byte of the run. The parity of each run's start is found with one addition
//   (the carry clears exactly the runs that start on an even bit), and one bit carries the state into
//   the next block.
// - Pass 2 needs no state: a full-width letter or digit is A3 followed by a byte of B0 or more, and such
//   a second byte is never A3 nor a half-width letter or digit, so skipping it changes nothing. Pass 2
//   is the number of half-width letters and digits plus the number of full-width pairs.

namespace qelvane {

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

struct BlockMasks {
    std::uint64_t high = 0;       // byte >= A1
    std::uint64_t aboveB0A0 = 0;  // byte and next byte form a value above B0A0
    std::uint64_t fullWidth = 0;  // byte and next byte are a full-width letter or digit
    std::uint64_t halfWidth = 0;  // byte is an ASCII letter or digit
};

#if defined(__SSE2__)

__m128i atLeast(__m128i x, unsigned char c) {
    return _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(static_cast<char>(c))), x);
}

__m128i equal(__m128i x, unsigned char c) {
    return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c)));
}

__m128i inRange(__m128i x, unsigned char low, unsigned char high) {
    const __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(low)));
    const __m128i over = _mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low)));
    return _mm_cmpeq_epi8(over, _mm_setzero_si128());
}

std::uint64_t bits(__m128i mask, int chunk) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(mask))) << (16 * chunk);
}

// p points at 65 readable bytes: the block and the byte after it.
BlockMasks masksOf(const unsigned char* p) {
    BlockMasks m;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk + 1));
        const __m128i lowered = _mm_or_si128(x, _mm_set1_epi8(0x20));
        m.high |= bits(atLeast(x, 0xA1), chunk);
        m.aboveB0A0 |=
            bits(_mm_or_si128(atLeast(x, 0xB1), _mm_and_si128(equal(x, 0xB0), atLeast(next, 0xA1))), chunk);
        m.fullWidth |= bits(
            _mm_and_si128(equal(x, 0xA3),
                          _mm_or_si128(_mm_or_si128(inRange(next, 0xB0, 0xB9), inRange(next, 0xC1, 0xDA)),
                                       inRange(next, 0xE1, 0xFA))),
            chunk);
        m.halfWidth |= bits(_mm_or_si128(inRange(x, '0', '9'), inRange(lowered, 'a', 'z')), chunk);
    }
    return m;
}

#else

constexpr bool isHalfWidth(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

constexpr bool isFullWidthTrail(unsigned char b) {
    return (b >= 0xB0 && b <= 0xB9) || (b >= 0xC1 && b <= 0xDA) || (b >= 0xE1 && b <= 0xFA);
}

BlockMasks masksOf(const unsigned char* p) {
    BlockMasks m;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        const unsigned char next = p[k + 1];
        const std::uint64_t bit = std::uint64_t{1} << k;
        m.high |= b >= 0xA1 ? bit : 0;
        m.aboveB0A0 |= (b > 0xB0 || (b == 0xB0 && next > 0xA0)) ? bit : 0;
        m.fullWidth |= (b == 0xA3 && isFullWidthTrail(next)) ? bit : 0;
        m.halfWidth |= isHalfWidth(b) ? bit : 0;
    }
    return m;
}

#endif

class Counter {
  public:
    // `valid` marks the bytes of the text in this block; `stepping` those at which pass 1 may start a
    // step (all but the text's last byte).
    void add(const BlockMasks& m, std::uint64_t valid, std::uint64_t stepping) {
        const std::uint64_t high = m.high & ~carry_;
        const std::uint64_t runStarts = high & ~(high << 1);
        const std::uint64_t evenRuns = ((high + (runStarts & kEvenBits)) ^ high) & high;
        const std::uint64_t oddRuns = high & ~evenRuns;
        const std::uint64_t stepStarts = (evenRuns & kEvenBits) | (oddRuns & ~kEvenBits);
        carry_ = stepStarts >> 63;
        count_ += std::popcount(stepStarts & m.aboveB0A0 & stepping);
        count_ += std::popcount((m.fullWidth | m.halfWidth) & valid);
    }
    int count() const { return count_; }

  private:
    std::uint64_t carry_ = 0;  // 1 when the previous block's last byte began a pass-1 step
    int count_ = 0;
};

}  // namespace

int GetChineseCount(const Text& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.bytes().data());
    const std::size_t n = text.size();
    Counter counter;
    std::size_t pos = 0;
    // Whole blocks while the byte after the block is still part of the text.
    for (; pos + kBlock < n; pos += kBlock) {
        counter.add(masksOf(p + pos), ~std::uint64_t{0}, ~std::uint64_t{0});
    }
    if (pos < n) {
        // The rest, 1 to 64 bytes, followed by the 0 that stands for the byte after the last one.
        std::array<unsigned char, kBlock + 16> tail{};
        const std::size_t rest = n - pos;
        std::memcpy(tail.data(), p + pos, rest);
        const std::uint64_t valid = rest == kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1;
        counter.add(masksOf(tail.data()), valid, valid >> 1);
    }
    return counter.count();
}

void showCount(Form& form) {
    const int count = GetChineseCount(form.text(idx::Memo1));
    form.setCounter(decimal(count), count > 300 ? colour::red : colour::black);
}

void Memo1KeyUp(Form& form) {
    showCount(form);
}

void Memo1MouseUp(Form& form) {
    showCount(form);
}

}  // namespace qelvane
