#pragma once
// Preparation turns a report's design pages into printed pages: each text object goes to the band
// whose span holds its top edge, bands print one below the other from the top margin, and every object
// gets its printed position. The design pages are left as they are.

#include "report/Report.h"

#include <functional>
#include <optional>
#include <vector>

namespace qelvane::report {

struct PreparedPage {
    int paperWidthTenthsMm = 2100;
    int paperHeightTenthsMm = 2970;
    std::vector<TextObject> objects;  // bounds are printed positions on the paper

    int widthUnits() const { return unitsFromTenthsOfMm(paperWidthTenthsMm); }
    int heightUnits() const { return unitsFromTenthsOfMm(paperHeightTenthsMm); }
    friend bool operator==(const PreparedPage&, const PreparedPage&) = default;
};

struct PreparedReport {
    Text title;
    std::vector<PreparedPage> pages;
    friend bool operator==(const PreparedReport&, const PreparedReport&) = default;
};

// Told of each design object handled out of all; returning false cancels the preparation.
using PrepareProgress = std::function<bool(int done, int total)>;

// Nothing when the progress function cancelled.
std::optional<PreparedReport> prepareReport(const Report& report, const PrepareProgress& progress = {});

}  // namespace qelvane::report
