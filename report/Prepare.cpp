/*
 * Turns each report page into one printed page by stacking its bands downwards from the top
 * margin. Visible bands are sorted by type, visible texts are assigned to them by their design
 * position, and the texts then move with their band. Progress is reported during the assignment,
 * and a callback that returns false discards the whole result.
 */
#include "report/Prepare.h"

#include <algorithm>
#include <variant>

namespace qelvane::report {

namespace {

bool printsOnFirstPage(const Band& band) {
    return band.type == BandType::ReportTitle || (band.flags & bandFlag::printOnFirstPage) != 0;
}

// Both ends count: a band at top 100 with height 50 takes objects from 100 to 150. An object on
// the border of two adjoining bands matches both, and the search order decides.
bool spans(const Band& band, const Rect& object) {
    return band.bounds.top <= object.top && object.top <= band.bounds.top + band.bounds.height;
}

}  // namespace

std::optional<PreparedReport> prepareReport(const Report& report, const PrepareProgress& progress) {
    // Counts bands and hidden objects too, matching the loop below, so that done ends equal to
    // total.
    int total = 0;
    for (const Page& page : report.pages) {
        total += static_cast<int>(page.objects.size());
    }

    PreparedReport prepared;
    prepared.title = report.settings.title;
    int done = 0;
    for (const Page& page : report.pages) {
        std::vector<const Band*> bands;
        for (const PageObject& object : page.objects) {
            if (const auto* band = std::get_if<Band>(&object); band && band->visible) {
                bands.push_back(band);
            }
        }
        // Stable, so bands of the same type keep their page order.
        std::stable_sort(bands.begin(), bands.end(),
                         [](const Band* a, const Band* b) { return a->type < b->type; });

        // Each text object belongs to the first band, in printing order, that spans its top edge.
        std::vector<std::vector<const TextObject*>> members(bands.size());
        for (const PageObject& object : page.objects) {
            if (const auto* text = std::get_if<TextObject>(&object); text && text->visible) {
                const auto owner = std::find_if(bands.begin(), bands.end(),
                                                [&](const Band* band) { return spans(*band, text->bounds); });
                // A text outside the visible bands is left out of the printed page.
                if (owner != bands.end()) {
                    members[static_cast<std::size_t>(owner - bands.begin())].push_back(text);
                }
            }
            ++done;
            if (progress && !progress(done, total)) {
                return std::nullopt;
            }
        }

        PreparedPage printed;
        printed.paperWidthTenthsMm = page.paperWidthTenthsMm;
        printed.paperHeightTenthsMm = page.paperHeightTenthsMm;
        int cursor = page.margins.top;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const Band& band = *bands[b];
            // A skipped band drops its texts and leaves the cursor alone, so later bands close the
            // gap.
            if (!printsOnFirstPage(band)) {
                continue;
            }
            for (const TextObject* member : members[b]) {
                TextObject placed = *member;
                // Keeps the distance from the band's top: text at 212 in a band at 200 lands at 52
                // when the cursor is 40.
                placed.bounds.top = cursor + (member->bounds.top - band.bounds.top);
                printed.objects.push_back(std::move(placed));
            }
            cursor += band.bounds.height;
        }
        prepared.pages.push_back(std::move(printed));
    }
    return prepared;
}

}  // namespace qelvane::report
