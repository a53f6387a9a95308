// The bookmark file reader on Windows: started suspended, put in a job
// object that holds it to its limits and ends it with the app, and only
// then let run. It talks over two named pipes, used overlapped on the app's
// side so that one thread sends, receives and keeps the deadline.

#include "app/platform/reader_launch.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "app/platform/windows/programs.h"

namespace tessaravine::app::platform {

namespace {

// The exit code of a reader the app ended; the reader itself never returns it.
constexpr UINT kEndedByApp = ERROR_CANCELLED;
constexpr DWORD kPipeBuffer = 64 * 1024;
constexpr DWORD kLargestPiece = 1 << 20;

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::string os_error(const std::string& what) { return what + ": os error " + std::to_string(GetLastError()); }

// A handle, closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// One direction of the connection: the app's end and the reader's, which
// becomes its standard input or output.
struct Pipe {
  Handle app;
  Handle reader;
};

std::atomic<unsigned> pipes_made{0};

// A pipe of one instance that only this machine may open: once the reader's
// end is open nothing else can connect, and a stranger who connected first
// makes that open fail.
Result<Pipe, std::string> make_pipe(bool reader_writes) {
  const std::wstring name = L"\\\\.\\pipe\\tessaravine-reader-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(pipes_made.fetch_add(1));
  Pipe pipe;
  pipe.app = Handle(CreateNamedPipeW(name.c_str(),
                                     (reader_writes ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) |
                                         FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                     kPipeBuffer, kPipeBuffer, 0, nullptr));
  if (!pipe.app) return os_error("Cannot connect to the bookmark file reader");
  // Inheritable, but only the reader inherits it: start() lists the handles
  // it passes on.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe.reader = Handle(CreateFileW(name.c_str(), reader_writes ? GENERIC_WRITE : GENERIC_READ, 0, &inheritable,
                                   OPEN_EXISTING, 0, nullptr));
  if (!pipe.reader) return os_error("Cannot connect to the bookmark file reader");
  return pipe;
}

// The job that holds the reader: its memory and processor time for this
// file, no error dialog when it crashes, and its end when the job's last
// handle closes, so a reader never outlives the app.
Result<Handle, std::string> make_job(const ReaderLimits& limits) {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return os_error("Cannot limit the bookmark file reader");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
                                          JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                          JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  // In units of 100 nanoseconds.
  info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = static_cast<LONGLONG>(limits.cpu_seconds * 10'000'000);
  info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.address_space);
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof(info))) {
    return os_error("Cannot limit the bookmark file reader");
  }
  return job;
}

// The list of handles a new process inherits, and nothing else of ours.
class InheritedHandles {
 public:
  InheritedHandles(HANDLE first, HANDLE second) : handles_{first, second} {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    memory_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof(handles_), nullptr,
                                   nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }

  // None when the list could not be made.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  HANDLE handles_[2];
  std::vector<char> memory_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// One overlapped read or write on a pipe end at a time. Dropped while one
// is under way, it cancels it and waits, so the buffer outlives it.
class PipeIo {
 public:
  explicit PipeIo(HANDLE pipe) : pipe_(pipe), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
  }
  PipeIo(const PipeIo&) = delete;
  PipeIo& operator=(const PipeIo&) = delete;
  ~PipeIo() {
    if (!pending_) return;
    CancelIoEx(pipe_, &overlapped_);
    DWORD moved = 0;
    GetOverlappedResult(pipe_, &overlapped_, &moved, TRUE);
  }

  bool usable() const { return static_cast<bool>(event_); }
  bool pending() const { return pending_; }
  // Whether the operation under way has finished.
  bool finished() const { return pending_ && WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0; }
  HANDLE event() const { return event_.get(); }

  // Start an operation; false when it failed at once. One that completes
  // at once still sets the event, so every operation ends through finish().
  bool read(char* data, DWORD size) { return started(ReadFile(pipe_, data, size, nullptr, &overlapped_)); }
  bool write(const char* data, DWORD size) { return started(WriteFile(pipe_, data, size, nullptr, &overlapped_)); }

  // The bytes the finished operation moved; false when it failed (a broken
  // pipe: the other end closed).
  bool finish(DWORD& moved) {
    pending_ = false;
    return GetOverlappedResult(pipe_, &overlapped_, &moved, FALSE) != FALSE;
  }

 private:
  bool started(BOOL done) {
    pending_ = done != FALSE || GetLastError() == ERROR_IO_PENDING;
    return pending_;
  }

  HANDLE pipe_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

class WindowsReader final : public LaunchedReader {
 public:
  WindowsReader(Handle job, Handle process, Handle request, Handle reply, std::uint64_t cpu_seconds)
      : job_(std::move(job)),
        process_(std::move(process)),
        request_(std::move(request)),
        reply_(std::move(reply)),
        cpu_limit_(static_cast<LONGLONG>(cpu_seconds * 10'000'000)) {}
  ~WindowsReader() override {
    if (!ended_) end(true);
  }

  ReaderExchange exchange(std::string_view header, std::string_view body,
                          const std::function<bool(std::string_view)>& take, ReaderClock::time_point deadline) override;

  ReaderEnd end(bool kill) override {
    request_.reset();
    reply_.reset();
    if (kill) TerminateJobObject(job_.get(), kEndedByApp);
    WaitForSingleObject(process_.get(), INFINITE);
    ended_ = true;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return {ReaderEnd::How::failed, -1};
    if (code == 0) return {ReaderEnd::How::clean, 0};
    if (code == kEndedByApp || used_its_processor_time()) return {ReaderEnd::How::limit, code};
    return {ReaderEnd::How::failed, code};
  }

 private:
  // The system ends a process past its time without a code of its own to
  // say so; the job's accounting does.
  bool used_its_processor_time() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &accounting, sizeof(accounting),
                                   nullptr)) {
      return false;
    }
    return accounting.TotalUserTime.QuadPart >= cpu_limit_;
  }

  Handle job_;
  Handle process_;
  Handle request_;
  Handle reply_;
  LONGLONG cpu_limit_;
  bool ended_ = false;
};

ReaderExchange WindowsReader::exchange(std::string_view header, std::string_view body,
                                       const std::function<bool(std::string_view)>& take,
                                       ReaderClock::time_point deadline) {
  const std::size_t total = header.size() + body.size();
  std::size_t sent = 0;
  std::vector<char> buffer(kLargestPiece);
  // After the buffer: dropped first, they end what is under way.
  PipeIo sending(request_.get());
  PipeIo receiving(reply_.get());
  if (!sending.usable() || !receiving.usable()) return ReaderExchange::broken;

  // The next piece of the request; the end of it once all went or the reader
  // stopped reading (its messages say why).
  const auto send_next = [&] {
    if (sent < total) {
      const std::string_view next = sent < header.size() ? header.substr(sent) : body.substr(sent - header.size());
      if (sending.write(next.data(), static_cast<DWORD>(std::min<std::size_t>(next.size(), kLargestPiece)))) return;
    }
    request_.reset();
  };
  send_next();
  if (!receiving.read(buffer.data(), kLargestPiece)) return ReaderExchange::ended;
  for (;;) {
    const auto left = deadline - ReaderClock::now();
    if (left <= ReaderClock::duration::zero()) return ReaderExchange::timed_out;
    const HANDLE events[2] = {receiving.event(), sending.event()};
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    const DWORD woke = WaitForMultipleObjects(sending.pending() ? 2 : 1, events, FALSE,
                                              static_cast<DWORD>(std::min<long long>(wait_ms, 60'000)));
    if (woke == WAIT_FAILED) return ReaderExchange::broken;
    if (sending.finished()) {
      DWORD moved = 0;
      if (sending.finish(moved)) {
        sent += moved;
        send_next();
      } else {
        request_.reset();
      }
    }
    if (receiving.finished()) {
      DWORD got = 0;
      if (!receiving.finish(got)) return ReaderExchange::ended;
      if (got > 0 && !take(std::string_view(buffer.data(), got))) return ReaderExchange::broken;
      if (!receiving.read(buffer.data(), kLargestPiece)) return ReaderExchange::ended;
    }
  }
}

}  // namespace

std::optional<std::filesystem::path> program_beside_this_one(std::string_view name) {
  const auto exe = windows::running_program();
  if (!exe) return std::nullopt;
  auto program = exe->parent_path() / std::filesystem::path(std::string(name) + ".exe");
  const DWORD attributes = GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return program;
}

Result<std::unique_ptr<LaunchedReader>, std::string> LaunchedReader::start(const std::filesystem::path& program,
                                                                           const ReaderLimits& limits) {
  auto request = make_pipe(false);
  if (!request) return std::move(request).error();
  auto reply = make_pipe(true);
  if (!reply) return std::move(reply).error();
  auto job = make_job(limits);
  if (!job) return std::move(job).error();
  const InheritedHandles inherited(request->reader.get(), reply->reader.get());
  if (inherited.list() == nullptr) return os_error("Cannot start the bookmark file reader " + utf8(program));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = request->reader.get();
  startup.StartupInfo.hStdOutput = reply->reader.get();
  startup.lpAttributeList = inherited.list();
  // The full path, so no search decides which program runs.
  std::wstring command_line = windows::quote_argument(program.wstring());
  PROCESS_INFORMATION started{};
  // Suspended until it is in its job: it runs nothing outside the limits.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &started)) {
    return os_error("Cannot start the bookmark file reader " + utf8(program));
  }
  Handle process(started.hProcess);
  const Handle thread(started.hThread);
  if (!AssignProcessToJobObject(job->get(), process.get())) {
    std::string error = os_error("Cannot limit the bookmark file reader");
    TerminateProcess(process.get(), kEndedByApp);
    WaitForSingleObject(process.get(), INFINITE);
    return error;
  }
  // Should it not run, closing the job ends it.
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    return os_error("Cannot start the bookmark file reader " + utf8(program));
  }
  // The reader's ends are its own now: with ours closed, its exit ends the
  // connection.
  request->reader.reset();
  reply->reader.reset();
  return std::unique_ptr<LaunchedReader>(std::make_unique<WindowsReader>(
      std::move(*job), std::move(process), std::move(request->app), std::move(reply->app), limits.cpu_seconds));
}

// ---- In the reader program ----

// It inherited only its two pipe ends (start() lists them) and a closed
// pipe fails a write rather than ending the process: nothing to do.
void ready_reader_process() {}

// The job the app put it in holds the limits.
void limit_reader_process(const ReaderLimits& /*limits*/) {}

bool read_request(char* data, std::size_t size) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(in, data, static_cast<DWORD>(std::min<std::size_t>(size, kLargestPiece)), &got, nullptr) ||
        got == 0) {
      return false;
    }
    data += got;
    size -= got;
  }
  return true;
}

bool write_reply(std::string_view bytes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestPiece)), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace tessaravine::app::platform
