/*
 * Runs the probe program through the wineRun command and turns its output into one SystemAnswer
 * per path. AskSystem writes the list file once, then starts a ProbeProcess at the first
 * unanswered index. Each line read from the pipe is split at tabs, checked against that index and
 * stored. When the child crashes, hangs or ends early, the current file gets that outcome and a
 * new child starts one file further on. Output that breaks the line protocol throws instead of
 * being recorded as a verdict.
 */
#include "tests/differential/SystemProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace Differential {
namespace {

// Wine's first start in a prefix sets the prefix up, which takes far longer than any file.
constexpr std::chrono::seconds StartTimeout{300};
// Counts failures in a row: the first and second are retried, the third throws. A "ready" sets the
// count back to zero.
constexpr int MostFailedStarts = 3;

// Owns one child and the read end of its pipe. Leaving the scope by break, continue or exception
// kills and reaps the child, so two probes of one AskSystem call do not overlap.
class ProbeProcess {
 public:
  ProbeProcess(const ProbeCommand& command, const std::string& listFile, std::size_t first, const std::string& locale) {
    int pipeFds[2];
    // Close-on-exec keeps the child from inheriting the two original descriptors; the copy made on
    // its standard output lacks the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    out_ = pipeFds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Wine's and the shell's complaints (a locale this machine lacks, say) are kept aside and
    // shown only when the probe will not start.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (listFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The actions run in the order added: a relative listFile + ".err" is opened from this
    // process's directory, before the child moves to workingDirectory.
    posix_spawn_file_actions_addchdir_np(&actions, command.workingDirectory.c_str());

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      // Inherited locale entries go first, LC_ALL and categories such as LC_CTYPE alike, so that
      // the two added below have no rival of the same name.
      if (entry.rfind("LANG=", 0) == 0 || entry.rfind("LC_", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("LANG=" + locale);
    env.push_back("LC_ALL=" + locale);
    std::vector<char*> envp;
    // These pointers reach into the strings of env, so env must be complete by now: a later
    // push_back could move them.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string firstText = std::to_string(first);
    std::vector<std::string> args = {command.wineRun, command.probe, listFile, firstText};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, command.wineRun.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // A constructor that throws gets no destructor call, so the read end is closed by hand here.
    if (error != 0) {
      ::close(out_);
      throw std::runtime_error("cannot start " + command.wineRun + ": " + std::strerror(error));
    }
  }

  // A child that has already ended keeps its pid until waitpid, so the kill does not reach a
  // stranger.
  ~ProbeProcess() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }

  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  // The next whole line, nothing at the end of the output, or nothing after timeout (timedOut
  // tells which).
  std::optional<std::string> line(std::chrono::milliseconds timeout, bool& timedOut) {
    timedOut = false;
    // One deadline covers the whole line, so a child that trickles out bytes without a newline
    // cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The buffer is searched before polling because one read may bring several lines; what
      // follows the newline stays for the next call.
      const auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        return std::nullopt;
      }
      pollfd p{out_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      // The next turn finds no time left and sets timedOut.
      if (ready == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      // At the end of the output timedOut stays false, which AskSystem records as a crash. An
      // unfinished last line is dropped.
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Empty parts are kept: "0\tok\t\t\t-", a file without a version, still gives the five parts
// AskSystem demands.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// "bd04" gives the bytes 0xbd and 0x04. An odd last digit is ignored, and a pair such as "zz"
// makes std::stoul throw.
std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// "<offset>,<length>,<record>,<head>", or "-".
void ParseValue(const std::string& text, SystemAnswer& answer) {
  if (text == "-") return;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // A value of length zero has an empty record but keeps its commas, so "0,0,,00" still counts as
  // four.
  if (parts.size() != 4) throw std::runtime_error("the probe's value is garbled: " + text);
  answer.hasValue = true;
  answer.valueOffset = std::stoul(parts[0]);
  answer.valueLength = std::stoul(parts[1]);
  answer.record = FromHex(parts[2]);
  answer.head = FromHex(parts[3]);
}

// "crash" is not among these: AskSystem handles it earlier, as that line has two parts and no
// answer.
SystemAnswer::Outcome OutcomeOf(const std::string& status) {
  if (status == "ok") return SystemAnswer::Outcome::Answered;
  if (status == "oversize") return SystemAnswer::Outcome::Oversize;
  if (status == "overrun") return SystemAnswer::Outcome::Overrun;
  if (status == "outside") return SystemAnswer::Outcome::Outside;
  if (status == "unwritten") return SystemAnswer::Outcome::Unwritten;
  throw std::runtime_error("the probe gave an unknown status: " + status);
}

}  // namespace

std::vector<SystemAnswer> AskSystem(const ProbeCommand& command, const std::vector<std::string>& windowsPaths,
                                    const std::string& listFile, const std::string& locale) {
  {
    // The inner scope closes the file before a probe opens it. A path's line number is its index
    // in windowsPaths, so a path must not contain a line break.
    std::ofstream list(listFile, std::ios::trunc);
    for (const std::string& path : windowsPaths) list << path << "\r\n";
    if (!list) throw std::runtime_error("cannot write " + listFile);
  }
  std::vector<SystemAnswer> answers(windowsPaths.size());
  std::size_t next = 0;
  int failedStarts = 0;
  while (next < windowsPaths.size()) {
    ProbeProcess process(command, listFile, next, locale);
    bool timedOut = false;
    const auto ready = process.line(StartTimeout, timedOut);
    if (!ready || *ready != "ready") {
      // A wineserver shutting down as the probe starts is no verdict on any file: try again,
      // a few times.
      if (++failedStarts < MostFailedStarts) continue;
      std::ifstream err(listFile + ".err");
      const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
      throw std::runtime_error("the probe did not start under Wine (" + command.probe + "): " + said);
    }
    failedStarts = 0;
    for (;;) {
      const auto line = process.line(command.fileTimeout, timedOut);
      if (!line) {
        // Down or hung on the file after the last answer: that file is the system's failure.
        answers.at(next).outcome = timedOut ? SystemAnswer::Outcome::Hung : SystemAnswer::Outcome::Crashed;
        ++next;
        break;
      }
      if (*line == "done") {
        next = windowsPaths.size();
        break;
      }
      const std::vector<std::string> parts = Split(*line);
      const std::size_t index = std::strtoul(parts[0].c_str(), nullptr, 10);
      // Answers must follow the list without gaps. strtoul gives 0 for text that is no number, so
      // the count of parts catches a stray line without tabs while next is 0.
      if (index != next || parts.size() < 2) throw std::runtime_error("the probe answered out of turn: " + *line);
      // The probe ends itself after this line. A crash on file 3 moves next to 4, and the new
      // process is told to begin there.
      if (parts[1] == "crash") {
        answers[index].outcome = SystemAnswer::Outcome::Crashed;
        ++next;
        break;
      }
      if (parts.size() != 5) throw std::runtime_error("the probe's answer is garbled: " + *line);
      answers[index].outcome = OutcomeOf(parts[1]);
      answers[index].system = parts[2];
      answers[index].build = parts[3];
      ParseValue(parts[4], answers[index]);
      ++next;
    }
  }
  return answers;
}

}  // namespace Differential
