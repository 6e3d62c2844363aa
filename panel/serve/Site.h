#pragma once
// What the intake server answers, apart from HTTP itself: the form's page under an invitation's code,
// the submission of a data file, and the receipt as a page, as JSON and as the printed page's PDF.
// Every answer is made on a thread of the work pool with that thread's store.

#include "panel/serve/Metrics.h"
#include "panel/serve/PageFiles.h"
#include "panel/serve/WorkPool.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvane::panel::serve {

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides those every answer carries
    std::optional<Refusal> refusal;
};

// Text made safe to put in HTML, also inside an attribute's quotes.
std::string escapeHtml(std::string_view text);

// The stylesheet of the server's own pages, allowed by its hash in the security policy.
const std::string& pageStyle();

// A page of the server's own, UTF-8, with the title as its heading and `body` (HTML) below it.
std::string htmlPage(std::string_view title, std::string_view body);

// An answer with a Chinese message: a page for a browser, or {"error": …} for the submission API.
Reply messageReply(int status, std::string_view title, std::string_view message, bool json);

// Whether a text has the form of a code or a receipt (lower-case base 32 of the right length).
bool tokenShaped(std::string_view text);

class Site {
  public:
    Site(PageFiles& pages, Metrics& metrics) : pages_(pages), metrics_(metrics) {}

    // GET /p/CODE/NAME: a file of the form's page, while the invitation takes submissions.
    Reply page(Worker& worker, std::string_view code, std::string_view name);
    // POST /p/CODE/submissions: the data file in the body.
    Reply submit(Worker& worker, std::string_view code, std::string_view contentType, std::string body);
    enum class ReceiptForm { Page, Json, Pdf };
    // GET /r/RECEIPT, /r/RECEIPT.json, /r/RECEIPT.pdf
    Reply receipt(Worker& worker, std::string_view receipt, ReceiptForm form);

  private:
    PageFiles& pages_;
    Metrics& metrics_;
};

}  // namespace qelvane::panel::serve
