// The physical limit of adding files to a new store: the rows a store already holds, loaded into
// memory first, inserted into a new SQLite file through the C API and nothing else. Same schema (the
// source's own statements), same pragmas as the store sets, same rows and raw bytes as stored, fault
// rows after their file's row, 500 files per transaction. Prints the milliseconds from opening the
// new file to closing it (which checkpoints the write-ahead log), the loading not included.
//
// usage: panel_insert_rows SOURCE.sqlite NEW.sqlite

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counted in files, not rows, so a file and its faults always share a transaction. 1,200 files are
// committed as 500, 500 and 200.
constexpr int kBatch = 500;

// One SQLite cell held in memory. type is SQLite's own type code and decides which of the other
// two members counts; for NULL neither does.
struct Value {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    std::string bytes;  // text (UTF-8) or blob
};

struct File {
    std::vector<Value> columns;              // every column of expert_file but its id
    std::vector<std::vector<Value>> faults;  // position, field, message
};

// Owns one connection. It must be declared before the statements made on it, so that they are
// finalized first; sqlite3_close refuses to close a connection that still has statements.
struct Database {
    sqlite3* db = nullptr;
    explicit Database(const char* path) {
        if (sqlite3_open(path, &db) != SQLITE_OK) {
            throw std::runtime_error(std::string("cannot open ") + path);
        }
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    void run(const std::string& statement) const {
        char* error = nullptr;
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before SQLite's buffer is freed, because the exception needs
            // it afterwards.
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(statement + ": " + message);
        }
    }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(const Database& d, const std::string& text) {
        if (sqlite3_prepare_v2(d.db, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(text + ": " + sqlite3_errmsg(d.db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

// Copies the cell out of the current row, since the pointers SQLite hands out last only until the
// next step or reset. Floating-point cells are refused with an exception rather than converted.
Value valueAt(sqlite3_stmt* stmt, int column) {
    Value v;
    v.type = sqlite3_column_type(stmt, column);
    if (v.type == SQLITE_INTEGER) {
        v.integer = sqlite3_column_int64(stmt, column);
    } else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        const void* data = v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                                 : sqlite3_column_blob(stmt, column);
        // The size is asked for after the text or blob has been fetched, so it belongs to that
        // same representation. Taking the length from SQLite also keeps any zero bytes inside the
        // value.
        v.bytes.assign(static_cast<const char*>(data),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    } else if (v.type != SQLITE_NULL) {
        throw std::runtime_error("unexpected column type");
    }
    return v;
}

// Positions count from 1. Text and blobs are bound without a copy, so v must stay alive and
// unchanged until the statement has run; the loaded files outlive every insert.
void bind(sqlite3_stmt* stmt, int position, const Value& v) {
    const int size = static_cast<int>(v.bytes.size());
    switch (v.type) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(stmt, position, v.integer);
            break;
        case SQLITE_TEXT:
            sqlite3_bind_text(stmt, position, v.bytes.data(), size, SQLITE_STATIC);
            break;
        case SQLITE_BLOB:
            sqlite3_bind_blob(stmt, position, v.bytes.data(), size, SQLITE_STATIC);
            break;
        default:
            sqlite3_bind_null(stmt, position);
    }
}

// For statements that return no rows. The reset makes the statement ready for new bindings but
// keeps the old ones, so callers bind each parameter again.
void step(const Database& d, sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(d.db));
    }
    sqlite3_reset(stmt);
}

int insertRows(const char* sourcePath, const char* newPath) {
    std::vector<std::string> schema;
    std::vector<std::string> names;
    std::vector<File> files;
    {
        const Database source(sourcePath);
        // Creation order puts a table before the indexes on it. Entries without SQL are the
        // indexes SQLite makes by itself, and they come back with their tables.
        const Statement tables(source, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
        while (sqlite3_step(tables.stmt) == SQLITE_ROW) {
            schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(tables.stmt, 0)));
        }
        const Statement rows(source, "SELECT * FROM expert_file ORDER BY id");
        const Statement faults(
            source, "SELECT position, field, message FROM fault WHERE file_id = ? ORDER BY position");
        // Starting at 1 leaves out the id, which has to be the first column of expert_file. The
        // new file then assigns its own ids.
        for (int c = 1; c < sqlite3_column_count(rows.stmt); ++c) {
            names.emplace_back(sqlite3_column_name(rows.stmt, c));
        }
        while (sqlite3_step(rows.stmt) == SQLITE_ROW) {
            File& file = files.emplace_back();
            for (int c = 1; c < sqlite3_column_count(rows.stmt); ++c) {
                file.columns.push_back(valueAt(rows.stmt, c));
            }
            sqlite3_bind_int64(faults.stmt, 1, sqlite3_column_int64(rows.stmt, 0));
            while (sqlite3_step(faults.stmt) == SQLITE_ROW) {
                file.faults.push_back(
                    {valueAt(faults.stmt, 0), valueAt(faults.stmt, 1), valueAt(faults.stmt, 2)});
            }
            // Without this reset the next file's id could not be bound, as SQLite rejects bindings
            // on a statement that has been stepped.
            sqlite3_reset(faults.stmt);
        }
    }
    // OR FAIL, as the store inserts: SQLite then copies no page aside before a row changes it.
    std::string insert = "INSERT OR FAIL INTO expert_file (";
    std::string marks;
    // Builds matching lists of columns and marks: two names a and b give "a, b" and "?, ?". The
    // same order is used when the values are bound.
    for (std::size_t c = 0; c < names.size(); ++c) {
        insert += (c ? ", " : "") + names[c];
        marks += c ? ", ?" : "?";
    }
    insert += ") VALUES (" + marks + ")";

    const auto start = std::chrono::steady_clock::now();
    {
        const Database target(newPath);
        target.run("PRAGMA journal_mode = WAL");
        target.run("PRAGMA synchronous = NORMAL");
        target.run("PRAGMA foreign_keys = ON");
        target.run("PRAGMA mmap_size = 1073741824");
        // A negative size is in KiB, so this is a cache of 8 MiB.
        target.run("PRAGMA cache_size = -8192");
        target.run("BEGIN");
        for (const std::string& statement : schema) {
            target.run(statement);
        }
        target.run("COMMIT");
        // Prepared only now, since preparing an insert needs its table to exist.
        const Statement row(target, insert);
        const Statement fault(target,
                              "INSERT INTO fault (file_id, position, field, message) VALUES (?, ?, ?, ?)");
        target.run("BEGIN");
        int inBatch = 0;
        for (const File& file : files) {
            for (std::size_t c = 0; c < file.columns.size(); ++c) {
                bind(row.stmt, static_cast<int>(c) + 1, file.columns[c]);
            }
            step(target, row.stmt);
            // Read before any fault is inserted, because each of those inserts changes the last
            // row id.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(target.db);
            for (const std::vector<Value>& f : file.faults) {
                sqlite3_bind_int64(fault.stmt, 1, id);
                for (std::size_t c = 0; c < f.size(); ++c) {
                    // Parameter 1 is the file's new id, so the three fault values take 2 to 4.
                    bind(fault.stmt, static_cast<int>(c) + 2, f[c]);
                }
                step(target, fault.stmt);
            }
            if (++inBatch >= kBatch) {
                target.run("COMMIT");
                target.run("BEGIN");
                inBatch = 0;
            }
        }
        // Commits the last, partly filled batch. When the number of files is a multiple of 500
        // this transaction is empty, which SQLite accepts.
        target.run("COMMIT");
    }
    // Taken after the block has ended, so finalizing the statements and closing the file are
    // included.
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.1f\n", elapsed.count());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: panel_insert_rows SOURCE.sqlite NEW.sqlite\n");
        return 2;
    }
    try {
        return insertRows(argv[1], argv[2]);
    } catch (const std::exception& e) {
        // Errors go to stderr, so stdout carries nothing but the time.
        std::fprintf(stderr, "panel_insert_rows: %s\n", e.what());
        return 2;
    }
}
