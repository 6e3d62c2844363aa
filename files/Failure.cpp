/*
 * Builds the error texts of the file layer from an action, a path and a reason. The overloads
 * taking an errno get their reason from reasonFor and pass it to the overload taking a finished
 * text, so each kind of sentence is put together in one place. Reasons without an errno come from
 * the small functions at the end, whose result goes into the same overloads.
 */
#include "files/Failure.h"

#include "files/FileSystem.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace qelvane::files {

Text reasonFor(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return gbk("拒绝访问。");
        case ENOENT:
            return gbk("系统找不到指定的路径。");
        case ENOTDIR:
            return gbk("路径中有一部分不是文件夹。");
        case EISDIR:
            return gbk("这是一个文件夹，不是文件。");
        case EROFS:
            return gbk("文件系统是只读的。");
        case ENOSPC:
        case EDQUOT:
            return gbk("磁盘空间不足。");
        case ENAMETOOLONG:
            return gbk("文件名太长。");
        case EIO:
            return gbk("设备 I/O 错误。");
        case ELOOP:
            return gbk("链接的层次太多，可能是链接指向了自己。");
        case EFBIG:
            return gbk("文件太大。");
        case ENXIO:
            return gbk("没有这样的设备或地址（可能是套接字，或已拔出的设备）。");
        case ENOMEM:
            return gbk("内存不足。");
        case EMFILE:
        case ENFILE:
            return gbk("同时打开的文件太多。请关闭一些程序，或提高可打开文件数的上限（ulimit -n）后再试。");
        default:
            break;
    }
    // Any other case in the system's own words (ASCII in the C locale).
    const std::string words = std::system_category().message(error);
    // If the system's words are not valid UTF-8, the number stands in, for example "errno 71".
    return fromUtf8(words).value_or(Text("errno " + std::to_string(error)));
}

Error failure(std::string_view what, const std::filesystem::path& path, const Text& reason) {
    return Error(gbk(what) + gbk("“") + displayPath(path) + gbk("”。") + reason);
}

// The errno arrives by value, so calls made while building the text cannot overwrite it.
Error failure(std::string_view what, const std::filesystem::path& path, int error) {
    return failure(what, path, reasonFor(error));
}

Error temporaryFolderFailure(const std::filesystem::path& folder, const Text& reason) {
    return Error(gbk("无法在临时文件夹“") + displayPath(folder) + gbk("”中写入临时文件。") + reason +
                 gbk("请在那里腾出空间，或用环境变量 TMPDIR 指定另一个文件夹；要写的文件没有改动。"));
}

Error temporaryFolderFailure(const std::filesystem::path& folder, int error) {
    return temporaryFolderFailure(folder, reasonFor(error));
}

Text notARegularFile() {
    return gbk("这不是普通文件（可能是设备、管道或套接字）。");
}

// For a link that exists while its target does not; plain ENOENT would blame the path instead.
Text danglingLink() {
    return gbk("链接指向的文件不存在。");
}

Text readOnlyFile() {
    return gbk("文件是只读的。");
}

// The shift divides by 1048576 and rounds down: 67108864 gives 64, and a limit below 1048576 would
// read as 0 MB.
Text tooLarge(std::uint64_t limit) {
    return gbk("文件太大，超过了 ") + decimal(static_cast<long long>(limit >> 20)) + gbk(" MB。");
}

}  // namespace qelvane::files
