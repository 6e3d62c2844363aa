#include "panel/store/KnownFiles.h"

#include "panel/store/Sql.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

QString fromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

std::string_view KnownFiles::keep(std::string_view bytes) {
    if (capacity_ - used_ < bytes.size()) {
        capacity_ = std::max(kBlockBytes, bytes.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {at, bytes.size()};
}

KnownFiles knownFiles(Store& store) {
    // Read from the index of these columns alone: the rows themselves hold the files' bytes, and a walk
    // over them would read every page of the store. A read cut short throws: the files left out would
    // be taken for new ones and none of them marked vanished.
    sql::Rows rows(store.database(),
                   u"SELECT id, path, size, modified_ns, vanished, verdict FROM expert_file"_s);
    KnownFiles known;
    while (rows.next()) {
        KnownFile& file = known.files.emplace_back();
        file.id = rows.integer(0);
        file.path = known.keep(rows.text(1));
        file.size = rows.integer(2);
        file.modifiedNs = rows.integer(3);
        file.vanished = rows.integer(4) != 0;
        file.unreadable = rows.integer(5) == static_cast<int>(Verdict::Unreadable);
    }
    return known;
}

void knownIdentities(Store& store, KnownFiles& known) {
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(known.files.size());
    for (std::size_t k = 0; k < known.files.size(); ++k) {
        byId.emplace(known.files[k].id, k);
    }
    known.identities.assign(known.files.size(), KnownIdentity());
    sql::Rows rows(store.database(),
                   u"SELECT id, content_hash, expert_key FROM expert_file WHERE content_hash IS NOT NULL"_s);
    while (rows.next()) {
        if (const auto it = byId.find(rows.integer(0)); it != byId.end()) {
            KnownIdentity& identity = known.identities[it->second];
            identity.contentHash = fromUtf8(rows.text(1));
            if (!rows.isNull(2)) {
                identity.expertKey = fromUtf8(rows.text(2));
            }
        }
    }
}

void knownHashes(Store& store, KnownFiles& known, const std::vector<std::size_t>& places) {
    // Ids, so that the statement needs no values bound; a few hundred at a time.
    constexpr std::size_t kIdsAtOnce = 500;
    known.identities.resize(known.files.size());
    std::unordered_map<std::int64_t, std::size_t> byId;
    for (std::size_t from = 0; from < places.size(); from += kIdsAtOnce) {
        byId.clear();
        QStringList ids;
        for (std::size_t at = from; at < std::min(places.size(), from + kIdsAtOnce); ++at) {
            const std::int64_t id = known.files[places[at]].id;
            byId.emplace(id, places[at]);
            ids << QString::number(id);
        }
        sql::Rows rows(store.database(),
                       u"SELECT id, content_hash FROM expert_file WHERE id IN (%1)"_s.arg(ids.join(u',')));
        while (rows.next()) {
            if (const auto it = byId.find(rows.integer(0)); it != byId.end() && !rows.isNull(1)) {
                known.identities[it->second].contentHash = fromUtf8(rows.text(1));
            }
        }
    }
}

}  // namespace qelvane::panel
