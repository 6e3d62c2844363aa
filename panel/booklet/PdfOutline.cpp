/*
 * Builds the text to append to a finished PDF so that it shows bookmarks, leaving the existing
 * bytes as they are. outlineUpdate reads the last trailer and the page tree from the tail, gets
 * the catalog through readAt, and then writes the outline objects, a replacement catalog, a
 * cross-reference section and a trailer that points back to the old one. The helpers search for
 * plain text patterns and handle one simple layout: uncompressed objects of generation 0 and a
 * table that starts at object 0. Anything they cannot find ends in a reason and no update.
 */
#include "panel/booklet/PdfOutline.h"

#include <charconv>
#include <cstdio>

namespace qelvane::panel {
namespace {

// The number that follows `key` in `text` from `from`, as in "/Size 12"; -1 when there is none.
long long numberAfter(std::string_view text, std::string_view key, std::size_t from = 0) {
    // A `from` of npos finds nothing, so callers may pass the result of a failed search. An empty
    // key matches at `from` itself and reads the number there.
    const std::size_t at = text.find(key, from);
    if (at == std::string_view::npos) {
        return -1;
    }
    std::size_t p = at + key.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\n' || text[p] == '\r')) {
        ++p;
    }
    long long value = -1;
    // from_chars does not skip white space, hence the loop above; a number too large for the type
    // also gives -1.
    const auto [end, error] = std::from_chars(text.data() + p, text.data() + text.size(), value);
    return error == std::errc() && end != text.data() + p ? value : -1;
}

// The dictionary of object `number` in the tail, between its "<<" and the ">>" before its "endobj".
std::optional<std::string_view> objectDictionary(std::string_view tail, long long number) {
    const std::string head = std::to_string(number) + " 0 obj";
    // The newline keeps "12 0 obj" from matching inside "112 0 obj". An object at the very start
    // of the text has no newline before it and is checked separately.
    std::size_t at = tail.find("\n" + head);
    at = at == std::string_view::npos ? (tail.substr(0, head.size()) == head ? 0 : at) : at + 1;
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t open = tail.find("<<", at);
    const std::size_t end = tail.find("endobj", at);
    if (open == std::string_view::npos || end == std::string_view::npos || open > end) {
        return std::nullopt;
    }
    // Searching backwards from "endobj" finds the outermost ">>", so nested dictionaries stay
    // inside the result.
    const std::size_t close = tail.rfind(">>", end);
    if (close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    return tail.substr(open, close + 2 - open);
}

// The object numbers of the references "n 0 R" in a text, in order.
std::vector<long long> references(std::string_view text) {
    std::vector<long long> numbers;
    std::size_t p = 0;
    while ((p = text.find(" 0 R", p)) != std::string_view::npos) {
        // Walks back over the digits before " 0 R": "[4 0 R 12 0 R]" gives 4 and 12.
        std::size_t start = p;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') {
            --start;
        }
        if (start < p) {
            numbers.push_back(std::stoll(std::string(text.substr(start, p - start))));
        }
        p += 4;
    }
    return numbers;
}

// The object as the cross-reference table of the tail places it: from its offset on.
std::string objectText(std::string_view tail, long long number, const ReadAt& readAt) {
    // The newline tells the table from the "xref" inside "startxref".
    const std::size_t table = tail.rfind("\nxref");
    if (table == std::string_view::npos) {
        return std::string();
    }
    // One subsection from object 0: "0 n", then one 20-byte entry per object.
    const std::size_t firstLine = tail.find('\n', table + 1);
    const std::size_t entries =
        firstLine == std::string_view::npos ? firstLine : tail.find('\n', firstLine + 1);
    if (entries == std::string_view::npos || numberAfter(tail, "xref", table) != 0) {
        return std::string();
    }
    // Entries have a fixed length, so object 3 starts 60 bytes after the first entry. The first
    // ten characters of an entry are the object's offset.
    const std::size_t entry = entries + 1 + static_cast<std::size_t>(number) * 20;
    const long long offset = entry + 10 <= tail.size() ? numberAfter(tail.substr(entry, 10), "") : -1;
    return offset < 0 ? std::string() : readAt(static_cast<std::uint64_t>(offset));
}

std::string xrefEntry(std::uint64_t offset) {
    char entry[24];
    // Exactly 20 bytes, as the format demands: ten digits, a space, five digits, a space, "n", a
    // space and a newline. The width holds for offsets of up to ten digits.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    return entry;
}

}  // namespace

std::string pdfTextString(std::u16string_view text) {
    // UTF-16 in hex after a byte-order mark, so no character of a title needs escaping: "A专"
    // becomes <FEFF00414E13>. A surrogate pair is simply written as its two units.
    std::string out = "<FEFF";
    char hex[8];
    for (const char16_t c : text) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
        out += hex;
    }
    return out + ">";
}

std::optional<std::string> outlineUpdate(std::string_view tail, std::uint64_t fileSize,
                                         const std::vector<Bookmark>& bookmarks, std::string& reason,
                                         const ReadAt& readAt) {
    const std::size_t trailer = tail.rfind("trailer");
    // The offset of the old cross-reference table, which the new trailer names as /Prev.
    const long long previous = numberAfter(tail, "startxref", tail.rfind("startxref"));
    const long long size = trailer == std::string_view::npos ? -1 : numberAfter(tail, "/Size", trailer);
    const long long root = trailer == std::string_view::npos ? -1 : numberAfter(tail, "/Root", trailer);
    const long long info = trailer == std::string_view::npos ? -1 : numberAfter(tail, "/Info", trailer);
    const std::string catalogObject = root > 0 ? objectText(tail, root, readAt) : std::string();
    const std::optional<std::string_view> catalog =
        catalogObject.empty() ? std::nullopt : objectDictionary(catalogObject, root);
    const long long pagesObject = catalog ? numberAfter(*catalog, "/Pages") : -1;
    const std::optional<std::string_view> pages =
        pagesObject > 0 ? objectDictionary(tail, pagesObject) : std::nullopt;
    if (previous < 0 || size <= 0 || !catalog || !pages) {
        reason = "PDF 文件的结尾无法识别，不能加入书签。";
        return std::nullopt;
    }
    const std::size_t kids = pages->find("/Kids");
    // When /Kids is missing this search starts at npos and finds nothing either, so one check
    // serves both.
    const std::size_t kidsEnd = pages->find(']', kids);
    if (kids == std::string_view::npos || kidsEnd == std::string_view::npos) {
        reason = "PDF 文件的页面目录无法识别，不能加入书签。";
        return std::nullopt;
    }
    // Page i is taken to be the i-th reference, which requires a flat page tree whose /Kids names
    // the pages themselves.
    const std::vector<long long> pageObjects = references(pages->substr(kids, kidsEnd - kids));

    // /Size is one more than the highest object number, so it is the first free one. With a size
    // of 50 and 3 bookmarks the outline is object 50, the bookmarks are 51 to 53, the new catalog
    // is 54 and the new /Size is 55.
    const long long outlines = size;
    const auto item = [&](std::size_t i) { return std::to_string(outlines + 1 + static_cast<long long>(i)); };
    const long long newCatalog = outlines + 1 + static_cast<long long>(bookmarks.size());
    std::string update = "\n";
    std::vector<std::uint64_t> offsets;
    // Notes the offset before adding the text. Objects must be added in rising number order
    // without gaps, because the section below lists them as one run from `outlines`.
    auto object = [&](long long number, const std::string& body) {
        offsets.push_back(fileSize + update.size());
        update += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(outlines, bookmarks.empty() ? std::string("<< /Type /Outlines /Count 0 >>")
                                       : "<< /Type /Outlines /First " + item(0) + " 0 R /Last " +
                                             item(bookmarks.size() - 1) + " 0 R /Count " +
                                             std::to_string(bookmarks.size()) + " >>");
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        const auto page = static_cast<std::size_t>(bookmarks[i].page);
        // The page is zero-based; one outside the page tree gives up the whole update.
        if (page >= pageObjects.size()) {
            reason = "书签指向的页面不存在。";
            return std::nullopt;
        }
        std::string body = "<< /Title " + pdfTextString(bookmarks[i].title) + " /Parent " +
                           std::to_string(outlines) + " 0 R";
        // The bookmarks form one flat chain: the first has no /Prev and the last no /Next.
        if (i > 0) {
            body += " /Prev " + item(i - 1) + " 0 R";
        }
        if (i + 1 < bookmarks.size()) {
            body += " /Next " + item(i + 1) + " 0 R";
        }
        body += " /Dest [" + std::to_string(pageObjects[page]) + " 0 R /Fit] >>";
        object(outlines + 1 + static_cast<long long>(i), body);
    }
    // Cuts off the outer "<<" and ">>" so that the old catalog's entries, /Pages among them, carry
    // over into the new one.
    const std::string_view oldEntries = catalog->substr(2, catalog->size() - 4);
    object(newCatalog, "<<" + std::string(oldEntries) + " /Outlines " + std::to_string(outlines) +
                           " 0 R /PageMode /UseOutlines >>");
    // Taken before "xref" is added, since startxref must give the offset of that very word.
    const std::uint64_t xref = fileSize + update.size();
    update += "xref\n" + std::to_string(outlines) + " " + std::to_string(offsets.size()) + "\n";
    for (const std::uint64_t offset : offsets) {
        update += xrefEntry(offset);
    }
    // Readers start from the last trailer, so this /Root puts the new catalog in force, while
    // /Prev leads them to the old table for the objects that did not change.
    update += "trailer\n<< /Size " + std::to_string(newCatalog + 1) + " /Root " + std::to_string(newCatalog) +
              " 0 R";
    if (info > 0) {
        update += " /Info " + std::to_string(info) + " 0 R";
    }
    update += " /Prev " + std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return update;
}

}  // namespace qelvane::panel
