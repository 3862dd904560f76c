// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option handler's vocabulary as one table. Each row says once what a
// name takes, which setting it changes, when that setting goes back to its
// default, what it is for and which field of the encoder's records feeds
// it; the handler, the resets after an input or output is opened, the
// records' way in and the lists of names all come from these rows.
// Not for use outside the engine.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include "FFTaskOptions.h"
#include "FFmpegImpl.h"

#include <span>
#include <string>

namespace quillor {

enum class OptionValueKind {
    None,      // the value is not read
    Flag,      // "0" is false, any other text (the empty one too) true
    Integer,   // decimal text, 32 bits
    Integer64, // decimal text, 64 bits
    Real,      // decimal number
    Time,      // the library's duration or date syntax
    Text,      // taken as written
    Structured // a text with a syntax of its own (see the row's help)
};

// When the setting a row makes goes back to its default.
enum class OptionScope {
    Task,       // stays in force for every later file, or keeps no setting
    NextInput,  // used up by the next input opened
    NextOutput, // used up by the next output opened
    NextFile,   // used up by the next file opened, input or output
};

struct OptionRow {
    const char *name; // exact, case-sensitive
    OptionValueKind kind;
    OptionScope scope;
    // Applies a value; throws FFmpegException on a bad one. Null for a
    // name that is accepted and ignored (the handler logs so).
    void (*apply)(TCustomFFmpeg::Impl &task, const std::string &value);
    // Restores what apply sets to its defaults; null for a row that keeps
    // no setting of its own.
    void (*reset)(TaskOptionState &options);
    const char *help;
    // The field of the encoder's input or output record that feeds this
    // row: it goes into the row's setting as the value it is, when the
    // record has it set. Null for rows no record field feeds.
    void (*fromInput)(TCustomFFmpeg::Impl &task, const TInputOptions &record) = nullptr;
    void (*fromOutput)(TCustomFFmpeg::Impl &task, const TOutputOptions &record) = nullptr;
};

// Every row, in the order of the documented vocabulary; names are unique.
std::span<const OptionRow> OptionRows();
// The row of a name, or null (the name is then a library option).
const OptionRow *FindOptionRow(const std::string &name);
// Puts back the settings that opening an input (or an output) uses up.
void ResetAfterInput(TaskOptionState &options);
void ResetAfterOutput(TaskOptionState &options);

// The encoder's records taken in: every field the
// record has set goes into the setting its row fills, the fields that are
// library options to the libraries; throws FFmpegException on a value a
// row refuses. Neither touches ExtOptions, the stream choices, the target
// or the hooks, which the encoder applies in their own places.
void TakeInputRecord(TCustomFFmpeg::Impl &task, const TInputOptions &record);
void TakeOutputRecord(TCustomFFmpeg::Impl &task, const TOutputOptions &record);
// The frame size of the next output's video, as "s" sets it.
void SetFrameSize(TCustomFFmpeg::Impl &task, TFrameSize size);

} // namespace quillor
