// qelvane-panel-serve: the panel's intake server. Experts open the form's page under an invitation's
// link and submit their data file; the server checks it with the panel's check, stores it in the panel's
// store and answers with a receipt. It speaks plain HTTP on a local address, behind a TLS proxy.

#include "panel/cli/Arguments.h"
#include "panel/cli/QtMessages.h"
#include "panel/serve/Server.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <csignal>
#include <iostream>

namespace {

using namespace qelvane::panel;

// The defaults shown here are typed by hand, so a change to a fallback in main, or to a default in
// ServerOptions or its limits, has to be repeated in this text.
constexpr const char* kUsage =
    "用法：qelvane-panel-serve [选项]\n"
    "  --db 库                评审库：SQLite 文件或 postgresql://…（也可用环境变量 QELVANE_PANEL_DB）\n"
    "  --web 文件夹           网页版表格所在的文件夹（默认 " QELVANE_WEB_FOLDER
    "）\n"
    "  --listen 地址:端口     对外服务的地址，应只让前面的 TLS 代理连接（默认 127.0.0.1:8080）\n"
    "  --metrics 地址:端口    /healthz 与 /metrics 的本机地址（默认 127.0.0.1:9464）\n"
    "  --trusted-proxy 地址   只相信这个代理（可用逗号分隔多个）给出的 X-Forwarded-For\n"
    "  --workers N            检查与存储最多同时用的线程数（默认 4）\n"
    "  --io-threads N         收发网络数据的线程数（默认 2）\n"
    "  --max-body 大小        请求内容的上限（默认 8M）\n"
    "  --max-header 大小      请求头的上限（默认 16K）\n"
    "  --header-timeout 秒    发完请求头的时限（默认 10）\n"
    "  --body-timeout 秒      发完请求内容、收完答复的时限（默认 120）\n"
    "  --idle-timeout 秒      连接空闲的时限（默认 60）\n"
    "  --max-connections N    同时打开的连接数上限（默认 10000）\n"
    "  --submissions-per-minute N  每个客户地址每分钟最多提交的次数（默认 20，0 为不限）\n"
    "  --drain-time 秒        收到 SIGTERM 后等进行中的请求完成的时间（默认 8）\n";

// Thrown for an option value out of range or unreadable; main prints the reason and exits with 64.
struct Bad {
    std::string reason;
};

// The fallback is returned without a range check. Fractions pass, so a caller that casts to an
// integer cuts them: "2.7" workers become 2.
double number(const Arguments& arguments, const std::string& name, double fallback, double least,
              double most) {
    const std::optional<std::string> value = arguments.option(name);
    if (!value) {
        return fallback;
    }
    try {
        std::size_t used = 0;
        const double n = std::stod(*value, &used);
        // The whole text has to be a number: "8x" stops after one of two characters and is
        // refused. NaN fails both comparisons, and text that stod throws on ends at the same error
        // below.
        if (used == value->size() && n >= least && n <= most) {
            return n;
        }
    } catch (const std::exception&) {
    }
    throw Bad{"--" + name + " 应为 " + std::to_string(static_cast<long long>(least)) + " 到 " +
              std::to_string(static_cast<long long>(most)) + " 之间的数。"};
}

// "8M", "16K" or a number of bytes.
std::size_t bytes(const Arguments& arguments, const std::string& name, std::size_t fallback) {
    std::optional<std::string> value = arguments.option(name);
    if (!value) {
        return fallback;
    }
    std::size_t unit = 1;
    if (!value->empty() &&
        (value->back() == 'K' || value->back() == 'k' || value->back() == 'M' || value->back() == 'm')) {
        unit = value->back() == 'K' || value->back() == 'k' ? 1024 : 1024 * 1024;
        value->pop_back();
    }
    // The digits without their unit go through number again under the same option name, so an
    // error still names the option the user typed. "8M" becomes 8 times 1048576, or 8388608 bytes;
    // a lone "K" leaves an empty text, which is refused. The fallback 0 is a filler, since the
    // option is known to be present here.
    Arguments plain;
    plain.options[name] = *value;
    return static_cast<std::size_t>(number(plain, name, 0, 1, 1024.0 * 1024 * 1024)) * unit;
}

// Takes 0.01 seconds to one day, so no time limit can be zero: "0.5" gives 500 ms and the least
// value 10 ms.
std::chrono::milliseconds seconds(const Arguments& arguments, const std::string& name, double fallback) {
    return std::chrono::milliseconds(
        static_cast<long long>(number(arguments, name, fallback, 0.01, 86400) * 1000));
}

// As many open files as the system lets this process have: each connection takes one.
void raiseFileLimit() {
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges. A failure is
    // ignored, and the server then runs with the limit it was given.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

// Exits with 0 after help or a normal end, 64 when the command line is wrong, and 1 when starting
// or running the server throws.
int main(int argc, char* argv[]) {
    keepQtWarningsOff("qelvane-panel-serve");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    std::string reason;
    const std::optional<Arguments> arguments =
        parseArguments("serve", args,
                       {{"db", "web", "listen", "metrics", "trusted-proxy", "workers", "io-threads",
                         "max-body", "max-header", "header-timeout", "body-timeout", "idle-timeout",
                         "max-connections", "submissions-per-minute", "drain-time"},
                        {}},
                       reason);
    // The server takes no positional arguments, so a stray word is an error, just like an option
    // that could not be parsed.
    if (!arguments || !arguments->paths.empty()) {
        std::cerr << "qelvane-panel-serve："
                  << (arguments ? "多余的参数“" + arguments->paths.front() + "”。" : reason) << "\n"
                  << kUsage;
        return 64;
    }
    // The printed page is drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt chooses its platform plugin while QGuiApplication is constructed, so this has to come
        // first. A value already set in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Declared ahead of the pool so that it outlives the worker threads that draw with Qt.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelvane-panel-serve"));
    // Writing to a connection the client has closed would otherwise end the whole process;
    // ignored, the signal turns into an error on that one write.
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();

    serve::ServerOptions options;
    unsigned workers = 4;
    QString location;
    std::string pageFolder;
    try {
        options.listen = arguments->option("listen").value_or(options.listen);
        options.metrics = arguments->option("metrics").value_or(options.metrics);
        if (const std::optional<std::string> proxies = arguments->option("trusted-proxy")) {
            // Splits at commas and skips empty entries: "a,,b" gives "a", then nothing at 2, then
            // "b" from 3, and start 5 ends the loop. The min turns "no more commas" into the end
            // of the text. Spaces are not removed.
            for (std::size_t start = 0; start <= proxies->size();) {
                const std::size_t comma = std::min(proxies->find(',', start), proxies->size());
                if (comma > start) {
                    options.trustedProxies.push_back(proxies->substr(start, comma - start));
                }
                start = comma + 1;
            }
        }
        workers = static_cast<unsigned>(number(*arguments, "workers", 4, 1, 256));
        options.ioThreads = static_cast<unsigned>(number(*arguments, "io-threads", 2, 1, 64));
        serve::Limits& limits = options.limits;
        // Without the option, the size already in Limits stays; the three time limits below
        // instead take their defaults from the numbers written here.
        limits.bodyBytes = bytes(*arguments, "max-body", limits.bodyBytes);
        limits.headerBytes = bytes(*arguments, "max-header", limits.headerBytes);
        limits.headerTime = seconds(*arguments, "header-timeout", 10);
        limits.bodyTime = seconds(*arguments, "body-timeout", 120);
        limits.idleTime = seconds(*arguments, "idle-timeout", 60);
        limits.connections = static_cast<std::size_t>(number(*arguments, "max-connections", 10'000, 1, 1e6));
        // Zero is let through, unlike for the other counts, because the usage text gives it the
        // meaning of no limit.
        limits.submissionsPerMinute = static_cast<int>(
            number(*arguments, "submissions-per-minute", limits.submissionsPerMinute, 0, 1e6));
        options.drainTime = seconds(*arguments, "drain-time", 8);
        const QString fromEnvironment = qEnvironmentVariable("QELVANE_PANEL_DB");
        // The --db option wins over the environment variable, and the default location comes last.
        // An empty variable counts as unset.
        location = arguments->option("db")
                       ? QString::fromStdString(*arguments->option("db"))
                       : (fromEnvironment.isEmpty() ? Review::defaultLocation() : fromEnvironment);
        pageFolder = arguments->option("web").value_or(QELVANE_WEB_FOLDER);
    } catch (const Bad& bad) {
        std::cerr << "qelvane-panel-serve：" << bad.reason << "\n";
        return 64;
    }
    try {
        serve::PageFiles pages(pageFolder);
        serve::Metrics metrics;
        // Returns once each worker has tried to open the store, and throws if one could not, so no
        // server is started without it. The queue holds 16 jobs per worker, 64 with the default 4;
        // past that, push refuses.
        serve::WorkPool pool(location, workers, std::size_t{workers} * 16);
        serve::Site site(pages, metrics);
        serve::Server server(options, pool, site, metrics);
        // The ports are asked of the server, not read from the options. Cutting at the last colon
        // keeps a host that contains colons whole.
        std::clog << "qelvane-panel-serve：评审库 " << Review::shownLocation(location).toStdString()
                  << "，在 " << options.listen.substr(0, options.listen.rfind(':')) << ":"
                  << server.publicPort() << " 收件，/metrics 在 "
                  << options.metrics.substr(0, options.metrics.rfind(':')) << ":" << server.metricsPort()
                  << "。" << std::endl;
        server.run();
        // Runs after the server has returned and while site and metrics still exist: queued jobs
        // are finished and the threads joined before the exit message. The pool's destructor stops
        // it again, which finds no threads left.
        pool.stop();
        std::clog << "qelvane-panel-serve：已退出。" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qelvane-panel-serve：" << e.what() << "\n";
    }
    return 1;
}
