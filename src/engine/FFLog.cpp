// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFLog.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "FFLoad.h"
#include "FFmpegException.h"
#include "MainThreadQueue.h"

namespace quillor {

// Starts at 32, which LevelFromLibrary maps to 32 / 8 + 1 = 5 (llInfo). Both logger constructors
// read it for their first level, and ApplyLogLevel overwrites it.
std::atomic<int> LibraryLogThreshold{32};

namespace {

// Indexed by TLogLevel ordinal, so kLevelNames[llQuiet] is "quiet" and kLevelNames[llDebug] is
// "debug". LevelName and SetLogLevelByName both rely on this order.
const char *const kLevelNames[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};

// The current logger and the one GetLogger made when nobody else did.
std::mutex &loggerMutex()
{
    static std::mutex m;
    return m;
}
// Guarded by loggerMutex(). It points either at a logger its creator owns or at the object held by
// autoLogger().
TFFLogger *g_current = nullptr;
std::unique_ptr<TFFLogger> &autoLogger()
{
    static std::unique_ptr<TFFLogger> logger;
    return logger;
}

// Line assembly of the hook, guarded by one lock.
struct HookState {
    std::mutex lock;
    std::map<std::uint32_t, std::string> pending; // thread id -> text without its line feed yet
    std::string lastPiece;
    int repeatCount = 0;
};
HookState &hookState()
{
    // Allocated once and never deleted, so a hook call that arrives during static destruction
    // still finds a valid lock and map.
    static HookState *state = new HookState; // outlives every logging thread
    return *state;
}

// Formats into a 2048-byte stack buffer first. When vsnprintf reports n >= 2048, it formats again
// into a string of n + 1 bytes and trims the terminator. Each pass needs its own va_copy because a
// va_list that one vsnprintf has consumed cannot be read again. A format error (n < 0) gives empty
// text.
std::string formatV(const char *format, va_list args)
{
    char small[2048];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, n);
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    big.resize(n);
    return big;
}

std::string contextPrefix(void *context)
{
    if (!context)
        return {};
    // The av_log convention: a log context's first member is its AVClass pointer.
    const AVClass *cls = *static_cast<const AVClass **>(context);
    if (!cls)
        return {};
    auto itemName = [](void *ctx, const AVClass *c) {
        // item_name wins over class_name, and a null name becomes empty text.
        const char *name = c->item_name ? c->item_name(ctx) : c->class_name;
        return name ? name : "";
    };
    char buf[512];
    std::string prefix;
    // Builds "[name @ ADDRESS]", with the address as 16 hex digits. When the class gives a parent
    // offset and that parent has a class, "[parent @ ADDRESS] " goes in front, so a nested context
    // shows two bracketed groups.
    if (cls->parent_log_context_offset) {
        void *parent = *reinterpret_cast<void **>(static_cast<char *>(context) + cls->parent_log_context_offset);
        const AVClass *parentClass = parent ? *static_cast<const AVClass **>(parent) : nullptr;
        if (parent && parentClass) {
            std::snprintf(buf, sizeof buf, "[%s @ %016" PRIXPTR "] ", itemName(parent, parentClass),
                          reinterpret_cast<std::uintptr_t>(parent));
            prefix = buf;
        }
    }
    std::snprintf(buf, sizeof buf, "[%s @ %016" PRIXPTR "]", itemName(context, cls),
                  reinterpret_cast<std::uintptr_t>(context));
    prefix += buf;
    return prefix;
}

} // namespace

int LevelToLibrary(TLogLevel level)
{
    // Example: llWarning (4) gives 24, llQuiet (0) gives -8 and llDebug (7) gives 48.
    return (static_cast<int>(level) - 1) * 8;
}

TLogLevel LevelFromLibrary(int libraryLevel)
{
    // Examples: -8 gives 0 (quiet), 24 gives 4 (warning), 36 gives 5 (info), 40 gives 6 (verbose),
    // 56 gives 8 and is clamped to llDebug, and -16 gives -1 and is clamped to llQuiet.
    int v = libraryLevel / 8 + 1; // C++ division truncates toward zero
    if (v < llQuiet)
        v = llQuiet;
    if (v > llDebug)
        v = llDebug;
    return static_cast<TLogLevel>(v);
}

const char *LevelName(TLogLevel level)
{
    // An ordinal outside 0..7 yields empty text instead of reading past the array.
    return level >= llQuiet && level <= llDebug ? kLevelNames[level] : "";
}

std::uint32_t CurrentLogThreadId()
{
    // The kernel thread id is also the key of the per-thread pending text in LogHook.
    return static_cast<std::uint32_t>(::gettid());
}

TFFLogger::TFFLogger()
    : logLevel_(LevelFromLibrary(LibraryLogThreshold.load()))
{
    // Declared before the lock, so an auto-created logger taken out here is destroyed only after
    // the mutex is released. Its destructor locks loggerMutex, which is not recursive, so freeing
    // it under the lock would deadlock.
    std::unique_ptr<TFFLogger> replaced;
    std::unique_lock lock(loggerMutex());
    // Only an auto-created logger is replaced. A logger some caller created makes the check below
    // throw, and the unique_lock releases the mutex during unwinding.
    if (g_current && g_current->autoCreated_) {
        replaced = std::move(autoLogger());
        g_current = nullptr;
    }
    if (g_current)
        throw std::logic_error("Allow creating only one instance of TFFLogger.");
    g_current = this;
    // The replaced logger's destructor takes the lock: free it after.
    lock.unlock();
}

// This constructor does not register itself. GetLogger does that while it already holds
// loggerMutex, which the public constructor would try to lock again.
TFFLogger::TFFLogger(AutoTag)
    : logLevel_(LevelFromLibrary(LibraryLogThreshold.load())), autoCreated_(true)
{
}

TFFLogger::~TFFLogger()
{
    std::lock_guard lock(loggerMutex());
    // The pointer is cleared only when this logger is the current one, so destroying another
    // logger leaves the current one in place.
    if (g_current == this)
        g_current = nullptr;
}

TFFLogger &GetLogger()
{
    std::lock_guard lock(loggerMutex());
    if (!g_current) {
        autoLogger().reset(new TFFLogger(TFFLogger::AutoTag{}));
        g_current = autoLogger().get();
    }
    return *g_current;
}

void TFFLogger::SetLogLevel(TLogLevel level)
{
    // exchange returns the previous level, so the library threshold is pushed only on a real
    // change.
    if (logLevel_.exchange(level) != level)
        ApplyLogLevel();
}

void TFFLogger::SetLogLevelByName(const std::string &name)
{
    int libraryLevel = 0;
    bool found = false;
    // Names are matched without regard to letter case and go through LevelToLibrary. For example,
    // "Info" becomes 32, which LevelFromLibrary turns back into llInfo.
    for (int i = llQuiet; i <= llDebug; ++i) {
        if (strcasecmp(name.c_str(), kLevelNames[i]) == 0) {
            libraryLevel = LevelToLibrary(static_cast<TLogLevel>(i));
            found = true;
            break;
        }
    }
    if (!found) {
        try {
            // stoi reads a leading decimal number and throws when there is none, which becomes
            // FFmpegException. Numbers are clamped afterwards, so "99" gives llDebug.
            libraryLevel = std::stoi(name);
        } catch (const std::exception &) {
            throw FFmpegException("Invalid log level \"" + name + "\"");
        }
    }
    SetLogLevel(LevelFromLibrary(libraryLevel));
}

void TFFLogger::InstallLogHook()
{
    // Does nothing unless both entry points are bound. The hook is installed before the threshold
    // is applied.
    if (!ff().av_log_set_callback || !ff().av_log_set_level)
        return;
    ff().av_log_set_callback(&LogHook);
    ApplyLogLevel();
}

void TFFLogger::ApplyLogLevel()
{
    if (!ff().av_log_set_level)
        return;
    // Keeps LogHook's early filter in step with the level the library itself uses.
    LibraryLogThreshold = LevelToLibrary(LogLevel());
    ff().av_log_set_level(LibraryLogThreshold.load());
}

void TFFLogger::LogMessage(const void *sender, TLogLevel level, const std::string &text)
{
    const TLogLevel threshold = LogLevel();
    // Verbose messages pass at any level but quiet. At llInfo, an llVerbose message is delivered
    // and an llDebug one is not.
    if (level <= threshold || (level == llVerbose && threshold != llQuiet))
        Deliver(sender, CurrentLogThreadId(), level, text);
}

void TFFLogger::LogFormatted(const void *sender, TLogLevel level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatV(format, args);
    va_end(args);
    LogMessage(sender, level, text);
}

void TFFLogger::Deliver(const void *sender, std::uint32_t threadId, TLogLevel level, const std::string &text)
{
    // A copy of OnLog is taken, and the [&] capture stays valid because send waits until the main
    // thread has run the handler.
    TLogEvent handler = OnLog;
    if (!handler)
        return;
    if (TriggerEventInMainThread)
        MainThreadQueue::instance().send([&] { handler(sender, threadId, level, text); });
    else
        handler(sender, threadId, level, text);
}

void LogHook(void *context, int libraryLevel, const char *format, va_list args)
{
    // A relaxed load is enough for this early filter. The comparison uses library numbers, so at
    // threshold 32 a message at 40 is dropped here, unlike the verbose exception in LogMessage.
    if (libraryLevel > LibraryLogThreshold.load(std::memory_order_relaxed))
        return;
    const std::uint32_t thread = CurrentLogThreadId();
    std::vector<std::string> lines;
    {
        HookState &s = hookState();
        std::lock_guard lock(s.lock);
        // operator[] creates an empty entry for a thread the first time it logs.
        std::string &pending = s.pending[thread];
        std::string piece = formatV(format, args);
        // Only the first piece of a line gets the context prefix, so continuation pieces are
        // appended bare.
        const bool startsLine = pending.empty();
        if (startsLine)
            piece = contextPrefix(context) + piece;
        // Only a whole line counts as a repeat: the end of another thread's
        // line that happens to equal the last piece must still end it.
        if (startsLine && !piece.empty() && piece.back() == '\n' && piece == s.lastPiece) {
            // A repeat is only counted: nothing is appended, delivered or stored as lastPiece.
            ++s.repeatCount;
            return;
        }
        pending += piece;
        // The first different piece after a run of repeats emits the summary first. For example,
        // three identical lines give repeatCount 2, and the next line is preceded by "Last message
        // repeated 2 times".
        if (s.repeatCount > 0) {
            lines.push_back("    Last message repeated " + std::to_string(s.repeatCount) + " times");
            s.repeatCount = 0;
        }
        // The stored piece includes the prefix, so a line only counts as a repeat when it comes
        // from the same context address.
        s.lastPiece = std::move(piece);
        std::size_t start = 0;
        // Splits off every finished line and keeps the text after the last line feed pending. For
        // example, "ab\ncd" delivers "ab" and leaves "cd".
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.push_back(pending.substr(start, lf - start));
        pending.erase(0, start);
    }
    if (lines.empty())
        return;
    // Delivered after the lock is released: the main thread may be logging
    // while this thread waits for it.
    try {
        // May create the auto logger when none exists. Every line from this call, the repeat
        // summary included, is delivered at this call's level.
        TFFLogger &logger = GetLogger();
        const TLogLevel level = LevelFromLibrary(libraryLevel);
        for (const std::string &line : lines)
            logger.Deliver(&logger, thread, level, line);
    } catch (...) {
        // A handler's failure must not unwind into the library.
    }
}

void ResetLogHookState()
{
    // Takes the same lock as LogHook, so it never interleaves with line assembly.
    HookState &s = hookState();
    std::lock_guard lock(s.lock);
    s.pending.clear();
    s.lastPiece.clear();
    s.repeatCount = 0;
}

} // namespace quillor
