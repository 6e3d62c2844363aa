/*
 * Turns the text that locates a database into a SQLite path or the parts of a PostgreSQL address,
 * and turns it back into a text that can be shown without the password. parseStoreAddress()
 * decides by the scheme; parseServer() cuts the raw text at its separators and decodes each piece
 * afterwards, so an escaped separator stays part of a name or password. The helpers fill one
 * ServerAddress, in which an empty string or 0 means "not given"; the query parameters rely on
 * this to notice a part given twice. Refused input ends in a StoreError.
 */
#include "panel/store/Address.h"

#include "panel/store/Store.h"

#include <arpa/inet.h>

#include <QStringList>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// arg() replaces the lowest-numbered marker, here %1, so the %40 in the hint stays as written.
// Reasons must not quote the address, which may hold a password.
[[noreturn]] void refuse(const QString& reason) {
    throw StoreError(
        u"数据库地址有误：%1。服务器地址的写法：postgresql://用户:密码@主机:端口/库名"
        "（或 postgresql://用户@/库名?host=套接字所在的文件夹）；用户名和密码中的 @ / : ? # % "
        "请写成 %40 这样的转义。"_s.arg(reason));
}

// Plain ASCII on purpose of the comparison: QChar's own letter test would accept other scripts
// too. Digits and + - . are allowed after the first character.
bool isSchemeCharacter(QChar c, bool first) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return letter || (!first && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
}

// The scheme before the first colon, when the text begins with one ("postgresql" of "postgresql:…").
std::optional<QString> schemeOf(const QString& location) {
    const qsizetype colon = location.indexOf(u':');
    if (colon <= 0) {
        return std::nullopt;
    }
    // "./2027:a.sqlite" has a colon, but its first character is a dot, so it has no scheme and
    // counts as a file.
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(location[i], i == 0)) {
            return std::nullopt;
        }
    }
    return location.left(colon);
}

// Decodes %XX escapes; refuses a '%' that starts none and bytes that are no UTF-8. `what` names the
// part, as it may be shown (never the text itself: it may be the password).
QString decoded(const QString& text, const QString& what) {
    // Gathers bytes and converts them at the end, because one character may span several escapes:
    // %E4%B8%AD is three bytes but one character.
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        bool ok = false;
        // Two characters must follow the '%'. In "a%4" the '%' is at 1 and 1 + 2 is not below the
        // size 3, so ok stays false and the text is refused.
        const int value = i + 2 < utf8.size() ? utf8.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (!ok) {
            refuse(u"%1中的“%”后面应是两位十六进制数"_s.arg(what));
        }
        bytes += static_cast<char>(value);
        i += 2;
    }
    QString result = QString::fromUtf8(bytes);
    // fromUtf8() puts a replacement character in place of invalid bytes, so converting back gives
    // other bytes: a lone %FF is found this way.
    if (result.toUtf8() != bytes) {
        refuse(u"%1不是有效的 UTF-8 文字"_s.arg(what));
    }
    return result;
}

int portOf(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt() alone would accept a sign, as in "+5432". Refusing 0 keeps that value free to mean
    // "no port given".
    bool digits = !text.isEmpty();
    for (QChar c : text) {
        digits = digits && c >= u'0' && c <= u'9';
    }
    if (!digits || !ok || port < 1 || port > 65535) {
        refuse(u"端口应为 1 到 65535 之间的整数"_s);
    }
    return port;
}

bool isIpv6(const QString& text) {
    in6_addr address{};
    // toLatin1() puts '?' for characters it lacks, and its bytes differ from UTF-8 for anything
    // beyond ASCII, so the comparison lets only ASCII text through.
    return ::inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1 &&
           text.toLatin1() == text.toUtf8();
}

bool isHostName(const QString& text) {
    for (QChar c : text) {
        const bool allowed = c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Host and port of "host:port", "[v6]:port", "host" or "".
void readHostAndPort(const QString& text, ServerAddress& server) {
    QString portText;
    // Kept apart from portText so that "host:" is refused for its empty port instead of being read
    // as a host without one.
    bool hasPort = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) {
            refuse(u"主机地址的方括号“[”没有配对的“]”"_s);
        }
        // Stored without the brackets: "[::1]:5432" gives host "::1" and port 5432.
        // shownStoreAddress() puts them back.
        server.host = text.mid(1, close - 1);
        if (!isIpv6(server.host)) {
            refuse(u"方括号中应是 IPv6 地址"_s);
        }
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                refuse(u"“]”之后只能是“:端口”"_s);
            }
            hasPort = true;
            portText = rest.mid(1);
        }
    } else {
        const qsizetype colon = text.indexOf(u':');
        // With two colons and no brackets, as in "::1:5432", nothing tells where the address ends
        // and the port begins.
        if (colon >= 0 && text.indexOf(u':', colon + 1) >= 0) {
            refuse(u"IPv6 地址应写在方括号中，如 [::1]:5432"_s);
        }
        server.host = decoded(colon >= 0 ? text.left(colon) : text, u"主机名"_s);
        if (!isHostName(server.host)) {
            refuse(u"主机名中有不能用的字符"_s);
        }
        if (colon >= 0) {
            hasPort = true;
            portText = text.mid(colon + 1);
        }
    }
    if (hasPort) {
        server.port = portOf(portText);
    }
}

void readParameter(const QString& item, ServerAddress& server, QStringList& given) {
    const qsizetype equals = item.indexOf(u'=');
    // An item without '=' is all key and is then refused for its missing value. An empty item, as
    // after a trailing '&', has an empty key and is refused as unknown.
    const QString key = equals < 0 ? item : item.left(equals);
    static const QStringList known = {u"host"_s,     u"port"_s,    u"user"_s,
                                      u"password"_s, u"sslmode"_s, u"connect_timeout"_s};
    if (!known.contains(key)) {
        refuse(u"“?”后面有不认识的参数（可用的参数：%1）"_s.arg(known.join(u"、"_s)));
    }
    // `given` lasts across the calls for one address and catches a repeated parameter, including
    // sslmode and connect_timeout, which have no place before the '?'.
    if (given.contains(key)) {
        refuse(u"参数“%1”给了不止一次"_s.arg(key));
    }
    given << key;
    const QString value = decoded(equals < 0 ? QString() : item.mid(equals + 1), u"参数“%1”的值"_s.arg(key));
    if (value.isEmpty()) {
        refuse(u"参数“%1”没有值"_s.arg(key));
    }
    // Catches a part given both before the '?' and after it, such as "//db1/panel?host=db2", where
    // one would silently replace the other.
    auto once = [&](bool already, const QString& what) {
        if (already) {
            refuse(u"%1在地址中给了两次"_s.arg(what));
        }
    };
    if (key == u"host"_s) {
        once(!server.host.isEmpty(), u"主机"_s);
        // An IPv6 address stands here without brackets, as no port can follow it within the value.
        if (!value.startsWith(u'/') && !isHostName(value) && !isIpv6(value)) {
            refuse(u"参数 host 应是主机名、IP 地址或套接字所在的文件夹（以“/”开头）"_s);
        }
        server.host = value;
    } else if (key == u"port"_s) {
        once(server.port != 0, u"端口"_s);
        server.port = portOf(value);
    } else if (key == u"user"_s) {
        once(!server.user.isEmpty(), u"用户名"_s);
        server.user = value;
    } else if (key == u"password"_s) {
        once(!server.password.isEmpty(), u"密码"_s);
        server.password = value;
    } else if (key == u"sslmode"_s) {
        static const QStringList modes = {u"disable"_s, u"allow"_s,     u"prefer"_s,
                                          u"require"_s, u"verify-ca"_s, u"verify-full"_s};
        if (!modes.contains(value)) {
            refuse(u"sslmode 应为 %1 之一"_s.arg(modes.join(u"、"_s)));
        }
        server.sslMode = value;
    } else {
        // The one known key left is connect_timeout. A key added to `known` needs its own branch
        // before this one, or its value would be read as seconds.
        bool ok = false;
        server.connectTimeout = value.toInt(&ok);
        if (!ok || server.connectTimeout < 1 || server.connectTimeout > 3600) {
            refuse(u"connect_timeout 应为 1 到 3600 之间的秒数"_s);
        }
    }
}

ServerAddress parseServer(const QString& rest) {
    if (rest.contains(u'#')) {
        refuse(u"地址中不能有“#”（密码中的“#”请写成 %23）"_s);
    }
    const qsizetype question = rest.indexOf(u'?');
    // The query is cut off before the search for the slash, since a socket folder in
    // host=/run/postgresql has slashes of its own.
    const QString beforeQuery = question < 0 ? rest : rest.left(question);
    const qsizetype slash = beforeQuery.indexOf(u'/');
    if (slash < 0) {
        refuse(u"地址中缺少“/库名”"_s);
    }
    const QString authority = beforeQuery.left(slash);
    ServerAddress server;
    // The last '@' ends the user part, so an unescaped one in the password is tolerated:
    // "eva:p@ss@db1" gives password "p@ss" and host "db1". The first colon ends the user name, so
    // the password may contain more.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(u':');
        server.user = decoded(colon < 0 ? userInfo : userInfo.left(colon), u"用户名"_s);
        if (colon >= 0) {
            server.password = decoded(userInfo.mid(colon + 1), u"密码"_s);
        }
    }
    // Without a user part `at` is -1, and the whole authority is read as host and port.
    readHostAndPort(authority.mid(at + 1), server);
    const QString path = beforeQuery.mid(slash + 1);
    // Tested on the raw text; a slash in the database name can still be written as %2F.
    if (path.contains(u'/')) {
        refuse(u"库名后面不能再有“/”"_s);
    }
    server.database = decoded(path, u"库名"_s);
    if (server.database.isEmpty()) {
        refuse(u"地址中缺少库名"_s);
    }
    // The parameters come last: their check for parts given twice needs the host, port, user and
    // password to be filled in already.
    QStringList given;
    if (question >= 0) {
        for (const QString& item : rest.mid(question + 1).split(u'&')) {
            readParameter(item, server, given);
        }
    }
    return server;
}

// Percent-escapes the characters the parser would take for a separator there.
QString escaped(const QString& text, QStringView separators) {
    QString result;
    for (QChar c : text) {
        if (c == u'%' || separators.contains(c) || c.unicode() < 0x20) {
            for (char byte : QString(c).toUtf8()) {
                // With ':' among the separators, "a:b" becomes "a%3Ab". '%' is escaped everywhere,
                // or a literal one would be decoded on the next parse. Other characters, such as
                // Chinese ones, stay readable.
                result += u"%%1"_s.arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
            }
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace

StoreAddress parseStoreAddress(const QString& location) {
    if (location.trimmed().isEmpty()) {
        throw StoreError(u"没有给出评审库：请给出 SQLite 文件或 postgresql:// 服务器地址。"_s);
    }
    const std::optional<QString> scheme = schemeOf(location);
    if (!scheme) {
        // A file path is passed on as written, without decoding, so a '%' in its name keeps its
        // meaning.
        return {std::nullopt, location};
    }
    const QString lower = scheme->toLower();
    if (lower != u"postgresql"_s && lower != u"postgres"_s) {
        refuse(u"不支持“%1:”开头的地址；名字含冒号的 SQLite 文件请写成“./%1:…”"_s.arg(scheme->left(32)));
    }
    const QString rest = location.mid(scheme->size() + 1);
    if (!rest.startsWith(u"//"_s)) {
        refuse(u"“%1:”后面应是两个斜杠“//”"_s.arg(*scheme));
    }
    return {parseServer(rest.mid(2)), QString()};
}

QString shownStoreAddress(const QString& location) {
    StoreAddress address;
    try {
        address = parseStoreAddress(location);
    } catch (const StoreError&) {
        // The text itself is not repeated: even an address that cannot be parsed may contain a
        // password.
        return u"（无法解析的数据库地址）"_s;
    }
    if (!address.server) {
        return address.file;
    }
    const ServerAddress& s = *address.server;
    // A host starting with '/' can come only from the host parameter, as isHostName() refuses a
    // slash before the '?'.
    const bool socketFolder = s.host.startsWith(u'/');
    QString shown = u"postgresql://"_s;
    if (!s.user.isEmpty()) {
        shown += escaped(s.user, u":@/?#[]") + u"@"_s;
    }
    if (!socketFolder) {
        // A parsed host contains a colon only when it is IPv6; the brackets keep its colons apart
        // from the port's.
        shown += s.host.contains(u':') ? u"["_s + s.host + u"]"_s : s.host;
        if (s.port != 0) {
            shown += u":%1"_s.arg(s.port);
        }
    }
    shown += u"/"_s + escaped(s.database, u"/?#");
    QStringList parameters;
    if (socketFolder) {
        // A folder is no host name; the socket's folder goes in the parameters, as written.
        parameters << u"host="_s + escaped(s.host, u"&#");
        if (s.port != 0) {
            parameters << u"port=%1"_s.arg(s.port);
        }
    }
    if (!s.sslMode.isEmpty()) {
        parameters << u"sslmode="_s + s.sslMode;
    }
    if (s.connectTimeout != 0) {
        parameters << u"connect_timeout=%1"_s.arg(s.connectTimeout);
    }
    return parameters.isEmpty() ? shown : shown + u"?"_s + parameters.join(u"&"_s);
}

}  // namespace qelvane::panel
