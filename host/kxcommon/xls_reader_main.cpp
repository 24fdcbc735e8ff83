// kxxlsread: reads one workbook and writes its rows to standard output. libkxCommon runs it
// as a separate process because FreeXL can read past its buffers on a malformed file; here
// such a file can at worst end this process, never the host.
//   kxxlsread <query> <path>
// Exit 0 with the cells (cell_stream.h), 2 with "ERR <reason>" (a wrong command line: 2 with
// the usage on standard error), or 4 with "ERR <reason>" when the sheet named is not in the
// workbook.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "data/command_line.h"
#include "host/kxcommon/cell_stream.h"
#include "host/kxcommon/workbook_reader.h"

namespace {

int Fail(const std::string& why, int code = 2) {
  std::fputs(("ERR " + why).c_str(), stdout);
  return code;
}

void Limit(int resource, rlim_t value) {
  rlimit limit{value, value};
  setrlimit(resource, &limit);
}

const kx::data::CommandHelp kHelp = {
    "kxxlsread", "usage: kxxlsread <query> <path>\n",
    "Reads one workbook for libkxCommon, which runs it as a separate process, and writes its\n"
    "cells to standard output. Exit status: 0 read, 2 not read (\"ERR <reason>\" on standard\n"
    "output) or a wrong command line, 3 the output could not be written, 4 the sheet named is\n"
    "not in the workbook (\"ERR <reason>\" too).\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = kx::data::AnswerHelpOrVersion(argc, argv, kHelp)) return *answered;
  if (argc != 3) return kx::data::WrongCommandLine(kHelp);
    // A crafted file must not take the machine's memory or time with it.
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer maps terabytes of shadow memory, so an address-space cap breaks it.
  Limit(RLIMIT_AS, rlim_t{4} << 30);
#endif
  Limit(RLIMIT_CPU, 120);
  std::string why;
  const auto query = kx::host::workbook::ParseQuery(argv[1], &why);
  if (!query) return Fail(why);
  kx::host::workbook::Cells cells;
  kx::host::workbook::ReadFailure failure = kx::host::workbook::ReadFailure::kNone;
  if (!kx::host::workbook::Read(argv[2], *query, cells, &why, &failure)) {
    return Fail(why, failure == kx::host::workbook::ReadFailure::kNoSuchSheet
                         ? kx::host::workbook::kExitNoSuchSheet
                         : 2);
  }
  const std::string out = kx::host::workbook::EncodeCells(cells);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 3;
  return std::fflush(stdout) == 0 ? 0 : 3;
}
