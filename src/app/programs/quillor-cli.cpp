// SPDX-License-Identifier: GPL-3.0-or-later
// quillor-cli: the window's engine and flows without the window.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "CliCommands.h"
#include "CliInterrupt.h"
#include "CliProgramFolder.h"
#include "CliReport.h"
#include "ProcessMemory.h"
#include "Utf8Text.h"

namespace {

#ifndef QUILLOR_CLI_DOWNLOAD_IN_PROCESS
// The download command needs the script engine and the toolkit's event
// loop, and linking those into quillor-cli made every conversion pay for
// their start-up (about 15 ms and 6 MB each run). The command is a program
// of its own in the program folder, started in this process's place with
// the same arguments.
constexpr char kDownloadProgram[] = "quillor-cli-download";
char **g_argv = nullptr;

int runDownloadProgram(const std::vector<std::string> &)
{
    const std::string path = quillor::cli::ProgramFolder() + "/" + kDownloadProgram;
    std::fflush(nullptr);
    g_argv[0] = const_cast<char *>(path.c_str());
    ::execv(path.c_str(), g_argv);
    std::fprintf(stderr, "quillor-cli: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}
#endif

struct Command {
    const char *name;
    int (*run)(const std::vector<std::string> &args);
    const char *usage;
    const char *help; // what `help COMMAND` adds below the usage
};

// One row per command; each command lives in programs/cli_<name>.cpp.
const Command kCommands[] = {
    {"version", quillor::cli::version, "version", "Prints the program's version.\n"},
    {"presets", quillor::cli::presets, "presets",
     "Lists every preset of every output format: class, format, preset number and\n"
     "description, separated by tabs.\n"},
    {"probe", quillor::cli::probe, "probe [--thumbnails] [--log] FILE...",
     "Probes each file as the input list does and prints its duration, bit rates\n"
     "and picture size. --thumbnails also makes the thumbnail from the middle of\n"
     "each video; --log prints the engine's log lines.\n"},
    {"convert", quillor::cli::convert,
     "convert --class video|device|audio --format NAME --preset N [--join] [--jobs N] [--start T] [--end T] --out DIR FILE...",
     "Converts each FILE (with --join: all of them into one output) with a preset\n"
     "of `presets` into the folder DIR, --jobs N files at once (0, the default:\n"
     "one per core; a file whose encoder fills the cores by itself runs alone).\n"
     "--start and --end convert only that part of each FILE (seconds, or\n"
     "h:mm:ss with an optional fraction); they cannot be used with --join.\n"
     "Prints every output and every failure;\n"
     "exit status 0 when every file was converted, 1 otherwise, 2 for bad\n"
     "arguments.\n"},
#ifdef QUILLOR_CLI_DOWNLOAD_IN_PROCESS
    {"download", quillor::cli::download, "download --out DIR [--prefer|--no-prefer] LINK...",
     "Downloads the video of each LINK into DIR in the stored quality order\n"
     "(--prefer / --no-prefer: try the other qualities when the first fails, or\n"
     "not). Prints every saved file and the counts; exit status 0 when every\n"
     "link was saved, 1 otherwise, 2 for bad arguments.\n"},
#else
    {"download", runDownloadProgram, "download --out DIR [--prefer|--no-prefer] LINK...", nullptr},
#endif
};

const Command *findCommand(const char *name)
{
    for (const Command &c : kCommands)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

void printUsage(std::FILE *out)
{
    std::fputs("usage: quillor-cli [--json] COMMAND [ARGS...]\n"
               "       quillor-cli --help | --version | help COMMAND\n"
               "\n"
               "Converts audio and video files and downloads videos, as the Quillor window does.\n"
               "\n"
               "commands:\n",
               out);
    for (const Command &c : kCommands)
        std::fprintf(out, "  %s\n", c.usage);
    std::fputs("\n"
               "options:\n"
               "  -h, --help   show this help (after a command: that command's help)\n"
               "  --version    show the version\n"
               "  --json       one JSON object per line for every event of a run\n"
               "  --           end of the options: what follows are names and links\n"
               "\n"
               "On a terminal a run shows one progress line with percent, speed and time left.\n",
               out);
}

int printCommandHelp(const Command &c)
{
#ifndef QUILLOR_CLI_DOWNLOAD_IN_PROCESS
    if (!c.help) // the download program tells its own
        return c.run({});
#endif
    std::printf("usage: quillor-cli %s\n\n%s", c.usage, c.help);
    return 0;
}

int printVersion()
{
    return quillor::cli::version({});
}
} // namespace

int main(int argc, char **argv)
{
#ifndef QUILLOR_CLI_DOWNLOAD_IN_PROCESS
    g_argv = argv;
#endif
    quillor::UseSmallPagesOnly();
    // A file-size limit (RLIMIT_FSIZE) makes the write that crosses it fail
    // with EFBIG, which the task reports; the signal would kill the program
    // and leave its files half-written.
    std::signal(SIGXFSZ, SIG_IGN);
    quillor::cli::InstallInterruptHandling(argc, argv);
    bool json = false;
    int i = 1;
    // Options before the command.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (a == "--version")
            return printVersion();
        if (a == "--json") {
            json = true;
            continue;
        }
        if (a == "--") {
            ++i;
            break;
        }
        std::fprintf(stderr, "quillor-cli: unknown option \"%s\"\n", quillor::PrintableText(a).c_str());
        printUsage(stderr);
        return 2;
    }
    if (i >= argc) {
        printUsage(stderr);
        return 2;
    }
    const char *name = argv[i++];
    if (std::strcmp(name, "help") == 0) {
        if (i >= argc) {
            printUsage(stdout);
            return 0;
        }
        if (const Command *c = findCommand(argv[i]))
            return printCommandHelp(*c);
        std::fprintf(stderr, "quillor-cli: unknown command \"%s\"\n", quillor::PrintableText(argv[i]).c_str());
        printUsage(stderr);
        return 2;
    }
    const Command *command = findCommand(name);
    if (!command) {
        std::fprintf(stderr, "quillor-cli: unknown command \"%s\"\n", quillor::PrintableText(name).c_str());
        printUsage(stderr);
        return 2;
    }

    // The program's own options may follow the command too; "--" ends them
    // and goes on to the command, which treats what follows as names.
    std::vector<std::string> args;
    bool options = true;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && (a == "--help" || a == "-h"))
            return printCommandHelp(*command);
        if (options && a == "--json") {
            json = true;
            continue;
        }
        if (a == "--")
            options = false;
        args.push_back(a);
    }
    quillor::cli::report().setMode(quillor::cli::Reporter::choose(json, stdout));
    return command->run(args);
}
