#pragma once
// Runs the real program through the shell, its standard output and error apart.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace testing_harness {

struct ProgramRun {
  int code;
  std::string out;  // stdout only
  std::string err;
};

/// `ballpit ARGS` with `env` ("NAME=value ...") before it; stderr goes through `errFile`.
inline ProgramRun RunBallpit(const std::string& args, const std::filesystem::path& errFile, const std::string& env = "") {
  const std::string cmd = env + " " + std::string(BALLPIT_BINARY) + " " + args + " 2>'" + errFile.string() + "'";
  ProgramRun r{-1, {}, {}};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ostringstream err;
  if (FILE* f = std::fopen(errFile.c_str(), "r")) {
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f)) err.write(buf.data(), static_cast<std::streamsize>(n));
    std::fclose(f);
  }
  r.err = err.str();
  return r;
}

}  // namespace testing_harness
