#pragma once
// A rectangle in whole units (pixels on the form, report units on a page).

namespace qelvane {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace qelvane
