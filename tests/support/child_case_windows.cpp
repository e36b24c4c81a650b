/*
 * Starts a test case as a new process of this program. Its environment is the orders followed by
 * this process's own, and the process handle, cast to long long, is kept as the handle, with -1
 * meaning none. Killing ends the process with kKilledExitCode, which wait() turns into -1.
 */
#include <windows.h>

#include <string>

#include "tests/support/child_case.h"

namespace test_support {
namespace {

constexpr UINT kKilledExitCode = 0xDEAD;

std::wstring wide(const std::string& text) {
  std::wstring out(text.size(), L'\0');
  // Each UTF-8 byte gives at most one UTF-16 unit, so a buffer of text.size() is enough; a failed
  // conversion leaves an empty string.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           out.data(), static_cast<int>(out.size()));
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::wstring own_program() {
  std::wstring path(32768, L'\0');
  // GetModuleFileNameW returns the number of characters written, which trims the buffer to the
  // path.
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// This process's environment with the orders put in front (the first of a name wins), as the
// block CreateProcessW takes.
std::wstring environment_with(const ChildOrders& orders) {
  std::wstring block;
  for (const auto& [name, value] : orders) block += wide(name) + L"=" + wide(value) + L'\0';
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry && *entry; entry += std::wcslen(entry) + 1) {
    block += entry;
    block += L'\0';
  }
  if (own) ::FreeEnvironmentStringsW(own);
  // An empty string after the last entry ends the block.
  block += L'\0';
  return block;
}

HANDLE handle_of(long long handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }

}  // namespace

ChildCase::ChildCase(const std::string& test_case, const ChildOrders& orders) {
  const std::wstring program = own_program();
  // The quoted program path is the child's first argument; CreateProcessW may write into the
  // command line, so it stays a mutable buffer.
  std::wstring command = L"\"" + program + L"\" --gtest_filter=" + wide(test_case) + L" --gtest_brief=1";
  std::wstring environment = environment_with(orders);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process)) {
    // handle_ stays -1, so started() is false.
    return;
  }
  ::CloseHandle(process.hThread);
  handle_ = static_cast<long long>(reinterpret_cast<std::intptr_t>(process.hProcess));
}

ChildCase::~ChildCase() {
  if (handle_ != -1) {
    kill();
    wait();
  }
}

void ChildCase::kill() {
  if (handle_ != -1) ::TerminateProcess(handle_of(handle_), kKilledExitCode);
}

int ChildCase::wait() {
  if (handle_ == -1) return -1;
  const HANDLE process = handle_of(handle_);
  // Cleared before waiting, so a later wait() or the destructor does not touch the closed handle.
  handle_ = -1;
  DWORD code = kKilledExitCode;
  const bool ended = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  return ended && code != kKilledExitCode ? static_cast<int>(code) : -1;
}

}  // namespace test_support
