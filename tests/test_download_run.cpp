// The download run and its segment workers: the rules as tables, then whole downloads against
// nginx and against our fault server, every result checked by SHA-256.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "base/crc32c.h"
#include "engine/announced_digest.h"
#include "engine/download_run.h"
#include "engine/notify.h"
#include "engine/progress.h"
#include "engine/finished_file_check.h"
#include "engine/pump_wait.h"
#include "engine/range_request.h"
#include "engine/segment_plan.h"
#include "engine/segment_transfer.h"
#include "engine/target_file.h"
#include "engine/task_config.h"
#include "engine/task_files.h"
#include "engine/worker_context.h"
#include "engine/worker_threads.h"
#include "engine/written_checksum.h"
#include "platform/files/files.h"
#include "platform/files/profile.h"
#include "platform/files/random_access_file.h"
#include "tests/support/download_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/peer_servers.h"

using namespace engine_tests;
using test_support::FaultServer;
using test_support::NginxServer;
using test_support::ScratchFolder;

namespace {

// ---- Rules as tables -------------------------------------------------------------------------

TEST(WorkerArgument, ParsedOnceIntoTaskAndWorker) {
  // Each row holds the text handed to the parser and the task id and worker number it must yield.
  struct Case {
    const char* text;
    int task;
    int worker;
  };
  // The rows pin the parser's edges: an empty text or a missing worker part gives 0, "300,2" must
  // give task 44 (300 - 256), "3,x,2" still reads worker 2, and "3.9,2.7" keeps only the
  // whole-number part of each field.
  for (const Case& c : {Case{"3,1", 3, 1}, Case{"0,1", 0, 1}, Case{"3,0", 3, 0}, Case{"3", 3, 0},
                        Case{"", 0, 0}, Case{"12,5", 12, 5}, Case{"300,2", 44, 2},
                        Case{"3,x,2", 3, 2}, Case{"3.9,2.7", 3, 2}}) {
    // One call yields both numbers, so the text is read a single time for the task and the worker.
    const engine::WorkerArgument parsed = engine::parse_worker_argument(c.text);
    EXPECT_EQ(parsed.task_id, c.task) << c.text;
    EXPECT_EQ(parsed.worker_number, c.worker) << c.text;
  }
}

// Each pair of rows sits on either side of a limit. Below 101 KiB a file gets 1 worker, from 101
// KiB 2, from 501 KiB 3, and from 2001 KiB the count asked for (5, or 4 when 4 is asked). For
// example, 103423 bytes gives 1 and 103424 gives 2.
TEST(ThreadCount, SmallFilesGetFewerWorkers) {
  struct Case {
    // The size is a signed 32-bit value here, as the engine takes it.
    std::int32_t size;
    int asked;
    int chosen;
  };
  for (const Case& c : {Case{101 * 1024 - 1, 5, 1}, Case{101 * 1024, 5, 2},
                        Case{501 * 1024 - 1, 5, 2}, Case{501 * 1024, 5, 3},
                        Case{2001 * 1024 - 1, 5, 3}, Case{2001 * 1024, 5, 5},
                        Case{2001 * 1024, 4, 4}, Case{3, 5, 1}}) {
    // The asked count reaches the engine as one unsigned byte.
    EXPECT_EQ(engine::chosen_thread_count(c.size, static_cast<std::uint8_t>(c.asked)), c.chosen)
        << c.size;
  }
}

// Segment ends are inclusive: a segment from start to end holds end - start + 1 bytes.
TEST(SegmentPlan, EqualPartsAndTheRemainderLast) {
  constexpr std::int32_t L = 1000;
  // 5003 bytes over 5 workers: 5003 / 5 is 1000, so four segments of 1000 bytes, and the 3 bytes
  // left over go to the last one.
  const auto five = engine::planned_segments(5 * L + 3, 5);
  ASSERT_EQ(five.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(five[i].start, L * i);
    EXPECT_EQ(five[i].end, L * (i + 1) - 1);
  }
  // The last segment runs from 4000 to 5002, which is 1003 bytes.
  EXPECT_EQ(five[4].start, 4 * L);
  EXPECT_EQ(five[4].end, 5 * L + 2);
  // With one worker the only segment is the whole file: 777 bytes give 0 to 776.
  const auto one = engine::planned_segments(777, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].start, 0);
  EXPECT_EQ(one[0].end, 776);
}

// The block is compared byte for byte. The fixed lines come first, then the caller's extra
// headers, then If-Range when a validator is given, and Range last. Each line ends in CRLF, and no
// blank line closes the block.
TEST(RangeRequest, HeaderBlockIsExact) {
  EXPECT_EQ(engine::range_header_block("", "", 0, 999),
            "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: Close\r\n"
            "Accept-Encoding: identity\r\nRange: bytes=0-999\r\n");
  EXPECT_EQ(engine::range_header_block("X-A: 1\r\n", "\"tag\"", 4096, 8191),
            "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: Close\r\n"
            "Accept-Encoding: identity\r\nX-A: 1\r\nIf-Range: \"tag\"\r\nRange: bytes=4096-8191\r\n");
}

// A strong tag is sent as it is. A weak tag (W/ prefix) or no tag falls back to the date, and with
// a weak tag and no date the result is empty, so no If-Range line is sent.
TEST(RangeRequest, IfRangeCarriesAStrongTagOrTheDate) {
  const std::string date = "Sat, 12 Dec 2026 16:54:24 GMT";
  EXPECT_EQ(engine::if_range_validator("\"a1\"", date), "\"a1\"");
  EXPECT_EQ(engine::if_range_validator("W/\"a1\"", date), date);
  EXPECT_EQ(engine::if_range_validator("", date), date);
  EXPECT_EQ(engine::if_range_validator("W/\"a1\"", ""), "");
}

// The range asked for is always bytes 100-199 of a 1000-byte file. Only a 206 answer that names
// exactly that range and total is Accepted; each row changes one thing.
TEST(RangeRequest, OnlyTheExactRangeIsAccepted) {
  using engine::RangeAnswer;
  // Each row gives the answer's status, its Content-Range value and whether If-Range went out,
  // with the verdict expected.
  struct Case {
    int status;
    const char* content_range;  // nullptr: no such line
    bool sent_if_range;
    RangeAnswer expected;
  };
  // A 200 answer counts as RemoteChanged only when If-Range was sent, since the server then
  // answered the whole file because the validator no longer held. The same holds for a different
  // total, 2000 instead of 1000. A missing, shifted or "*" range is Refused, and so is a 416.
  for (const Case& c : {
           Case{206, "bytes 100-199/1000", false, RangeAnswer::Accepted},
           Case{206, "bytes 100-199/1000", true, RangeAnswer::Accepted},
           Case{200, nullptr, false, RangeAnswer::Refused},
           Case{200, nullptr, true, RangeAnswer::RemoteChanged},
           Case{206, nullptr, false, RangeAnswer::Refused},
           Case{206, "bytes 0-199/1000", false, RangeAnswer::Refused},
           Case{206, "bytes 100-299/1000", false, RangeAnswer::Refused},
           Case{206, "bytes 100-199/2000", false, RangeAnswer::RemoteChanged},
           Case{206, "bytes 100-199/*", false, RangeAnswer::Refused},
           Case{416, "bytes */1000", true, RangeAnswer::Refused},
       }) {
    // The answer head is built by hand: a status line, an optional Content-Range line written in
    // lower case, and the closing blank line.
    std::string headers = "HTTP/1.1 " + std::to_string(c.status) + " X\r\n";
    if (c.content_range) headers += std::string("content-range: ") + c.content_range + "\r\n";
    headers += "\r\n";
    // The status is passed on its own beside the same head, together with the range and total
    // asked for.
    EXPECT_EQ(engine::check_range_answer(c.status, headers, 100, 199, 1000, c.sent_if_range),
              c.expected)
        << headers;
  }
}

// tail_length is what is left after whole blocks: 29 blocks plus 123 bytes leave 123. An exact
// multiple leaves 0, and a block size of 0 also gives 0.
TEST(ReceiveLoop, WholeBlocksOrTheSegmentsTail) {
  constexpr std::int32_t t = 123;
  const std::int32_t tail = engine::tail_length(29 * kBlock + t, kBlock);
  EXPECT_EQ(tail, t);
  EXPECT_EQ(engine::tail_length(30 * kBlock, kBlock), 0);
  EXPECT_EQ(engine::tail_length(5, 0), 0);
  // Each row is a read's byte count, the segment's tail and whether the read may be kept.
  struct Case {
    std::int64_t count;
    std::int32_t tail;
    bool accepted;
  };
  // A read is kept when it is a whole block or exactly the tail. Tail + 1 is refused, and so is 0
  // when a tail is due. A 0-byte read is kept only when there is no tail, and kBlock - 1 with no
  // tail is refused.
  for (const Case& c : {Case{kBlock, t, true}, Case{t, t, true}, Case{t + 1, t, false},
                        Case{0, t, false}, Case{0, 0, true}, Case{kBlock - 1, 0, false}}) {
    EXPECT_EQ(engine::read_accepted(c.count, kBlock, c.tail), c.accepted) << c.count;
  }
}

// These are fixed CRC-32C results. Starting from 0 with no bytes leaves 0.
TEST(WrittenChecksum, Crc32cOfKnownTextsAndPieces) {
  EXPECT_EQ(base::crc32c_extend(0, ""), 0u);
  EXPECT_EQ(base::crc32c_extend(0, "123456789"), 0xE3069283u);
  EXPECT_EQ(base::crc32c_extend(0, std::string(32, '\0')), 0x8A9136AAu);
  EXPECT_EQ(base::crc32c_extend(0, std::string(32, '\xff')), 0x62A8AB43u);
  std::string text;
  // Each byte is i * 37 cut to a char, so the 1000 bytes are not uniform.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 37);
  // Extending piece by piece, at every alignment, is the checksum of the whole.
  for (std::size_t cut : {1u, 7u, 8u, 9u, 500u, 999u}) {
    EXPECT_EQ(base::crc32c_extend(base::crc32c_extend(0, text.substr(0, cut)), text.substr(cut)),
              base::crc32c_extend(0, text))
        << cut;
  }
  // The text form is 8 upper-case hex digits. Reading it back takes either case, but anything that
  // is not exactly 8 hex digits gives nothing, including a leading space.
  EXPECT_EQ(engine::checksum_text(0xE3069283u), "E3069283");
  EXPECT_EQ(engine::checksum_from_text("E3069283"), 0xE3069283u);
  EXPECT_EQ(engine::checksum_from_text("e3069283"), 0xE3069283u);
  for (const char* bad : {"", "E306928", "E30692830", "E306928G", " E306928"}) {
    EXPECT_FALSE(engine::checksum_from_text(bad).has_value()) << bad;
  }
}

// The autosave reads a segment on the UI thread while its worker writes: every pair it reads
// is a count and the checksum of exactly that many bytes.
TEST(WrittenChecksum, ASaverNeverPairsACountWithAnotherChecksum) {
  // 4 MiB of a position-dependent pattern, so a checksum over the wrong count cannot match by
  // chance.
  std::string bytes(4 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  // One record is shared by the writer thread and the reading loop below, with no lock in the
  // test. Any consistency has to come from the engine's functions.
  engine::SegmentRecord segment;
  std::atomic<bool> finished{false};
  std::atomic<int> paired{0};
  std::thread worker([&] {
    constexpr std::size_t kPiece = 4096;
    // 1024 pieces of 4096 bytes, each counted and then checksummed.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      // A loaded machine (or Wine, whose short sleeps return at once) may not run the reader
      // before the worker is done: half way, the worker waits until it has read a pair.
      while (at == bytes.size() / 2 && paired == 0) std::this_thread::yield();
      // Done is raised before the checksum is extended. A read that falls between the two sees a
      // count ahead of its checksum, and written_progress must then give no crc rather than a
      // mismatched pair.
      segment.Done += static_cast<std::int32_t>(kPiece);
      engine::extend_written_checksum(segment, std::string_view(bytes).substr(at, kPiece));
      std::this_thread::sleep_for(std::chrono::microseconds(20));  // as a network read would
    }
    finished = true;
  });
  // The reader spins until the worker is done, checking every pair it is given.
  while (!finished) {
    const engine::WrittenProgress progress = engine::written_progress(segment);
    // No crc means no consistent pair could be read this time; the loop simply tries again.
    if (!progress.crc) continue;
    // Counting pairs also releases the worker from its wait halfway through.
    ++paired;
    // The checksum must be that of exactly the first done bytes of the pattern.
    ASSERT_EQ(*progress.crc,
              base::crc32c_extend(0, std::string_view(bytes).substr(0, static_cast<std::size_t>(progress.done))))
        << progress.done;
  }
  worker.join();
  // The halfway wait guarantees at least one checked pair.
  EXPECT_GT(paired, 0);
  // Once the worker has stopped, the pair must cover all 4 MiB.
  const engine::WrittenProgress last = engine::written_progress(segment);
  EXPECT_EQ(last.done, static_cast<std::int32_t>(bytes.size()));
  EXPECT_EQ(last.crc, base::crc32c_extend(0, bytes));
  // Progress set without bytes behind it has no checksum, and extending it gives none.
  engine::SegmentRecord loose;
  // Done is set directly, with no extend_written_checksum behind it, so the record has no checksum
  // to build on.
  loose.Done = 100;
  loose.Done += 5;
  // Extending from a count that never had a checksum does not make one.
  engine::extend_written_checksum(loose, "12345");
  EXPECT_FALSE(engine::written_progress(loose).crc.has_value());
}

// The results are kept in one form: the algorithm name in lower case, a colon, and lower-case hex.
// The base64 values below are the same digests as these hex ones.
TEST(AnnouncedDigest, EveryFormAndOnlyWellFormedValues) {
  const std::string sha = "sha-256:4e4c294b331f7a2099a379bec34b9f9fc03dc46ab465d998f4d683da53487e6d";
  const std::string sha_b64 = "TkwpSzMfeiCZo3m+w0ufn8A9xGq0ZdmY9NaD2lNIfm0=";
  const std::string md5 = "md5:a24f1e3ef66950e1327f210e3997ba2c";
  const std::string md5_b64 = "ok8ePvZpUOEyfyEOOZe6LA==";
  struct Case {
    std::string lines;
    bool whole_file;
    std::string expected;
  };
  // Repr-Digest and Digest are read with any header-name case, and SHA-256 is picked over MD5 or
  // SHA-512 when both are listed. Parameters after the value are ignored. Content-MD5 counts only
  // for a whole-file answer, and Content-Digest never counts. Wrong lengths, bad base64, SHA-1 and
  // unknown header names give "".
  for (const Case& c : {
           Case{"Repr-Digest: sha-256=:" + sha_b64 + ":", false, sha},
           Case{"repr-digest: sha-512=:AAAA:, sha-256=:" + sha_b64 + ":;x=1", false, sha},
           Case{"Digest: SHA-256=" + sha_b64, false, sha},
           Case{"Digest: MD5=" + md5_b64 + ",SHA-256=" + sha_b64, false, sha},
           Case{"Digest: md5=" + md5_b64, false, md5},
           Case{"Content-MD5: " + md5_b64, true, md5},
           Case{"Content-MD5: " + md5_b64, false, ""},  // a part's own digest
           Case{"Content-Digest: sha-256=:" + sha_b64 + ":", true, ""},  // also a part's
           Case{"Digest: SHA-256=" + sha_b64.substr(4), false, ""},      // too short
           Case{"Digest: SHA-256=" + md5_b64, false, ""},                // wrong length
           Case{"Digest: SHA-256=!!" + sha_b64.substr(2), false, ""},    // not base64
           Case{"Digest: SHA-1=" + sha_b64, false, ""},
           Case{"X-Digest: SHA-256=" + sha_b64, false, ""},
       }) {
    // Each case's lines are wrapped in a 206 status line and a closing blank line.
    const std::string headers = "HTTP/1.1 206 Partial Content\r\n" + c.lines + "\r\n\r\n";
    EXPECT_EQ(engine::announced_digest(headers, c.whole_file), c.expected) << c.lines;
  }
  // A kept digest is read back from the same "name:hex" form that announced_digest produces.
  ASSERT_TRUE(engine::parse_kept_digest(sha).has_value());
  // The algorithm name must be in lower case; an upper-case name is refused.
  EXPECT_EQ(engine::parse_kept_digest("SHA-256:4E4C294B331F7A2099A379BEC34B9F9FC03DC46AB465D998F4D683DA53487E6D"),
            std::nullopt);
  // Upper-case hex is taken and given back in lower case. "sha-256:" is 8 characters, hence
  // substr(8).
  EXPECT_EQ(engine::parse_kept_digest("sha-256:4E4C294B331F7A2099A379BEC34B9F9FC03DC46AB465D998F4D683DA53487E6D")->hex,
            sha.substr(8));
  // An empty text, an empty or short MD5, non-hex digits and an unknown algorithm are all refused.
  for (const char* bad : {"", "md5:", "md5:a24f1e3ef66950e1327f210e3997ba2", "sha-256:zz", "crc:1234"}) {
    EXPECT_FALSE(engine::parse_kept_digest(bad).has_value()) << bad;
  }
}

// Complete means the size the server named and, where known, the digest it announced.
TEST(FinishedFileCheck, SizeAndDigestDecide) {
  // 1000 bytes of 'a'; the sha-256 value below is the digest the check must find for exactly these
  // bytes.
  ScratchFolder folder;
  test_support::write_host_file(folder / "f", std::string(1000, 'a'));
  // The check takes the engine's Windows-form path, not the host path.
  const std::string path = platform::files::windows_path((folder / "f").string());
  const std::string sha =
      "sha-256:41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3";
  using engine::FinishedFile;
  // With no digest given, the right size alone verifies the file.
  EXPECT_EQ(engine::check_finished_file(path, 1000, ""), FinishedFile::Verified);
  EXPECT_EQ(engine::check_finished_file(path, 1000, sha), FinishedFile::Verified);
  EXPECT_EQ(engine::check_finished_file(path, 999, sha), FinishedFile::WrongSize);
  EXPECT_EQ(engine::check_finished_file(path, 1001, ""), FinishedFile::WrongSize);
  // A file that is not there is reported as WrongSize.
  EXPECT_EQ(engine::check_finished_file(path + "x", 1000, ""), FinishedFile::WrongSize);
  // A well-formed digest that does not match, or a malformed one, is WrongDigest; it is not passed
  // over.
  EXPECT_EQ(engine::check_finished_file(path, 1000, "md5:" + std::string(32, '0')),
            FinishedFile::WrongDigest);
  EXPECT_EQ(engine::check_finished_file(path, 1000, "sha-256:nonsense"), FinishedFile::WrongDigest);
  // The fourth argument is asked whether to go on; when it answers false, the result is Abandoned
  // even though size and digest would match.
  EXPECT_EQ(engine::check_finished_file(path, 1000, sha, [] { return false; }),
            FinishedFile::Abandoned);
}

// Only an exact, upper-case "!BT" at the very end is stripped: "!BT" inside a folder name stays,
// and "!bt" is not the suffix.
TEST(TaskNames, OnlyTheTrailingSuffixIsTheTemporaryOne) {
  EXPECT_EQ(engine::target_of("D:\\dl\\a!BTb\\x.zip!BT"), "D:\\dl\\a!BTb\\x.zip");
  EXPECT_EQ(engine::target_of("D:\\dl\\x.zip!bt"), "D:\\dl\\x.zip!bt");
  // FileTitleOf drops the folders, the "!BT" suffix and only the last extension, so
  // "pack.v2.zip!BT" gives "pack.v2".
  EXPECT_EQ(engine::FileTitleOf("D:\\dl\\pack.v2.zip!BT"), "pack.v2");
  EXPECT_EQ(engine::FileTitleOf("D:\\dl\\noext"), "noext");
  EXPECT_EQ(engine::FileTitleOf("plain.zip"), "plain");
}

TEST(TargetFile, MadeAtFullSizeInNewFoldersAndUndoneOnFailure) {
  ScratchFolder folder;
  const std::string base = platform::files::windows_path(folder.path().string());
  // Three levels of folders that do not exist yet, under a target named with the temporary suffix.
  const std::string file = base + "\\a\\b\\c\\x.bin!BT";
  // 1 means success: the missing folders are made and the file is set to the full 123456 bytes.
  ASSERT_EQ(engine::CreateTargetFile(file, 123456), 1);
  EXPECT_EQ(std::filesystem::file_size(folder / "a/b/c/x.bin!BT"), 123456u);
  // A negative size gives -1.
  EXPECT_EQ(engine::CreateTargetFile(base + "\\neg.bin", -5), -1);

  // A level that cannot be made: the levels this call made are removed, nothing else.
  std::filesystem::create_directories(folder / "made");
  test_support::write_host_file(folder / "made/keep", "x");
  // The 300-character level is longer than a file system allows a name to be, so making the path
  // stops there after n1 and n2 were made.
  std::string path = base + "\\made\\n1\\n2\\" + std::string(300, 'x') + "\\z";
  // The path is taken by reference and comes back ending in a backslash.
  engine::MakeDirectoryPath(path);
  EXPECT_TRUE(path.ends_with("\\"));
  // n1 and n2, made by this call, are removed again, while the folder and file that were there
  // before stay.
  EXPECT_FALSE(std::filesystem::exists(folder / "made/n1"));
  EXPECT_TRUE(std::filesystem::exists(folder / "made/keep"));
}

// ---- Whole downloads ----------------------------------------------------------------------------

TEST_F(DownloadRun, CompletesForEveryWorkerCountAndTail) {
  // The fixture serves site_ over nginx and downloads into folder_.
  NginxServer nginx(site_.path());
  struct Case {
    std::size_t size;
    int threads;
  };
  // 3 bytes is the smallest size the probe can name; 102400 * 5 splits into whole blocks.
  for (const Case& c : {Case{3, 5}, Case{100 * 1024, 5}, Case{300 * 1024 + 7, 5},
                        Case{1500 * 1024 + 1, 5}, Case{5 * 20 * kBlock, 5},
                        Case{3 * 1024 * 1024 + 3, 5}, Case{3 * 1024 * 1024 + 3, 2},
                        Case{3 * 1024 * 1024 + 3, 3}, Case{4 * 1024 * 1024, 1}}) {
    // The name carries size and worker count, and the seed is the size, so every row is a distinct
    // file.
    const std::string name = "f" + std::to_string(c.size) + "_" + std::to_string(c.threads);
    write_random_file(site_ / name, c.size, static_cast<unsigned>(c.size));
    ClearEvents();
    // Download returns the last state code reported for the task.
    EXPECT_EQ(Download(nginx.url("/" + name), name, c.threads), engine::kNotifyComplete) << name;
    EXPECT_EQ(sha256_of(folder_ / name), sha256_of(site_ / name)) << name;
    // No temporary file or resume file may be left beside the finished one.
    EXPECT_FALSE(Leftovers(name)) << name;
    // Exactly one completion report per run.
    EXPECT_EQ(CountEvents(engine::kNotifyComplete, "下载完毕"), 1) << name;
  }
}

// The size probe and the workers read the address with one parser: a scheme in capitals reaches
// the server for both (the probe once passed and every worker failed).
TEST_F(DownloadRun, AnAddressWithItsSchemeInCapitalsDownloads) {
  FaultServer server;
  std::string url = server.url("/file/caps?size=200000");
  // "http" becomes "HTTP" in the address.
  url.replace(0, 4, "HTTP");
  EXPECT_EQ(Download(url, "caps.bin", 3), engine::kNotifyComplete);
  // The fault server serves its fixed pattern; write_pattern_file produces the same bytes to
  // compare against.
  write_pattern_file(site_ / "expected", 200000);
  EXPECT_EQ(sha256_of(folder_ / "caps.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, ATargetInFoldersNotYetMadeArrives) {
  NginxServer nginx(site_.path());
  write_random_file(site_ / "deep.bin", 300 * 1024, 4);
  // The target is named with backslashes in the engine's form; the folders appear under folder_.
  EXPECT_EQ(Download(nginx.url("/deep.bin"), "new\\folders\\deep.bin"), engine::kNotifyComplete);
  EXPECT_EQ(sha256_of(folder_ / "new/folders/deep.bin"), sha256_of(site_ / "deep.bin"));
}

TEST_F(DownloadRun, FilesTheProbeCannotSizeEndCleanly) {
  NginxServer nginx(site_.path());
  // 0 and 2 bytes are below the 3 bytes the probe can name, so each run ends at the probe with no
  // file and nothing left behind.
  for (std::size_t size : {0u, 2u}) {
    const std::string name = "tiny" + std::to_string(size);
    write_random_file(site_ / name, size, 1);
    ClearEvents();
    EXPECT_EQ(Download(nginx.url("/" + name), name), engine::kNotifyProbeFailed) << size;
    EXPECT_FALSE(FileThere(name)) << size;
    EXPECT_FALSE(Leftovers(name)) << size;
  }
}

TEST_F(DownloadRun, ALargeFileArrivesWhole) {
  NginxServer nginx(site_.path());
  // About 300 MB plus 11 bytes; both copies are removed afterwards to give the space back.
  constexpr std::size_t kSize = 300u * 1000 * 1000 + 11;
  write_random_file(site_ / "large.bin", kSize, 7);
  EXPECT_EQ(Download(nginx.url("/large.bin"), "large.bin"), engine::kNotifyComplete);
  EXPECT_EQ(sha256_of(folder_ / "large.bin"), sha256_of(site_ / "large.bin"));
  std::filesystem::remove(site_ / "large.bin");
  std::filesystem::remove(folder_ / "large.bin");
}

// Replaced only by a finished download: one that fails leaves the file as it was.
TEST_F(DownloadRun, AFileAlreadyThereIsReplacedOnlyByAFinishedDownload) {
  NginxServer nginx(site_.path());
  write_random_file(site_ / "r.bin", 700 * 1024, 3);
  // The old file must survive the failed probe and be replaced only by the run that completes.
  PutFile("r.bin", "old content");
  // The address does not exist, so the probe fails before anything is written.
  EXPECT_EQ(Download(nginx.url("/missing.bin"), "r.bin"), engine::kNotifyProbeFailed);
  EXPECT_EQ(test_support::read_host_file(folder_ / "r.bin"), "old content");
  ClearEvents();
  EXPECT_EQ(Download(nginx.url("/r.bin"), "r.bin"), engine::kNotifyComplete);
  EXPECT_EQ(sha256_of(folder_ / "r.bin"), sha256_of(site_ / "r.bin"));
}

// A folder under the final name: the finished file cannot take it, and that is no success. The
// download is kept for the next start, which completes once the name is free.
TEST_F(DownloadRun, AFinishedFileThatCannotTakeItsNameIsNoSuccess) {
  NginxServer nginx(site_.path());
  write_random_file(site_ / "n.bin", 300 * 1024, 5);
  // A folder with a file inside sits where the finished file must go.
  std::filesystem::create_directories(folder_ / "n.bin");
  test_support::write_host_file(folder_ / "n.bin" / "inside", "x");
  // The download itself succeeds but ends as an error, and no completion is reported.
  EXPECT_EQ(Download(nginx.url("/n.bin"), "n.bin"), engine::kNotifyError);
  EXPECT_EQ(CountEvents(engine::kNotifyComplete, "下载完毕"), 0);
  // Both the temporary file and the resume file are kept for the next start.
  EXPECT_TRUE(FileThere("n.bin!BT"));
  EXPECT_TRUE(FileThere("n.bin!BT.Config"));
  std::filesystem::remove_all(folder_ / "n.bin");
  ClearEvents();
  // With the name free, the next start completes and leaves nothing behind.
  EXPECT_EQ(Download(nginx.url("/n.bin"), "n.bin"), engine::kNotifyComplete);
  EXPECT_EQ(sha256_of(folder_ / "n.bin"), sha256_of(site_ / "n.bin"));
  EXPECT_FALSE(Leftovers("n.bin"));
}

// The timer's autosave arriving right after the finish put the file in place (here from inside
// the completion report, which comes between the rename and the release) writes no resume file
// beside the finished one.
std::atomic<int> autosaves_at_completion{0};
// Called on each state report; only on completion does it run the autosave for the task, from
// inside that report.
void autosave_at_completion(std::int32_t id, std::int32_t code, std::string_view, std::string_view) {
  if (code != engine::kNotifyComplete) return;
  engine::autosave_progress(id);
  ++autosaves_at_completion;
}
// Progress reports are ignored here.
void no_progress(std::int32_t, std::int32_t, std::int32_t, float, float, float) {}

TEST_F(DownloadRun, NoAutosaveAfterTheFinish) {
  NginxServer nginx(site_.path());
  write_random_file(site_ / "a.bin", 700 * 1024, 9);
  // The completion report now runs the autosave.
  engine::set_callbacks(no_progress, autosave_at_completion);
  DownloadTaskSpec spec = SpecFor("a.bin", nginx.url("/a.bin"));
  spec.Size = kBlock;
  // The task is created directly so that the callbacks above are the ones in use.
  const std::int32_t id = engine_.CreateTask(spec);
  ASSERT_GT(id, 0);
  // The slot is released only after the completion report has returned.
  ASSERT_TRUE(WaitReleased(id));
  // The autosave did run once at completion, yet no resume file or temporary file is left.
  EXPECT_EQ(autosaves_at_completion, 1);
  EXPECT_EQ(sha256_of(folder_ / "a.bin"), sha256_of(site_ / "a.bin"));
  EXPECT_FALSE(FileThere("a.bin!BT.Config"));
  EXPECT_FALSE(FileThere("a.bin!BT"));
}

// Answers that are not the range asked for are errors of the worker and write nothing; worker 1
// failing before it starts the others still ends and releases the task.
TEST_F(DownloadRun, AnswersOtherThanTheRangeAreRefused) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  // Each query changes the server's answer to the request starting at offset 0 (cut_from=0), as
  // its key names.
  for (const std::string query : {"norange=1", "total=999", "nocr=1"}) {  // to worker 1
    // The name is the key before '=', for example "bad_norange".
    const std::string name = "bad_" + query.substr(0, query.find('='));
    ClearEvents();
    EXPECT_EQ(Download(server.url("/file/x?size=" + std::to_string(kSize) + "&cut_from=0&" + query), name),
              engine::kNotifyError)
        << query;
    EXPECT_FALSE(FileThere(name)) << query;
    // Task 1 has no worker still running after the error, including workers worker 1 would have
    // started.
    EXPECT_EQ(runtime_of(1).ActiveThreads, 0) << query;
    // If the temporary file exists at all, every byte is still zero, so nothing was written from
    // the refused answer.
    if (FileThere(name + "!BT")) {
      const std::string bytes = test_support::read_host_file(folder_ / (name + "!BT"));
      EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos) << "nothing written: " << query;
    }
  }
}

TEST_F(DownloadRun, AResetSegmentEndsInErrorAndTheNextRunCompletes) {
  FaultServer server;
  constexpr int kSize = 5 * 1024 * 1024 + 3;
  // kSize / 5 is 1048576 (5242883 = 5 * 1048576 + 3), so segment 3 starts at 2097152.
  const int third_start = (kSize / 5) * 2;
  // Inside the second block: workers that are done may take over the back of segment 3 before
  // its worker starts, but never leave that worker less than two blocks, so it always meets
  // the reset.
  const std::string url = server.url("/file/r?size=" + std::to_string(kSize) + "&cut_from=" +
                                     std::to_string(third_start) + "&reset=" +
                                     std::to_string(kBlock + 100));
  // The reset ends the run as an error with one network error report.
  EXPECT_EQ(Download(url, "reset.bin"), engine::kNotifyError);
  EXPECT_EQ(CountEvents(engine::kNotifyError, "搜索不到资源,可能是网络不稳定造成的,请稍后再试"), 1);
  // The reset comes 100 bytes into the third worker's second block. The first whole block is kept
  // and the partial one is dropped, so Thread3 records exactly kBlock.
  ASSERT_TRUE(FileThere("reset.bin!BT.Config"));
  const std::string config = WindowsPath("reset.bin!BT.Config");
  EXPECT_EQ(platform::files::read_profile_string(config, "Info", "Thread3", ""),
            std::to_string(kBlock));
  // A finished segment counts as done whole, its own part and any part a worker that was done
  // early took over from it (a piece) together.
  auto info = [&](const std::string& key) {
    // The "0" prefix turns a missing key into 0 instead of throwing.
    return std::stoll("0" + platform::files::read_profile_string(config, "Info", key, ""));
  };
  // For segments 1, 2 and 4, the worker's own Done plus every piece that starts inside the segment
  // must add up to its 1048576 bytes.
  for (const int other : {1, 2, 4}) {
    const std::int64_t start = std::int64_t{kSize / 5} * (other - 1);
    std::int64_t covered = info("Thread" + std::to_string(other));
    for (int piece = 1; piece <= info("Pieces"); ++piece) {
      const std::int64_t piece_start = info("Piece" + std::to_string(piece) + "Start");
      if (piece_start >= start && piece_start < start + kSize / 5) {
        covered += info("Piece" + std::to_string(piece));
      }
    }
    EXPECT_EQ(covered, kSize / 5) << "segment " << other;
  }
  ClearEvents();
  // The same address now completes from the kept state, and the file matches the pattern byte for
  // byte.
  EXPECT_EQ(Download(url, "reset.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "reset.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, AStalledSegmentTimesOutAndResumes) {
  FaultServer server;
  // The idle limit is 1.5 s, so a stall ends the read quickly.
  engine::set_range_timeouts({.connect_ms = 10000, .idle_ms = 1500});
  constexpr int kSize = 600 * 1024;  // two segments
  // The transfer starting at offset 0 stalls after two blocks.
  const std::string url = server.url("/file/s?size=" + std::to_string(kSize) +
                                     "&cut_from=0&stall=" + std::to_string(2 * kBlock));
  // The stalled read times out, and the run ends as an error without a finished file.
  EXPECT_EQ(Download(url, "stall.bin"), engine::kNotifyError);
  EXPECT_FALSE(FileThere("stall.bin"));
  // The same address is downloaded again and completes.
  EXPECT_EQ(Download(url, "stall.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "stall.bin"), sha256_of(site_ / "expected"));
}

// The resume file keeps the remote file's tag; a changed file is never completed with old bytes.
TEST_F(DownloadRun, AChangedRemoteFileStartsAfresh) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  const std::string base = "/file/c?size=" + std::to_string(kSize);
  const std::string cut = "&cut_from=0&reset=" + std::to_string(2 * kBlock);
  // The first run, tagged "one", breaks after two blocks and keeps the tag in its resume file.
  EXPECT_EQ(Download(server.url(base + "&etag=%22one%22" + cut), "c.bin"), engine::kNotifyError);
  ASSERT_TRUE(FileThere("c.bin!BT.Config"));
  EXPECT_EQ(platform::files::read_profile_string(WindowsPath("c.bin!BT.Config"), "Info", "ETag", ""),
            "\"one\"");
  ClearEvents();
  // The server now tags the file "two". The resume sends If-Range with the old tag, and the run
  // ends as an error.
  EXPECT_EQ(Download(server.url(base + "&etag=%22two%22"), "c.bin"), engine::kNotifyError);
  // The change is reported twice, once by the worker and once at the end of the run, and the kept
  // parts are discarded with no leftovers.
  EXPECT_EQ(CountEvents(engine::kNotifyError,
                        "服务器上的文件已经改变,已下载的部分作废,请重新开始下载"),
            2);  // the worker's report and the ending
  EXPECT_NE(server.last_request().find("If-Range: \"one\""), std::string::npos);
  EXPECT_FALSE(FileThere("c.bin"));
  EXPECT_FALSE(Leftovers("c.bin"));
  // A third start begins afresh with the new tag and completes.
  EXPECT_EQ(Download(server.url(base + "&etag=%22two%22"), "c.bin"), engine::kNotifyComplete);
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "c.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, PauseWithFiveWorkersSavesOnceAndResumes) {
  FaultServer server;
  constexpr int kSize = 40 * 1024 * 1024;
  // 40 MiB is large enough that the pause arrives long before the end.
  const std::string url = server.url("/file/p?size=" + std::to_string(kSize));
  DownloadTaskSpec spec = SpecFor("p.bin", url);
  spec.Size = kBlock;
  const std::int32_t id = engine_.CreateTask(spec);
  ASSERT_GT(id, 0);
  // This waits for the info report that carries worker 5's id, so all five workers are under way.
  ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "请求数据成功，线程ID：5"));
  // PauseTask takes the id as one byte.
  EXPECT_TRUE(engine_.PauseTask(static_cast<std::uint8_t>(id)));
  ASSERT_TRUE(WaitReleased(id));
  // One pause report and one resume file, and the final name is not yet taken.
  EXPECT_EQ(CountEvents(engine::kNotifyPaused, "下载被暂停"), 1);
  EXPECT_TRUE(FileThere("p.bin!BT.Config"));
  EXPECT_FALSE(FileThere("p.bin"));

  ClearEvents();
  // Starting the same spec again resumes under the same id.
  EXPECT_EQ(engine_.CreateTask(spec), id);
  EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在启动断点续传下载..."), 1);
  ASSERT_TRUE(WaitReleased(id));
  EXPECT_EQ(LastCode(), engine::kNotifyComplete);
  // A resume goes straight to the workers; the size probe message does not appear.
  EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 0) << "a resume is not probed";
  write_pattern_file(site_ / "expected", kSize);
  EXPECT_EQ(sha256_of(folder_ / "p.bin"), sha256_of(site_ / "expected"));
}

TEST_F(DownloadRun, StopAbortsTransfersAtOnce) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  // Each transfer stalls after one block.
  const std::string url =
      server.url("/file/st?size=" + std::to_string(kSize) + "&stall=" + std::to_string(kBlock));
  const std::int32_t id = engine_.CreateTask(SpecFor("st.bin", url));
  ASSERT_GT(id, 0);
  // This waits for worker 2's request report, so transfers are in their stalled reads.
  ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "请求数据成功，线程ID：2"));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(engine_.StopTask(static_cast<std::uint8_t>(id)));
  const auto took = std::chrono::steady_clock::now() - before;
  // The stop time is recorded in the test report.
  RecordProperty("stop_ms", static_cast<int>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // StopTask returns only after the stalled transfers were aborted.
  EXPECT_LT(took, std::chrono::seconds(5)) << "a stalled transfer waits 30 s unless aborted";
  // A stop removes both the temporary file and the resume file and frees the task slot.
  EXPECT_FALSE(FileThere("st.bin!BT"));
  EXPECT_FALSE(FileThere("st.bin!BT.Config"));
  EXPECT_EQ(runtime_of(id).State, engine::kStateFree);
}

// The size probe asks a server that never answers (each of its three requests would wait 30 s);
// a stop, a pause and the program's end each take effect at once all the same.
TEST_F(DownloadRun, StopPauseAndProgramEndInterruptTheSizeProbe) {
  FaultServer server;
  for (const std::string how : {"stop", "pause", "program end"}) {
    SCOPED_TRACE(how);
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(SpecFor("probe.bin", server.url("/stall-headers")));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "正在获取文件大小..."));
    // The probe's request is already waiting on the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the request is out
    const auto before = std::chrono::steady_clock::now();
    if (how == "stop") {
      EXPECT_TRUE(engine_.StopTask(static_cast<std::uint8_t>(id)));
      // The stop report is already counted when StopTask returns.
      EXPECT_EQ(CountEvents(engine::kNotifyStopped, "下载被停止！"), 1);
    } else if (how == "pause") {
      EXPECT_TRUE(engine_.PauseTask(static_cast<std::uint8_t>(id)));
      // A pause releases the task asynchronously, so this waits up to 20000 ms.
      EXPECT_TRUE(WaitReleased(id, 20000));
      EXPECT_EQ(LastCode(), engine::kNotifyPaused);
    } else {
      // Shutdown ends every task, the probe included.
      EXPECT_TRUE(engine_.Shutdown(window_));
    }
    const auto took = std::chrono::steady_clock::now() - before;
    // The property is named by the first word: "stop_ms", "pause_ms" or "program_ms".
    RecordProperty(how.substr(0, how.find(" ")) + "_ms", static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, std::chrono::seconds(2));
    // After Shutdown the engine is set up again for the next round.
    if (how == "program end") Initialise();
    EXPECT_FALSE(Leftovers("probe.bin"));
    // An interrupted probe is never reported as a failed probe.
    for (const StateEvent& event : StateEvents()) EXPECT_NE(event.code, engine::kNotifyProbeFailed);
  }
}

// ---- The resume file is trusted only for its own download ----------------------------------------

class ResumeTrust : public DownloadRun {};

// For each case a genuine resume file is made and one value in it is edited. The start must refuse
// it with one error report, leave victim.txt untouched, and still let the next start begin afresh.
TEST_F(ResumeTrust, UnusableFilesAreRefusedAndNeverBlockTheTarget) {
  NginxServer nginx(site_.path());
  constexpr int kSize = 20 * 1024 * 1024;  // long enough for a pause right after the start
  write_random_file(site_ / "t.bin", kSize, 11);
  PutFile("victim.txt", "keep me");
  struct Case {
    const char* key;
    std::string value;
  };
  // The edits: a local name pointing at another file or at the final name, worker counts of 200
  // and 0, a negative or over-long Done for segment 2, an address with a CR in it, and a size of
  // 0.
  const std::vector<Case> cases = {
      {"LocatName", WindowsPath("victim.txt")},
      {"LocatName", WindowsPath("t.bin")},
      {"InitThreadCount", "200"},
      {"InitThreadCount", "0"},
      {"Thread2", "-2147483648"},
      {"Thread2", std::to_string(kSize / 5 + 1)},
      {"DownUrl", "http://a/\rX-Evil: 1"},
      {"Size", "0"},
  };
  for (const Case& c : cases) {
    // A genuine resume file, from a pause right after the start.
    DownloadTaskSpec spec = SpecFor("t.bin", nginx.url("/t.bin"));
    spec.Size = kBlock;
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(spec);
    ASSERT_GT(id, 0);
    // This waits for the report that the connection for this task id succeeded, then pauses.
    ASSERT_TRUE(WaitForEvent(engine::kNotifyInfo, "连接成功，下载开始，任务ID：" + std::to_string(id)));
    engine_.PauseTask(static_cast<std::uint8_t>(id));
    ASSERT_TRUE(WaitReleased(id));
    ASSERT_TRUE(FileThere("t.bin!BT.Config")) << "paused before the end";
    // Edited as bytes: the profile writer itself refuses a value with a line break.
    std::string text = test_support::read_host_file(folder_ / "t.bin!BT.Config");
    // The CRLF before the key and the "=" after it match only that exact key, so "Thread2=" does
    // not match "Thread2CRC32C=".
    const std::string line = "\r\n" + std::string(c.key) + "=";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << c.key;
    const std::size_t value_at = at + line.size();
    // Only the value is replaced, up to the end of its line.
    text.replace(value_at, text.find("\r\n", value_at) - value_at, c.value);
    test_support::write_host_file(folder_ / "t.bin!BT.Config", text);
    ClearEvents();
    // -1 means the resume file was refused and no task was started.
    EXPECT_EQ(engine_.CreateTask(spec), -1) << c.key << "=" << c.value;
    EXPECT_EQ(CountEvents(engine::kNotifyError, "断点持续失败，原因：配置文件不存在，或被改过！"), 1)
        << c.key;
    EXPECT_EQ(test_support::read_host_file(folder_ / "victim.txt"), "keep me") << c.key;
    EXPECT_FALSE(FileThere("victim.txt!BT.Config"));
    // Not blocked: the next start begins afresh and completes.
    ClearEvents();
    EXPECT_EQ(Download(nginx.url("/t.bin"), "t.bin"), engine::kNotifyComplete) << c.key;
    // The fresh start shows the probe message once.
    EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 1) << c.key;
    EXPECT_EQ(sha256_of(folder_ / "t.bin"), sha256_of(site_ / "t.bin")) << c.key;
    // The finished file is removed so the next case starts from nothing.
    std::filesystem::remove(folder_ / "t.bin");
  }
}

// A paused download whose temporary file was swapped for a link to a file outside the download
// folder: the resume writes nothing through the link.
TEST_F(ResumeTrust, ATemporaryFileSwappedForALinkIsNeverWrittenThrough) {
  FaultServer server;
  constexpr int kSize = 3 * 1024 * 1024;
  const std::string url = server.url("/file/l?size=" + std::to_string(kSize));
  // Segment 2, which starts at kSize / 5, is reset after one block, so the run ends with a resume
  // file.
  const std::string reset = "&cut_from=" + std::to_string(kSize / 5) + "&reset=" + std::to_string(kBlock);
  EXPECT_EQ(Download(url + reset, "l.bin"), engine::kNotifyError);
  ASSERT_TRUE(FileThere("l.bin!BT.Config"));
  const std::filesystem::path outside = site_ / "outside.bin";
  test_support::write_host_file(outside, std::string(kSize, 'k'));
  std::filesystem::remove(folder_ / "l.bin!BT");
  // The temporary file becomes a symlink to a file of kSize 'k' bytes outside folder_.
  std::filesystem::create_symlink(outside, folder_ / "l.bin!BT");
  ClearEvents();
  // The resume must not complete through the link.
  EXPECT_NE(Download(url, "l.bin"), engine::kNotifyComplete);
  EXPECT_FALSE(FileThere("l.bin"));
  const std::string bytes = test_support::read_host_file(outside);
  // The outside file keeps every byte and its length.
  EXPECT_EQ(bytes.find_first_not_of('k'), std::string::npos) << "written through the link";
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(kSize));
}

// ---- What is on the disk must be what the resume file says was written ---------------------------

// Every segment stalls after a few blocks and times out, so the run ends as an error with the same
// known progress in each of five segments; the saved resume file is then edited (or the file's
// bytes changed) as a hand or another run might.
TEST_F(ResumeTrust, TheBytesOnDiskMustMatchWhatTheResumeFileRecorded) {
  FaultServer server;
  engine::set_range_timeouts({.connect_ms = 10000, .idle_ms = 1500});
  constexpr int kSize = 5 * 1024 * 1024 + 3;
  // Each segment writes three whole blocks before its stall.
  constexpr int kWritten = 3 * kBlock;
  // 1048576; the last segment has 3 bytes more.
  constexpr int kSegment = kSize / 5;
  const std::string url = server.url("/file/k?size=" + std::to_string(kSize));
  write_pattern_file(site_ / "expected", kSize);
  const std::string config = "k.bin!BT.Config";
  // set_key writes into the Info section of the resume file.
  auto set_key = [&](const char* key, const std::string& value) {
    ASSERT_TRUE(platform::files::write_profile_string(WindowsPath(config), "Info", key, value));
  };
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool resumes;
  };
  const std::vector<Case> cases = {
      {"unchanged", [] {}, true},
      {"paused with 5 workers, thread count edited to 3",
       [&] {
         // The worker count lives in the Task section, not Info. Three no longer matches the five
         // segments on disk.
         ASSERT_TRUE(platform::files::write_profile_string(WindowsPath(config), "Task",
                                                           "InitThreadCount", "3"));
       },
       false},
      {"a Done raised to the full segment", [&] { set_key("Thread2", std::to_string(kSegment)); },
       false},
      {"a byte changed inside a written part",
       [&] {
         std::fstream file(folder_ / "k.bin!BT", std::ios::in | std::ios::out | std::ios::binary);
         // Offset kSegment * 3 + 100 is 100 bytes into segment 4, inside the blocks it recorded as
         // written.
         file.seekp(kSegment * 3 + 100);
         file.put('\x7f');
       },
       false},
      {"written by an older program (no checksums), unchanged",
       [&] {
         // Every ThreadNCRC32C line is removed together with its CRLF, so the file carries no
         // checksums at all.
         std::string text = test_support::read_host_file(folder_ / config);
         for (int n = 1; n <= 5; ++n) {
           const std::string line = "Thread" + std::to_string(n) + "CRC32C=";
           const std::size_t at = text.find(line);
           if (at != std::string::npos) text.erase(at, text.find("\r\n", at) + 2 - at);
         }
         EXPECT_EQ(text.find("CRC32C"), std::string::npos);
         test_support::write_host_file(folder_ / config, text);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEvents();
    // Each case starts from a run that stalls and ends as an error with kWritten recorded for
    // segments 1, 3 and 5.
    ASSERT_EQ(Download(url + "&stall=" + std::to_string(kWritten), "k.bin"), engine::kNotifyError);
    ASSERT_TRUE(FileThere(config));
    for (const char* key : {"Thread1", "Thread3", "Thread5"}) {
      ASSERT_EQ(platform::files::read_profile_string(WindowsPath(config), "Info", key, ""),
                std::to_string(kWritten));
    }
    c.edit();
    DownloadTaskSpec spec = SpecFor("k.bin", url);
    spec.Size = kBlock;
    ClearEvents();
    const std::int32_t id = engine_.CreateTask(spec);
    // An id above 0 means the resume was accepted; only cases marked as resuming may get there,
    // and they must complete without a probe.
    if (id > 0) {
      ASSERT_TRUE(WaitReleased(id));
      EXPECT_TRUE(c.resumes) << "resumed from a resume file that does not match the disk";
      EXPECT_EQ(LastCode(), engine::kNotifyComplete);
      EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 0) << "resumed";
    } else {
      EXPECT_FALSE(c.resumes);
      // A refusal returns -1, reports once, and deletes the resume file so that it cannot block
      // the next start.
      EXPECT_EQ(id, -1);
      EXPECT_EQ(CountEvents(engine::kNotifyError, "断点持续失败，原因：配置文件不存在，或被改过！"), 1);
      EXPECT_FALSE(FileThere(config));
      // The next start begins afresh.
      ClearEvents();
      EXPECT_EQ(Download(url, "k.bin"), engine::kNotifyComplete);
      EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 1);
    }
    // Whichever way it went, the finished file is the server's pattern with nothing left beside
    // it.
    EXPECT_EQ(sha256_of(folder_ / "k.bin"), sha256_of(site_ / "expected"));
    EXPECT_FALSE(Leftovers("k.bin"));
    std::filesystem::remove(folder_ / "k.bin");
  }
}

// ---- A digest the server announces is the last word on the finished file -------------------------

constexpr char kDigestMismatch[] =
    "文件校验失败,与服务器公布的摘要不符,已下载的文件作废,请重新开始下载";

TEST_F(DownloadRun, AnAnnouncedDigestDecidesWhetherTheFileIsComplete) {
  FaultServer server;
  struct Case {
    const char* form;
    bool wrong;
    int size;
    bool completes;
  };
  // 3 MiB plus 5 bytes gets five workers, by the thread-count table.
  constexpr int kLarge = 3 * 1024 * 1024 + 5;  // five workers
  // 60 KiB plus 5 bytes is below 101 KiB, so one worker fetches the whole file and Content-MD5
  // then describes all of it.
  constexpr int kSmall = 60 * 1024 + 5;        // one worker: its answer is the whole file
  for (const Case& c : {Case{"repr-sha256", false, kLarge, true},
                        Case{"repr-sha256", true, kLarge, false},
                        Case{"digest-sha256", false, kLarge, true},
                        Case{"digest-sha256", true, kLarge, false},
                        Case{"digest-md5", false, kLarge, true},
                        Case{"digest-md5", true, kLarge, false},
                        Case{"content-md5", false, kSmall, true},
                        Case{"content-md5", true, kSmall, false},
                        // Each part's own MD5 says nothing about the file.
                        Case{"content-md5", false, kLarge, true}}) {
    // For example "d_digest-md5_wrong3145733"; each row downloads to its own name.
    const std::string name = std::string("d_") + c.form + (c.wrong ? "_wrong" : "") +
                             std::to_string(c.size);
    SCOPED_TRACE(name);
    ClearEvents();
    const std::string url = server.url("/file/d?size=" + std::to_string(c.size) +
                                       "&digest=" + c.form + (c.wrong ? "&wrong_digest=1" : ""));
    // A wrong digest turns a download that is otherwise whole into an error.
    EXPECT_EQ(Download(url, name), c.completes ? engine::kNotifyComplete : engine::kNotifyError);
    if (c.completes) {
      write_pattern_file(site_ / "expected", static_cast<std::size_t>(c.size));
      EXPECT_EQ(sha256_of(folder_ / name), sha256_of(site_ / "expected"));
      EXPECT_EQ(CountEvents(engine::kNotifyError, kDigestMismatch), 0);
    } else {
      // A rejected file is reported once, is not reported complete, and is not left under its
      // name.
      EXPECT_EQ(CountEvents(engine::kNotifyError, kDigestMismatch), 1);
      EXPECT_EQ(CountEvents(engine::kNotifyComplete, "下载完毕"), 0);
      EXPECT_FALSE(FileThere(name));
    }
    EXPECT_FALSE(Leftovers(name));
  }
}

// A run that ends early keeps the announced digest in its resume file; the resumed run checks
// against it even when the server no longer announces one.
TEST_F(DownloadRun, AnAnnouncedDigestIsKeptForTheResumedRun) {
  FaultServer server;
  engine::set_range_timeouts({.connect_ms = 10000, .idle_ms = 1500});
  constexpr int kSize = 3 * 1024 * 1024 + 5;
  const std::string url = server.url("/file/kd?size=" + std::to_string(kSize));
  for (const bool wrong : {false, true}) {
    SCOPED_TRACE(wrong);
    ClearEvents();
    // The first run stalls after two blocks while the server announces a SHA-256 (right or, in the
    // second round, wrong), so the run ends as an error.
    EXPECT_EQ(Download(url + "&stall=" + std::to_string(2 * kBlock) + "&digest=repr-sha256" +
                           (wrong ? "&wrong_digest=1" : ""),
                       "kd.bin"),
              engine::kNotifyError);
    ASSERT_TRUE(FileThere("kd.bin!BT.Config"));
    // The resume file keeps that digest in its "sha-256:hex" form.
    EXPECT_TRUE(platform::files::read_profile_string(WindowsPath("kd.bin!BT.Config"), "Info",
                                                     "Digest", "")
                    .starts_with("sha-256:"));
    ClearEvents();
    // The resumed address announces no digest, yet the kept one still decides: it completes when
    // the digest was right and fails when it was wrong.
    EXPECT_EQ(Download(url, "kd.bin"), wrong ? engine::kNotifyError : engine::kNotifyComplete);
    EXPECT_EQ(CountEvents(engine::kNotifyInfo, "正在获取文件大小..."), 0) << "resumed";
    EXPECT_EQ(CountEvents(engine::kNotifyError, kDigestMismatch), wrong ? 1 : 0);
    EXPECT_EQ(FileThere("kd.bin"), !wrong);
    EXPECT_FALSE(Leftovers("kd.bin"));
    // The finished file is removed so that the second round starts from nothing.
    std::filesystem::remove(folder_ / "kd.bin");
  }
}

}  // namespace
