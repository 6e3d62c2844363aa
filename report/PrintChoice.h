#pragma once
// Which pages a print job sends, from what the person chose in the print dialog.

#include <vector>

namespace qelvane::report {

// Pages from `from` to `to`, both counted from 1 and included.
struct PageSpan {
    int from = 1;
    int to = 1;
};

enum class PrintRange { All, CurrentPage, Pages };

struct PrintChoice {
    int pageCount = 0;
    PrintRange range = PrintRange::All;
    int currentPage = 0;          // 0-based; for PrintRange::CurrentPage
    std::vector<PageSpan> spans;  // for PrintRange::Pages
    int copies = 1;
    bool collate = true;
    bool printerMakesCopies = true;  // the print system repeats the job itself
};

// The 0-based pages in the order they go to the printer. A print system that cannot make copies
// itself gets every copy as pages of the one job: the whole set again when collated, else each page
// repeated.
std::vector<int> pagesToPrint(const PrintChoice& choice);

}  // namespace qelvane::report
