// The native core's time for the work the page's benchmarks give the core in WebAssembly, through the
// same session the page uses: the content check of a full form, the counter after the memo's text is
// set to 1 MB, the export command on a form with that memo and the import of its file. Prints the medians as
// "name<TAB>value<TAB>ms" lines. Usage: web_workloads_native WORKLOADS_JSON VALID_FORM_SI

#include "form/Catalogue.h"
#include "text/Text.h"
#include "web/binding/PageSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using qelvane::web::Command;
using qelvane::web::PageSession;

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A string or number field of the small workloads file.
std::string field(const std::string& json, const std::string& name) {
    std::smatch m;
    std::regex_search(json, m, std::regex("\"" + name + "\":\\s*(\"([^\"]*)\"|([0-9]+))"));
    return m[2].matched ? m[2].str() : m[3].str();
}

double medianMs(int repetitions, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORKLOADS_JSON VALID_FORM_SI\n", argv[0]);
        return 2;
    }
    const std::string json = readFile(argv[1]);
    const std::string valid = readFile(argv[2]);
    const int repetitions = std::stoi(field(json, "repetitions"));
    const std::u16string line = *qelvane::decodeUtf8(field(json, "memoLine")) + u"\n";
    std::u16string memo;
    for (int i = 0, n = std::stoi(field(json, "memoLines")); i < n; ++i) {
        memo += line;
    }
    const std::u16string mobile = *qelvane::decodeUtf8(field(json, "mobileNumber"));

    PageSession session;
    session.stageImport("valid.si", valid);
    session.start(Command::Import);
    session.editText(qelvane::idx::edit26, mobile);
    const double check = medianMs(
        repetitions, [] {}, [&] { session.start(Command::Check); });

    PageSession counting;
    const double counter = medianMs(
        repetitions, [&] { counting.editText(qelvane::idx::Memo1, u""); },
        [&] {
            counting.editText(qelvane::idx::Memo1, memo);
            counting.memoKeyOrMouseUp();
        });

    session.editText(qelvane::idx::Memo1, memo);
    std::string bytes;
    const double exported = medianMs(
        repetitions, [] {}, [&] { bytes = session.dataFileBytes(); });
    PageSession importing;
    const double imported = medianMs(
        repetitions, [&] { importing.stageImport("memo.si", bytes); },
        [&] { importing.start(Command::Import); });

    if (importing.form().text(qelvane::idx::Memo1).size() < (1u << 20) || session.newBoxes().size() != 1 ||
        counting.form().counterText().empty()) {
        std::fprintf(stderr, "the workloads did not do their work\n");
        return 1;
    }
    std::printf("web_check_native\t%.4f\tms\nweb_counter_1MB_native\t%.4f\tms\n", check, counter);
    std::printf("web_export_1MB_native\t%.4f\tms\nweb_import_1MB_native\t%.4f\tms\n", exported, imported);
    return 0;
}
