#include "panel/store/Failure.h"

#include "files/Failure.h"
#include "text/qt/QtText.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

QString sqliteCause(int code) {
    switch (code & 0xff) {
        case 26:  // SQLITE_NOTADB
            return u"这不是评审库：文件不是 SQLite 数据库。请检查 --db 给出的文件名"_s;
        case 11:  // SQLITE_CORRUPT
            return u"评审库已损坏（文件被截断或改写过）。请换用备份；没有备份时，把它改名后重新加入文件"_s;
        case 8:  // SQLITE_READONLY
            return u"评审库是只读的，不能写入。请检查文件和所在文件夹的写权限，或请有写权限的人来做"_s;
        case 13:  // SQLITE_FULL
            return u"磁盘已满，评审库写不进去。请腾出磁盘空间后再做一次；已提交的内容不会丢失"_s;
        case 14:  // SQLITE_CANTOPEN
            return u"评审库的文件打不开：所在文件夹不存在、没有权限，或给出的是文件夹。请检查 --db 给出的路径"_s;
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return u"另一个程序正在写入评审库，等了很久仍未写完。请稍后再试"_s;
        case 10:  // SQLITE_IOERR
            return u"读写评审库的文件时磁盘出错。请检查磁盘（或网络文件夹）是否正常"_s;
        case 3:   // SQLITE_PERM
        case 23:  // SQLITE_AUTH
            return u"没有权限访问评审库。请检查文件的权限"_s;
        case 7:  // SQLITE_NOMEM
            return u"内存不足。请关闭其他程序后再试"_s;
        default:
            return u"评审库的操作失败了"_s;
    }
}

QString serverCause(const QString& state, const QString& text) {
    auto says = [&](std::initializer_list<const char16_t*> words) {
        for (const char16_t* word : words) {
            if (text.contains(QStringView(word), Qt::CaseInsensitive)) {
                return true;
            }
        }
        return false;
    };
    if (state == u"28P01"_s || says({u"password authentication failed"})) {
        return u"服务器不接受这个用户名和密码。请检查地址中的用户名和密码"_s;
    }
    if (says({u"no password supplied", u"fe_sendauth"})) {
        return u"服务器要求密码，地址中却没有。请这样写上密码：postgresql://用户:密码@主机/库名"_s;
    }
    if (state == u"3D000"_s || (says({u"database \""}) && says({u"does not exist"}))) {
        return u"服务器上没有这个数据库。请检查地址中的库名，或请管理员先建好它"_s;
    }
    if (says({u"role \""}) && says({u"does not exist"})) {
        return u"服务器上没有这个用户。请检查地址中的用户名，或请管理员建好它"_s;
    }
    if (says({u"connection refused", u"no such file or directory", u"could not connect",
              u"could not translate host name", u"timeout expired", u"network is unreachable"})) {
        return u"连不上数据库服务器：服务器没有运行，或地址中的主机、端口、套接字文件夹不对。"
               "请确认服务器已启动、地址无误"_s;
    }
    if (state.startsWith(u"57P"_s) || state.startsWith(u"08"_s) ||
        says({u"server closed the connection", u"terminating connection", u"no connection to the server",
              u"connection to server was lost", u"shutting down"})) {
        return u"与数据库服务器的连接断了（服务器停止了，或网络中断）。请确认服务器在运行，再做一次"_s;
    }
    if (state == u"53100"_s || says({u"no space left on device"})) {
        return u"数据库服务器的磁盘已满。请管理员腾出空间后再做一次；已提交的内容不会丢失"_s;
    }
    if (state == u"53300"_s || says({u"too many clients", u"too many connections"})) {
        return u"数据库服务器的连接已满。请稍后再试，或请管理员调大允许的连接数"_s;
    }
    if (state == u"42501"_s || state == u"25006"_s || says({u"permission denied"})) {
        return u"这个用户在服务器上没有所需的权限（或数据库是只读的）。请管理员授予权限"_s;
    }
    if (state == u"40P01"_s || state == u"40001"_s) {
        return u"另一位秘书同时在写同样的内容，这次写入被服务器撤回。请再做一次"_s;
    }
    if (state == u"57014"_s) {
        return u"服务器取消了这次操作（超时或被管理员取消）。请再做一次"_s;
    }
    return u"数据库服务器上的操作失败了"_s;
}

// The driver's words on one line, without the SQLSTATE line PostgreSQL's driver appends.
QString driverWords(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) {
        text = error.driverText().trimmed();
    }
    text.replace(u'\n', u' ').replace(u'\t', u' ');
    return text.simplified();
}

}  // namespace

QString failureText(const QSqlError& error, QSqlDriver::DbmsType dbms) {
    const QString words = driverWords(error);
    QString cause;
    if (dbms == QSqlDriver::SQLite) {
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        cause = ok ? sqliteCause(code) : sqliteCause(0);
    } else {
        cause = serverCause(error.nativeErrorCode().trimmed(), words);
    }
    return words.isEmpty() ? cause + u"。"_s : u"%1。（数据库的说明：%2）"_s.arg(cause, words);
}

QString openFailureText(const QSqlError& error, const QString& file) {
    constexpr int kCannotOpen = 14;  // SQLITE_CANTOPEN
    if ((error.nativeErrorCode().toInt() & 0xff) == kCannotOpen) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        const int reason = errno;
        if (fd >= 0) {
            ::close(fd);
        } else if (reason == EMFILE || reason == ENFILE) {
            return toQString(files::reasonFor(reason));
        }
    }
    return failureText(error, QSqlDriver::SQLite);
}

}  // namespace qelvane::panel
