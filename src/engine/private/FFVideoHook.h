// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Video hook modules: shared objects that the option "vhook" loads into a
// task to see and change every decoded picture before it is filtered,
// scaled and encoded.
//
// The option's value names the module file followed by its arguments,
// split at "|" when the text contains one, else at blanks:
//     vhook  "/opt/hooks/watermark.so|-f|logo.png"
//     vhook  "/opt/hooks/invert.so"
// A name without a "/" is looked for by the dynamic linker's search; the
// module's own dependencies may be found beside it through its RPATH
// ($ORIGIN). A module stays loaded until its task is destroyed.
//
// Calling convention (C linkage, the platform's default calling
// convention). A module exports exactly these three functions:
//
//   int  Configure(void **context, int argc, char *argv[]);
//       Called once when the option is applied. argv[0] is the module
//       file as given, argv[1..argc-1] its arguments; the strings live
//       only during the call. The module may store anything in *context
//       (null on entry). Returns 0 on success; any other value refuses the
//       hook (the task logs "Failed to Configure <file>" and the option
//       fails).
//
//   void Process(void *context, QuillorHookPicture *picture, int64_t pts);
//       Called on the thread that runs the task for every decoded picture
//       that the task encodes, in order, as stored in the input (before it
//       is turned upright, filtered and scaled), as packed 24-bit B, G, R
//       bytes, top row first. With several modules each sees the picture
//       the one before it left. The module may change the pixels in place
//       (not the size). pts is the picture's time in microseconds on the
//       output's clock.
//
//   void Release(void *context);
//       Called once when the task is destroyed, with the context that
//       Configure left.
//
// struct QuillorHookPicture, as the module must declare it:
//   typedef struct QuillorHookPicture {
//       uint8_t *data;     /* first byte of the top row */
//       int stride;        /* bytes from one row to the next */
//       int width, height; /* pixels */
//       int bitsPerPixel;  /* always 24 */
//   } QuillorHookPicture;
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillor {

extern "C" {
struct QuillorHookPicture {
    std::uint8_t *data;
    int stride;
    int width, height;
    int bitsPerPixel;
};
}

class TVideoHookModule {
public:
    // Loads and configures a module; null with the reason (the loader's
    // text, a missing export, or the Configure failure) otherwise.
    // logSender is what "Failed to Configure %s" is logged for.
    static std::shared_ptr<TVideoHookModule> Load(const std::string &optionValue, const void *logSender,
                                                  std::string &reason);
    ~TVideoHookModule();
    TVideoHookModule(const TVideoHookModule &) = delete;
    TVideoHookModule &operator=(const TVideoHookModule &) = delete;

    void Process(QuillorHookPicture &picture, std::int64_t pts);

    // The module file and arguments as the value gave them.
    static std::vector<std::string> SplitArguments(const std::string &optionValue);

private:
    TVideoHookModule() = default;
    using ConfigureFn = int (*)(void **, int, char **);
    using ProcessFn = void (*)(void *, QuillorHookPicture *, std::int64_t);
    using ReleaseFn = void (*)(void *);
    void *handle_ = nullptr;
    void *context_ = nullptr;
    ConfigureFn configure_ = nullptr;
    ProcessFn process_ = nullptr;
    ReleaseFn release_ = nullptr;
};

} // namespace quillor
