// The character count of a large paste into the memo, beside memchr over the same bytes: the speed at
// which the machine can look at every byte.

#include "form/Routines.h"
#include "text/Text.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

namespace qelvane {
namespace {

constexpr std::size_t kPasteBytes = 1 << 20;

// About 1 MB of what people paste as achievements: Chinese sentences with full-width punctuation,
// Latin names, years and figures, some full-width digits, and line breaks between paragraphs.
const Text& paste() {
    static const Text text = [] {
        const std::array<std::string_view, 12> chinese{"主持国家自然科学基金项目",
                                                       "在国内外核心期刊发表论文",
                                                       "研究成果获省部级科技进步一等奖",
                                                       "参与制定行业标准",
                                                       "负责现场勘验检查技术的研究与推广",
                                                       "出版专著两部",
                                                       "培养博士研究生",
                                                       "获得发明专利授权",
                                                       "系统研究了痕迹检验的关键问题",
                                                       "担任学术委员会委员",
                                                       "完成公安部重点攻关课题",
                                                       "提出了一种新的分析方法"};
        const std::array<std::string_view, 8> latin{
            "DNA", "GIS", "Journal of Forensic Sciences", "IEEE", "SCI", "EI", "Zhang Wei", "ISO 17025"};
        const std::array<std::string_view, 6> punctuation{"，", "。", "、", "；", "（", "）"};
        std::mt19937 random(7);
        auto pick = [&](auto& list) { return list[random() % list.size()]; };
        std::string utf8;
        while (utf8.size() < kPasteBytes * 3 / 2) {
            switch (random() % 8) {
                case 0:
                    utf8 += pick(latin);
                    break;
                case 1:
                    utf8 += std::to_string(1980 + random() % 45) + "年";
                    break;
                case 2:
                    utf8 += "第１２３项";
                    break;
                case 3:
                    utf8 += "\r\n";
                    break;
                default:
                    utf8 += pick(chinese);
                    break;
            }
            utf8 += pick(punctuation);
        }
        Text gbkText = gbk(utf8);
        gbkText.bytes().resize(kPasteBytes);
        return gbkText;
    }();
    return text;
}

void BM_GetChineseCount_1MB(benchmark::State& state) {
    const Text& text = paste();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetChineseCount(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPasteBytes);
}
BENCHMARK(BM_GetChineseCount_1MB)->Unit(benchmark::kMicrosecond);

// memchr for a byte the text does not hold (0x7F), so that it reads every byte.
void BM_memchrScan_1MB(benchmark::State& state) {
    const std::string& bytes = paste().bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.find('\x7F'));  // memchr, through char_traits
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPasteBytes);
}
BENCHMARK(BM_memchrScan_1MB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelvane

BENCHMARK_MAIN();
