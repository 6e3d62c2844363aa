#pragma once
// Where a store is: an SQLite file, or a PostgreSQL server named by an address
//   postgresql://user:password@host:port/database?host=/socket/folder&port=…&sslmode=…&connect_timeout=…
// (also postgres://). The address is read strictly: anything that does not parse is refused with a
// Chinese reason, never taken for a file name, and no message ever holds the password.

#include <QString>

#include <optional>

namespace qelvane::panel {

struct ServerAddress {
    QString user;
    QString password;
    QString host;  // a host name, an IP address, or a folder holding the server's Unix socket
    int port = 0;  // 0: the default
    QString database;
    QString sslMode;         // empty: the default
    int connectTimeout = 0;  // seconds; 0: the store's default
};

struct StoreAddress {
    std::optional<ServerAddress> server;  // set for a server
    QString file;                         // else the SQLite file
};

// Throws StoreError when the text is no store address, naming what is wrong.
StoreAddress parseStoreAddress(const QString& location);

// The address as it may be shown and remembered: without the password, and parsed again to the same
// server. A location that does not parse shows as a placeholder, as it might hold a password.
QString shownStoreAddress(const QString& location);

}  // namespace qelvane::panel
