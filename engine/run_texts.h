// The texts a download run and its workers report (GBK at run time). Numbers and names are
// appended where a text ends in "：" or is followed by one.
#pragma once
#include <string_view>

namespace engine::texts {

// Preparation by worker 1.
inline constexpr std::string_view kProbing = "正在获取文件大小...";
inline constexpr std::string_view kProbeFailed =
    "获取文件大小出错,无法下载,请检查该资源是否有效";
inline constexpr std::string_view kCreatingFile = "获取文件大小成功,正在创建文件...";
inline constexpr std::string_view kFileCreated = "创建文件成功,准备下载中...";
inline constexpr std::string_view kCreateFailed =
    "创建文件失败,最大能创建 2,147,483,647 字节大小的文件，现文件大小为：";
inline constexpr std::string_view kCreateFailedName = "\r\n文件名：";
inline constexpr std::string_view kThreadCount = "分配线程数量：";
inline constexpr std::string_view kStarted = "连接成功，下载开始，任务ID：";

// Connection and request of worker n.
inline constexpr std::string_view kConnectFailed2 = "发送连接请求失败2";
inline constexpr std::string_view kConnectFailed3 = "发送连接请求失败3";
inline constexpr std::string_view kConnectFailedOfThread = "请求连接失败，线程ID：";
inline constexpr std::string_view kConnected = "请求连接成功，正在请求数据，线程ID：";
inline constexpr std::string_view kThread = "线程";
inline constexpr std::string_view kSendFailed = " 请求数据请求失败";
inline constexpr std::string_view kRequestFailedOfThread = "请求数据失败，线程ID：";
inline constexpr std::string_view kRequested = "请求数据成功，线程ID：";
// An answer that is not the range asked for; the status line follows.
inline constexpr std::string_view kWrongAnswer = " 服务器没有按请求的范围回答：";

// Transfer of worker n.
inline constexpr std::string_view kSegmentDone = " 下载完成，已下载大小：";
inline constexpr std::string_view kRetryHint =
    " 搜索不到资源,可能是网络不稳定造成的,正在重试。文件名：";
inline constexpr std::string_view kFileOpenFailed = " 无法打开临时文件：";
inline constexpr std::string_view kAnswerTooLong = " 服务器发送的数据超出了请求的范围：";
inline constexpr std::string_view kFileWriteFailed = " 写入临时文件失败(磁盘已满或文件夹被删除?)：";

// Endings, from the last worker.
inline constexpr std::string_view kNoResource = "搜索不到资源,可能是网络不稳定造成的,请稍后再试";
inline constexpr std::string_view kComplete = "下载完毕";
inline constexpr std::string_view kRemoteChanged =
    "服务器上的文件已经改变,已下载的部分作废,请重新开始下载";
// The finished file is not what the server named: nothing is kept under the final name.
inline constexpr std::string_view kDigestMismatch =
    "文件校验失败,与服务器公布的摘要不符,已下载的文件作废,请重新开始下载";
inline constexpr std::string_view kSizeMismatch =
    "文件大小与服务器上的不符,已下载的文件作废,请重新开始下载";

}  // namespace engine::texts
