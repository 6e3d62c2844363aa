#pragma once
// A progress bar on the terminal: drawn on standard error while it is a terminal, nothing otherwise,
// so that output piped into a file holds no control characters.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace qelvane::panel {

class ProgressBar {
  public:
    // `what` names the work in the bar, as "检查".
    ProgressBar(std::string what, std::size_t total, std::FILE* out = stderr);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void advance(std::size_t by = 1);
    bool shown() const { return shown_; }
    std::size_t done() const { return done_; }
    // The bar's text for a state, without the line's control characters.
    static std::string render(const std::string& what, std::size_t done, std::size_t total, int width);

  private:
    void draw();

    std::string what_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::FILE* out_;
    bool shown_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace qelvane::panel
