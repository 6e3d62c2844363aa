/*
 * Counts finished work and repaints it as a bar on one terminal line. The constructor tests the
 * stream once; without a terminal, advance() still counts but nothing is written. Otherwise
 * advance() limits how often draw() prints the text that render() builds.
 */
#include "panel/Progress.h"

#include <unistd.h>

#include <algorithm>

namespace qelvane::panel {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::string what, std::size_t total, std::FILE* out)
    : what_(std::move(what)), total_(total), out_(out), shown_(::isatty(::fileno(out)) == 1) {
    draw();
}

ProgressBar::~ProgressBar() {
    if (shown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
}

void ProgressBar::advance(std::size_t by) {
    done_ += by;
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Reaching the total draws whatever the interval, so a quick finish still shows the full
    // count.
    if (now - lastDraw_ >= kRedrawInterval || done_ >= total_) {
        draw();
    }
}

std::string ProgressBar::render(const std::string& what, std::size_t done, std::size_t total, int width) {
    const std::size_t shownDone = std::min(done, total);
    // Multiplying before dividing keeps the fraction: 3 of 8 at width 30 gives 90 / 8 = 11 marks,
    // and 37%. A zero total counts as full.
    const int filled =
        total == 0 ? width : static_cast<int>(shownDone * static_cast<std::size_t>(width) / total);
    const int percent = total == 0 ? 100 : static_cast<int>(shownDone * 100 / total);
    std::string bar = what + " [";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    bar += "] " + std::to_string(shownDone) + "/" + std::to_string(total) + " (" + std::to_string(percent) +
           "%)";
    return bar;
}

void ProgressBar::draw() {
    if (!shown_) {
        return;
    }
    lastDraw_ = std::chrono::steady_clock::now();
    std::fputs(("\r" + render(what_, done_, total_, kBarWidth) + "\033[K").c_str(), out_);
    std::fflush(out_);
}

}  // namespace qelvane::panel
