#include "panel/store/KnownFiles.h"

#include "panel/store/Sql.h"

#include <unordered_map>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

std::vector<KnownFile> knownFiles(Store& store) {
    // Read from the index of these columns alone: the rows themselves hold the files' bytes, and a walk
    // over them would read every page of the store. A read cut short throws: the files left out would
    // be taken for new ones and none of them marked vanished.
    sql::Rows rows(store.database(),
                   u"SELECT id, path, size, modified_ns, vanished, verdict FROM expert_file"_s);
    std::vector<KnownFile> known;
    while (rows.next()) {
        KnownFile& file = known.emplace_back();
        file.id = rows.integer(0);
        file.path = rows.text(1);
        file.size = rows.integer(2);
        file.modifiedNs = rows.integer(3);
        file.vanished = rows.integer(4) != 0;
        file.unreadable = rows.integer(5) == static_cast<int>(Verdict::Unreadable);
    }
    return known;
}

void knownIdentities(Store& store, std::vector<KnownFile>& known) {
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(known.size());
    for (std::size_t k = 0; k < known.size(); ++k) {
        byId.emplace(known[k].id, k);
    }
    sql::Rows rows(store.database(),
                   u"SELECT id, content_hash, expert_key FROM expert_file WHERE content_hash IS NOT NULL"_s);
    while (rows.next()) {
        if (const auto it = byId.find(rows.integer(0)); it != byId.end()) {
            KnownFile& file = known[it->second];
            const std::string_view hash = rows.text(1);
            file.contentHash = QString::fromUtf8(hash.data(), static_cast<qsizetype>(hash.size()));
            if (!rows.isNull(2)) {
                const std::string_view key = rows.text(2);
                file.expertKey = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
            }
        }
    }
}

}  // namespace qelvane::panel
