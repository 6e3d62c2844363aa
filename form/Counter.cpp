#include "form/FullWidth.h"
#include "form/Routines.h"

#include <array>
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
//   counts each byte that is a half-width letter or digit, or that forms a full-width one with the byte
//   before it, wherever the characters' boundaries lie. Each block counts the bytes 1 to 64 after its
//   start, so that a byte and the one before it are at hand; the text's first byte is counted apart.

namespace qelvane {

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

struct BlockMasks {
    std::uint64_t high = 0;     // byte >= A1
    std::uint64_t aboveB0 = 0;  // byte >= B1
    std::uint64_t atB0 = 0;     // byte == B0
    bool nextHigh = false;      // the byte after the block is >= A1
    int passTwo = 0;            // pass 2 over the bytes 1 to 64 after the block's start
};

constexpr bool isHalfWidth(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

#if defined(__SSE2__)

// 0xFF in the bytes from low to high inclusive: one add and one signed comparison.
__m128i inRange(__m128i x, int low, int high) {
    const __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(-128 - low)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + high - low + 1)));
}

// Top bit set exactly in the bytes of at least `low` (0x80 or more): a saturating subtraction.
__m128i atLeast(__m128i x, int low) {
    return _mm_subs_epu8(x, _mm_set1_epi8(static_cast<char>(low - 0x80)));
}

// The top bits of the 16 bytes, in place for the chunk within the block.
std::uint64_t bits(__m128i x, int chunk) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(x))) << (16 * chunk);
}

// p points at 65 readable bytes: the block and the byte after it.
[[gnu::always_inline]] inline BlockMasks masksOf(const unsigned char* p) {
    BlockMasks m;
    const __m128i lowBits = _mm_set1_epi8(0x7F);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    __m128i counted = _mm_setzero_si128();
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk + 1));
        m.high |= bits(atLeast(x, 0xA1), chunk);
        m.aboveB0 |= bits(atLeast(x, 0xB1), chunk);
        m.atB0 |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xB0))), chunk);
        // Without the top bit, digits and B0-B9 fall on 30-39; with bit 5 set as well, letters and
        // C1-DA, E1-FA fall on 61-7A. Such a byte counts when it is ASCII or follows A3: the
        // half-width letters and digits and isFullWidthLetterOrDigit, lane by lane.
        const __m128i seven = _mm_and_si128(next, lowBits);
        const __m128i digitLike = inRange(seven, '0', '9');
        const __m128i letterLike = inRange(_mm_or_si128(seven, caseBit), 'a', 'z');
        const __m128i ascii = _mm_cmpgt_epi8(next, _mm_set1_epi8(-1));
        const __m128i afterA3 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xA3)));
        const __m128i counts =
            _mm_and_si128(_mm_or_si128(digitLike, letterLike), _mm_or_si128(ascii, afterA3));
        counted = _mm_sub_epi8(counted, counts);
    }
    const __m128i sums = _mm_sad_epu8(counted, _mm_setzero_si128());
    m.passTwo = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    m.nextHigh = p[kBlock] >= 0xA1;
    return m;
}

#else

[[gnu::always_inline]] inline BlockMasks masksOf(const unsigned char* p) {
    BlockMasks m;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        const unsigned char next = p[k + 1];
        const std::uint64_t bit = std::uint64_t{1} << k;
        m.high |= b >= 0xA1 ? bit : 0;
        m.aboveB0 |= b >= 0xB1 ? bit : 0;
        m.atB0 |= b == 0xB0 ? bit : 0;
        m.passTwo += isHalfWidth(next) || isFullWidthLetterOrDigit(b, next) ? 1 : 0;
    }
    m.nextHigh = p[kBlock] >= 0xA1;
    return m;
}

#endif

// The portable form of std::popcount compiles to a library call on plain x86-64; this is a handful of
// instructions.
constexpr int bitCount(std::uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555ULL;
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}

class Counter {
  public:
    // `stepping` marks the bytes at which pass 1 may start a step: all but the text's last byte.
    void add(const BlockMasks& m, std::uint64_t stepping) {
        const std::uint64_t high = m.high & ~carry_;
        const std::uint64_t runStarts = high & ~(high << 1);
        const std::uint64_t evenRuns = ((high + (runStarts & kEvenBits)) ^ high) & high;
        const std::uint64_t oddRuns = high & ~evenRuns;
        const std::uint64_t stepStarts = (evenRuns & kEvenBits) | (oddRuns & ~kEvenBits);
        carry_ = stepStarts >> 63;
        // Above B0A0: a first byte above B0, or B0 followed by a byte of A1 or more.
        const std::uint64_t nextHigh = (m.high >> 1) | (static_cast<std::uint64_t>(m.nextHigh) << 63);
        const std::uint64_t aboveB0A0 = m.aboveB0 | (m.atB0 & nextHigh);
        count_ += bitCount(stepStarts & aboveB0A0 & stepping) + m.passTwo;
    }
    void addFirstByte(unsigned char b) { count_ += isHalfWidth(b) ? 1 : 0; }
    int count() const { return count_; }

  private:
    std::uint64_t carry_ = 0;  // 1 when the previous block's last byte began a pass-1 step
    int count_ = 0;
};

}  // namespace

int GetChineseCount(const Text& text) {
    return GetChineseCount(std::string_view(text.bytes()));
}

int GetChineseCount(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) {
        return 0;
    }
    Counter counter;
    counter.addFirstByte(p[0]);
    std::size_t pos = 0;
    // Whole blocks while the byte after the block is still part of the text.
    for (; pos + kBlock < n; pos += kBlock) {
        counter.add(masksOf(p + pos), ~std::uint64_t{0});
    }
    // The rest, 1 to 64 bytes, followed by zeros: the 0 that stands for the byte after the last one,
    // and padding that counts nothing.
    std::array<unsigned char, kBlock + 16> tail{};
    const std::size_t rest = n - pos;
    std::memcpy(tail.data(), p + pos, rest);
    counter.add(masksOf(tail.data()), (std::uint64_t{1} << (rest - 1)) - 1);
    return counter.count();
}

// CR LF after the line adds to pass 1 only: the line's last byte, when pass 1 starts a step there,
// pairs with CR (0x0D), which is above B0A0 exactly when the byte is B1 or more. Pass 1 starts a step
// at the first byte of each run of bytes of A1 or more and then at every second byte of the run.
int countBeforeLineBreak(std::string_view line) {
    int count = GetChineseCount(line);
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xB1) {
        std::size_t run = 0;
        while (run < line.size() && static_cast<unsigned char>(line[line.size() - 1 - run]) >= 0xA1) {
            ++run;
        }
        count += run % 2 == 1 ? 1 : 0;
    }
    return count;
}

// The memo's count is kept up to date by the model at every change of its text.
void showCount(Form& form) {
    const int count = form.memoCount();
    form.setCounter(decimal(count), count > 300 ? colour::red : colour::black);
}

void Memo1KeyUp(Form& form) {
    showCount(form);
}

void Memo1MouseUp(Form& form) {
    showCount(form);
}

}  // namespace qelvane
