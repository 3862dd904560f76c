// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names on their way into the libraries.
//
// The engine receives file names as UTF-8. A name that the C library's
// locale encoding can represent is handed to FFmpeg as it is and opened by
// FFmpeg's own file protocol. Any other name travels as
// "unicode:utf8:" + name and is opened by the engine itself: an AVIOContext
// over open(2) (read, write, seek, size), so that such files open and are
// written correctly even when the process runs under the "C" locale.
// Names with a known protocol prefix ("http:", "pipe:", ...) and names
// already in the "unicode:" form pass unchanged.
//
// A name that a user gave as a file is always a local file, whatever its
// characters: "pipe:clip.mp4" is the file of that name in the current
// folder, not standard input. OpenInputContext / CloseInputContext (inputs)
// and OpenOutputIO / CloseOutputIO (the pb of an output context) therefore
// open every name through the engine's own I/O, and SetLocalFileIO makes
// the files a format opens by itself (image sequences, playlists) go the
// same way. The naming rule above is for names the program builds itself.
#ifndef QUILLOR_INSIDE_ENGINE
#error "This header is the engine's own; other libraries include its public headers."
#endif

#include <string>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVDictionary;

namespace quillor {

extern const char kUnicodeFilePrefix[]; // "unicode:utf8:"

// True when the name must travel in the "unicode:utf8:" form under the
// current locale.
bool NeedsUnicodeName(const std::string &utf8Name);

// The naming rule: the name the libraries get for a UTF-8 file name.
std::string MapFileNameForLibrary(const std::string &utf8Name);

// The name the libraries get for a file a user named: always the
// "unicode:utf8:" form, so that no protocol prefix in it takes effect.
std::string LocalFileNameForLibrary(const std::string &utf8Name);

// Makes a format context open the further files it needs by itself through
// the engine's I/O when their names are in the "unicode:utf8:" form.
void SetLocalFileIO(AVFormatContext *ctx);

// The reverse rule: a library name back to the UTF-8 file name.
std::string MapFileNameFromLibrary(const std::string &libraryName);

// True for a name in the "unicode:utf8:" form.
bool IsUnicodeFileName(const std::string &libraryName);

// Opens the engine's own I/O for a "unicode:utf8:" name. flags are
// AVIO_FLAG_READ, AVIO_FLAG_WRITE or AVIO_FLAG_READ_WRITE; writing creates
// or truncates the file. Returns 0 or a negative AVERROR code.
int OpenUnicodeIO(AVIOContext **pb, const std::string &libraryName, int flags);
// True for a context made by OpenUnicodeIO.
bool IsUnicodeIO(const AVIOContext *pb);
// Flushes, closes the file and frees the context; *pb becomes null.
// Returns 0 or the first error (for example a failed final write).
int CloseUnicodeIO(AVIOContext **pb);

// avformat_open_input for a UTF-8 file name, read as a local file. *ctx
// may hold a context allocated by the caller (with its flags set) or be
// null. On failure the context is freed and *ctx is null, as with
// avformat_open_input. With asLocalFile false the name is a URL the
// program built itself ("http://..."): the naming rule applies and the
// libraries' protocols open it.
int OpenInputContext(AVFormatContext **ctx, const std::string &utf8Name, const AVInputFormat *format,
                     AVDictionary **options, bool asLocalFile = true);
// avformat_close_input that also closes the engine's own I/O.
void CloseInputContext(AVFormatContext **ctx);

// Opens the output I/O for a UTF-8 file name, written as a local file
// through the engine's own I/O. Returns 0 or a negative AVERROR code.
int OpenOutputIO(AVIOContext **pb, const std::string &utf8Name, int flags, AVDictionary **options = nullptr);
// An output I/O writing into `fd`, an open file of the caller's that the
// context then owns (closed with it, also on failure).
int OpenOutputIOOnFile(AVIOContext **pb, int fd);
// From here on, the writes of an output made by the engine's I/O go out on
// a thread of their own (WriteBehind.h). Worth it where writing is a good
// share of the work, as in a rewrap; an encoder that fills the cores would
// only have one more thread to share them with. Nothing for other
// contexts.
void StartWritingBehind(AVIOContext *pb);
// Closes an output I/O opened by OpenOutputIO.
int CloseOutputIO(AVIOContext **pb);

} // namespace quillor
