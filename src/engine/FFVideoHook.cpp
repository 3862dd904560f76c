// SPDX-License-Identifier: GPL-3.0-or-later
#include "FFVideoHook.h"

#include "FFLog.h"

#include <dlfcn.h>

namespace quillor {

// If the value holds any '|', items are split only on '|', so they may contain spaces. Otherwise
// they are split on spaces and tabs. Empty items are dropped: "m.so a||b c" gives "m.so a" and "b
// c".
std::vector<std::string> TVideoHookModule::SplitArguments(const std::string &value)
{
    std::vector<std::string> parts;
    const bool pipes = value.find('|') != std::string::npos;
    std::string item;
    auto flush = [&] {
        if (!item.empty())
            parts.push_back(item);
        item.clear();
    };
    for (char c : value) {
        if (pipes ? c == '|' : (c == ' ' || c == '\t'))
            flush();
        else
            item += c;
    }
    flush();
    return parts;
}

std::shared_ptr<TVideoHookModule> TVideoHookModule::Load(const std::string &value, const void *logSender,
                                                         std::string &reason)
{
    std::vector<std::string> args = SplitArguments(value);
    if (args.empty()) {
        reason = "no module file given";
        return nullptr;
    }
    std::shared_ptr<TVideoHookModule> m(new TVideoHookModule);
    // Clears any earlier dlerror text, so the call after a failed dlopen reports this failure.
    dlerror();
    m->handle_ = dlopen(args[0].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle_) {
        const char *e = dlerror();
        reason = e ? e : args[0] + ": cannot be loaded";
        return nullptr;
    }
    m->configure_ = reinterpret_cast<ConfigureFn>(dlsym(m->handle_, "Configure"));
    m->process_ = reinterpret_cast<ProcessFn>(dlsym(m->handle_, "Process"));
    m->release_ = reinterpret_cast<ReleaseFn>(dlsym(m->handle_, "Release"));
    for (auto [fn, name] : {std::pair<bool, const char *>{m->configure_ != nullptr, "Configure"},
                            {m->process_ != nullptr, "Process"},
                            {m->release_ != nullptr, "Release"}})
        if (!fn) {
            reason = args[0] + ": the module does not export \"" + name + "\"";
            // Release is cleared so the destructor never calls it for a module whose Configure did
            // not run or did not succeed. The destructor still closes the handle when m goes out
            // of scope.
            m->release_ = nullptr; // nothing was configured
            return nullptr;
        }
    // argv points into the strings held in args and ends with a null entry. args outlives the
    // Configure call.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (m->configure_(&m->context_, int(args.size()), argv.data()) != 0) {
        GetLogger().LogFormatted(logSender, llError, "Failed to Configure %s\n", args[0].c_str());
        reason = "Failed to Configure " + args[0];
        m->release_ = nullptr;
        return nullptr;
    }
    return m;
}

// Release runs before dlclose because release_ points into the loaded module.
TVideoHookModule::~TVideoHookModule()
{
    if (release_)
        release_(context_);
    if (handle_)
        dlclose(handle_);
}

// Valid only on a module returned by Load, where process_ has been checked to be non-null.
void TVideoHookModule::Process(QuillorHookPicture &picture, std::int64_t pts) { process_(context_, &picture, pts); }

} // namespace quillor
