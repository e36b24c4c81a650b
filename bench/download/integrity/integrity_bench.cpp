// Times the two checks that stand between a download's bytes and the word "complete", on one
// file of the given size (default 1 GiB):
//   resume check: LoadTaskConfig of a resume file whose five segments have written every byte,
//                 which reads them all and compares each segment's CRC-32C with the saved one;
//   digest check: the finished file against an announced SHA-256 (and MD5) digest.
// Each is timed with the file in the page cache (as right after a pause) and after the file was
// dropped from it (as after a reboot), beside the time it takes only to read the file.
// Usage: integrity_bench WORK_FOLDER [SIZE_MIB]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/finished_file_check.h"
#include "engine/segment_plan.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/task_table.h"
#include "engine/written_checksum.h"
#include "platform/crypto/digest.h"
#include "platform/files/file_reader.h"
#include "platform/files/files.h"

namespace {

void make_file(const std::filesystem::path& path, std::int64_t size) {
  if (std::filesystem::exists(path) && std::int64_t(std::filesystem::file_size(path)) == size) return;
  std::mt19937_64 random(1);
  std::vector<std::uint64_t> block(1 << 17);
  std::ofstream out(path, std::ios::binary);
  while (size > 0) {
    for (auto& word : block) word = random();
    const std::int64_t take = std::min<std::int64_t>(size, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), take);
    size -= take;
  }
}

void drop_from_cache(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void warm(const std::string& windows_path, std::int64_t size) {
  platform::files::read_file_range(windows_path, 0, size, [](std::string_view) { return true; });
}

// Wall time; the processor time the process spent meanwhile goes to cpu (a shared machine's
// load stretches the first, hardly the second).
double seconds(const std::function<void()>& run, double& cpu) {
  const std::clock_t cpu_start = std::clock();
  const auto start = std::chrono::steady_clock::now();
  run();
  cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string digest_of(const std::string& path, std::int64_t size,
                      platform::crypto::DigestAlgorithm algorithm) {
  platform::crypto::StreamingDigest digest(algorithm);
  platform::files::read_file_range(path, 0, size, [&](std::string_view piece) {
    digest.update(piece);
    return true;
  });
  return digest.finish_hex();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: integrity_bench WORK_FOLDER [SIZE_MIB]\n");
    return 2;
  }
  const std::filesystem::path work = argv[1];
  const std::int64_t size = std::int64_t{argc > 2 ? std::stoi(argv[2]) : 1024} << 20;
  std::filesystem::create_directories(work);
  const std::filesystem::path host_file = work / "big.bin!BT";
  make_file(host_file, size);
  const std::string temp_name = platform::files::windows_path(host_file.string());
  const std::string config = engine::config_name_of(temp_name);

  // A task as a pause leaves it with every byte written: five segments, each with its checksum.
  engine::DownloadTaskSpec spec;
  spec.Url = "http://127.0.0.1/big.bin";
  spec.DownUrl = "/";
  spec.LocatName = temp_name;
  spec.Size = 20480;
  spec.InitThreadCount = 5;
  const int id = engine::append_task(spec);
  engine::TaskRuntime& runtime = engine::runtime_of(id);
  runtime.FileSize = static_cast<std::int32_t>(size);
  runtime.AlreadySize = static_cast<std::int32_t>(size);
  const auto plan = engine::planned_segments(runtime.FileSize, 5);
  runtime.Segments.assign(plan.size(), engine::SegmentRecord{});
  for (std::size_t i = 0; i < plan.size(); ++i) {
    engine::set_written_progress(runtime.Segments[i], plan[i].length(),
                                 *engine::crc_on_disk(temp_name, plan[i].start, plan[i].length()));
  }
  engine::SaveTaskConfig(config, id);

  const std::string sha256 =
      "sha-256:" + digest_of(temp_name, size, platform::crypto::DigestAlgorithm::Sha256);
  const std::string md5 = "md5:" + digest_of(temp_name, size, platform::crypto::DigestAlgorithm::Md5);

  std::printf("file: %lld MiB\n", static_cast<long long>(size >> 20));
  for (const bool cached : {true, false}) {
    const char* where = cached ? "in page cache" : "dropped from cache";
    auto prepare = [&] { cached ? warm(temp_name, size) : drop_from_cache(host_file); };
    for (int round = 1; round <= 3; ++round) {
      prepare();
      double cpu[4];
      const double read_only = seconds([&] { warm(temp_name, size); }, cpu[0]);
      prepare();
      bool loaded = false;
      const double resume = seconds([&] { loaded = engine::LoadTaskConfig(config, id); }, cpu[1]);
      prepare();
      engine::FinishedFile sha_result{};
      const double sha = seconds([&] {
        sha_result = engine::check_finished_file(temp_name, runtime.FileSize, sha256);
      }, cpu[2]);
      prepare();
      engine::FinishedFile md5_result{};
      const double md5_time = seconds([&] {
        md5_result = engine::check_finished_file(temp_name, runtime.FileSize, md5);
      }, cpu[3]);
      std::printf(
          "%-18s %d: reading alone %.3f s (CPU %.3f)  resume check %.3f s (CPU %.3f, %s)  "
          "SHA-256 check %.3f s (CPU %.3f, %s)  MD5 check %.3f s (CPU %.3f, %s)\n",
          where, round, read_only, cpu[0], resume, cpu[1], loaded ? "accepted" : "REFUSED", sha,
          cpu[2], sha_result == engine::FinishedFile::Verified ? "verified" : "FAILED", md5_time,
          cpu[3], md5_result == engine::FinishedFile::Verified ? "verified" : "FAILED");
    }
  }
  std::filesystem::remove(config);
  return 0;
}
