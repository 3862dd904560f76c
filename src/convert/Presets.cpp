// SPDX-License-Identifier: GPL-3.0-or-later
#include "Presets.h"

namespace quillor {

// Encoder options written one per line as key=value and separated by CRLF; they ask for the
// baseline profile at level 30 with crf 24. MP4 presets 0, 1 and 3 and every row of iPod, iPhone,
// AppleTV, iPad and Android carry it as ExtOptions, and kTables gives it to those five formats'
// shared params through withBlock.
const std::string_view kOptionBlockA =
    "flags=+loop\r\n"
    "cmp=+chroma\r\n"
    "deblockalpha=0\r\n"
    "deblockbeta=0\r\n"
    "crf=24\r\n"
    "refs=1\r\n"
    "coder=0\r\n"
    "me_range=16\r\n"
    "subq=5\r\n"
    "partitions=+parti4x4+parti8x8+partp8x8\r\n"
    "g=250\r\n"
    "keyint_min=25\r\n"
    "level=30\r\n"
    "profile=baseline\r\n"
    "qmin=10\r\n"
    "qmax=51\r\n"
    "trellis=2\r\n"
    "sc_threshold=40\r\n"
    "i_qfactor=0.71\r\n";

// A second set of key=value lines separated by CRLF, for the main profile at level 21 with two
// reference frames, one B-frame and maxrate and bufsize of 4M. Every PSP row and MP4 presets 5 to
// 8 carry it, all of them with the "psp" file format, and kTables makes it the PSP format's shared
// ExtOptions together with that format name.
const std::string_view kOptionBlockB =
    "flags=+loop\r\n"
    "cmp=+chroma\r\n"
    "partitions=+parti4x4+partp8x8+partb8x8\r\n"
    "me_method=umh\r\n"
    "subq=5\r\n"
    "trellis=1\r\n"
    "refs=2\r\n"
    "bf=1\r\n"
    "coder=1\r\n"
    "me_range=16\r\n"
    "g=300\r\n"
    "keyint_min=25\r\n"
    "sc_threshold=40\r\n"
    "i_qfactor=0.71\r\n"
    "bt=64k\r\n"
    "maxrate=4M\r\n"
    "bufsize=4M\r\n"
    "rc_eq='blurCplx^(1-qComp)'\r\n"
    "qcomp=0.6\r\n"
    "qmin=10\r\n"
    "qmax=51\r\n"
    "qdiff=4\r\n"
    "level=21\r\n"
    "profile=main";

namespace {

// One row per preset index, in the order of the preset boxes. Where a row
// differs from its display text (FLV 1 and 4, SWF 1 and 3, MPEG 7 and 9,
// AVI 17, AppleTV 0, the 30 fps "24 fps" device presets, M4A 1), the row
// is what the program has always encoded and stays so. WAV 4 ("CD Audio
// Quality") writes the CD's 44100 Hz and the OGG rows the channel counts
// their texts name: a CD rate of 44000 Hz and a "Mono" file in stereo
// were faults, not choices.
// AVI
const PresetParams kAVIRows[] = {
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {1280, 720}, .AspectRatio = {16, 9}, .VideoBitrate = 4500000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {1920, 1080}, .AspectRatio = {16, 9}, .VideoBitrate = 4200000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 256000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 2500000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 256000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 1500000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {720, 540}, .VideoBitrate = 2500000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 256000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {512, 384}, .VideoBitrate = 1500000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 1200000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "FMP4", .FrameSize = {320, 240}, .VideoBitrate = 460000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "FMP4", .FrameSize = {240, 180}, .VideoBitrate = 324000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .VideoBitrate = 1600000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {480, 272}, .VideoBitrate = 760000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {720, 480}, .VideoBitrate = 1400000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {640, 480}, .VideoBitrate = 1000000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .VideoBitrate = 600000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {720, 480}, .FrameRate = {30, 1}, .VideoBitrate = 1200000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 705000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 224000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 460000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {160, 120}, .FrameRate = {15, 1}, .VideoBitrate = 480000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mjpeg", .FrameSize = {640, 480}, .VideoBitrate = 4096000, .AudioCodec = "pcm_s16le", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 1411000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {640, 480}, .FrameRate = {25, 1}, .VideoBitrate = 1500000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 768000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2000000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .VideoBitrate = 2700000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoTag = "XVID", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 1000000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoTag = "DIVX", .VideoBitrate = 1200000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "rawvideo", .AudioCodec = "pcm_s16le", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 1411000},
};
// MP4
// Today's encoders by quality rather than bit rate, at the speed settings
// that give most of the quality for the time: x264 and x265 "medium",
// SVT-AV1 preset 8, VP9 in "good" mode with row threads. H.264 stays 8-bit
// 4:2:0 (what every player takes; an HDR source is tone-mapped to it);
// the others keep a 10-bit source's depth and colours. No thread count is
// given: the encoders use every core.
constexpr std::string_view kX264Crf20 = "pix_fmt=yuv420p\npreset=medium\ncrf=20";
// One crf step above the 1080 and full-size rows; only MP4 preset 21, the 720-line picture, uses
// it. Unlike the CRLF option blocks above, these option lines are separated by a bare newline.
constexpr std::string_view kX264Crf21 = "pix_fmt=yuv420p\npreset=medium\ncrf=21";
// Used by MP4 preset 22, which also sets the hvc1 tag, and by MKV preset 1; it names no pixel
// format, so the source's own depth is kept.
constexpr std::string_view kX265Crf24 = "preset=medium\ncrf=24";
// The SVT-AV1 options of MP4 preset 23 (with aac sound), MKV preset 2 and WebM preset 3 (both with
// libopus).
constexpr std::string_view kSvtAv1Crf32 = "preset=8\ncrf=32";
// WebM presets 0 and 1 use it, the second adding the 1080 scale; row-mt=1 turns on VP9 row
// threading.
constexpr std::string_view kVp9Crf31 = "crf=31\nrow-mt=1\ndeadline=good\ncpu-used=2";
// The same VP9 settings one crf step higher, used only by WebM preset 2 with the 720 scale and
// 96000 bit/s Opus sound.
constexpr std::string_view kVp9Crf32 = "crf=32\nrow-mt=1\ndeadline=good\ncpu-used=2";
// HD sizes by their height, the width following the picture's shape (and
// even, as 4:2:0 needs).
constexpr std::string_view kScale1080 = "scale=-2:1080";
// The scale filter's -2 keeps the shape and rounds the width to an even number: a 1920x1080 source
// becomes 1280x720 and a 1440x1080 one 960x720. The height is set whatever the source has, so a
// smaller source is scaled up to it.
constexpr std::string_view kScale720 = "scale=-2:720";

// Indexed by MP4 preset, 0 to 24. Presets 0 to 18 fix size, rate and bit rates with libfaac sound,
// 5 to 8 writing the "psp" file format with kOptionBlockB. Presets 19 to 23 encode by quality,
// keep every stream and turn subtitles into mov_text; 20 and 21 scale to 1080 and 720 lines.
// Preset 24 copies every stream unchanged.
const PresetParams kMP4Rows[] = {
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 640000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 640000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "mpeg4", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 600000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "libx264", .FrameSize = {640, 420}, .FrameRate = {30, 1}, .VideoBitrate = 640000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {848, 480}, .FrameRate = {30000, 1001}, .AspectRatio = {16, 9}, .VideoBitrate = 2600000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 256000},
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {848, 480}, .FrameRate = {30000, 1001}, .AspectRatio = {16, 9}, .VideoBitrate = 2600000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 256000, .ExtOptions = kOptionBlockB},
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {848, 480}, .FrameRate = {30000, 1001}, .AspectRatio = {16, 9}, .VideoBitrate = 2600000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 768000, .ExtOptions = kOptionBlockB},
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {368, 208}, .FrameRate = {30000, 1001}, .AspectRatio = {16, 9}, .VideoBitrate = 520000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000, .ExtOptions = kOptionBlockB},
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {480, 272}, .FrameRate = {30000, 1001}, .AspectRatio = {16, 9}, .VideoBitrate = 720000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000, .ExtOptions = kOptionBlockB},
    {.VideoCodec = "mpeg4", .FrameSize = {640, 480}, .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 24000, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .FrameSize = {320, 240}, .VideoBitrate = 640000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 22050, .AudioBitrate = 64000},
    {.VideoCodec = "mpeg4", .FrameSize = {720, 480}, .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .FrameSize = {176, 144}, .FrameRate = {15, 1}, .VideoBitrate = 120000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .FrameSize = {128, 96}, .FrameRate = {12, 1}, .VideoBitrate = 56000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 22050, .AudioBitrate = 56000},
    {.VideoCodec = "mpeg4", .FrameRate = {25, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 256000},
    {.VideoCodec = "mpeg4", .FrameRate = {25, 1}, .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .FrameRate = {25, 1}, .VideoBitrate = 700000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .FrameSize = {640, 480}, .FrameRate = {24, 1}, .VideoBitrate = 1500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 768000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 96000},
    {.VideoCodec = "libx264", .AudioCodec = "aac", .AudioBitrate = 192000, .ExtOptions = kX264Crf20, .SubtitleCodec = "mov_text", .AllStreams = true},
    {.VideoCodec = "libx264", .AudioCodec = "aac", .AudioBitrate = 192000, .ExtOptions = kX264Crf20, .VideoFilters = kScale1080, .SubtitleCodec = "mov_text", .AllStreams = true},
    {.VideoCodec = "libx264", .AudioCodec = "aac", .AudioBitrate = 160000, .ExtOptions = kX264Crf21, .VideoFilters = kScale720, .SubtitleCodec = "mov_text", .AllStreams = true},
    {.VideoCodec = "libx265", .VideoTag = "hvc1", .AudioCodec = "aac", .AudioBitrate = 192000, .ExtOptions = kX265Crf24, .SubtitleCodec = "mov_text", .AllStreams = true},
    {.VideoCodec = "libsvtav1", .AudioCodec = "aac", .AudioBitrate = 192000, .ExtOptions = kSvtAv1Crf32, .SubtitleCodec = "mov_text", .AllStreams = true},
    {.VideoCodec = "copy", .AudioCodec = "copy", .SubtitleCodec = "copy", .AllStreams = true},
};
// FLV
const PresetParams kFLVRows[] = {
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 1200000, .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 160000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameRate = {20, 1}, .VideoBitrate = 930000, .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 160000},
    {.FrameSize = {352, 288}, .FrameRate = {15, 1}, .VideoBitrate = 780000, .AudioChannels = 2, .AudioSampleRate = 22050, .AudioBitrate = 64000},
    {.FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 640000, .AudioChannels = 2, .AudioSampleRate = 11025, .AudioBitrate = 48000},
    {.FrameSize = {276, 144}, .FrameRate = {15, 1}, .VideoBitrate = 480000, .AudioChannels = 1, .AudioSampleRate = 11025, .AudioBitrate = 24000},
};
// SWF
const PresetParams kSWFRows[] = {
    {.FrameRate = {25, 1}, .VideoBitrate = 1200000, .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 160000},
    {.FrameRate = {25, 1}, .VideoBitrate = 920000, .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 112000},
    {.FrameSize = {352, 288}, .FrameRate = {15, 1}, .VideoBitrate = 780000, .AudioChannels = 2, .AudioSampleRate = 22050, .AudioBitrate = 64000},
    {.FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 640000, .AudioChannels = 2, .AudioSampleRate = 11025, .AudioBitrate = 48000},
    {.FrameSize = {176, 144}, .FrameRate = {15, 1}, .VideoBitrate = 480000, .AudioChannels = 1, .AudioSampleRate = 11025, .AudioBitrate = 24000},
};
// MPEG
const PresetParams kMPEGRows[] = {
    {.VideoCodec = "mpeg2video", .FrameSize = {1920, 1080}, .FrameRate = {30000, 1001}, .AspectRatio = {4, 3}, .VideoBitrate = 15000000, .VideoMinRate = 15000000, .VideoMaxRate = 15000000, .VideoBufferSize = 6881000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 224000},
    {.VideoCodec = "mpeg2video", .FrameSize = {1280, 720}, .FrameRate = {30000, 1001}, .AspectRatio = {4, 3}, .VideoBitrate = 9000000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 224000},
    {.FrameRate = {30000, 1001}, .AspectRatio = {4, 3}, .VideoBitrate = 4000000, .Target = 3, .NormType = 2, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 224000},
    {.FrameRate = {25, 1}, .AspectRatio = {4, 3}, .VideoBitrate = 4000000, .Target = 3, .NormType = 1, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 224000},
    {.VideoCodec = "mpeg1video", .FrameRate = {30000, 1001}, .VideoBitrate = 4000000, .VideoMinRate = 4000000, .VideoMaxRate = 4000000, .VideoBufferSize = 1835000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000},
    {.VideoCodec = "mpeg2video", .FrameRate = {30000, 1001}, .VideoBitrate = 4000000, .VideoMinRate = 4000000, .VideoMaxRate = 4000000, .VideoBufferSize = 1835000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000},
    {.VideoCodec = "mpeg1video", .FrameSize = {720, 480}, .FrameRate = {30000, 1001}, .VideoBitrate = 1150000, .VideoMinRate = 1150000, .VideoMaxRate = 1150000, .VideoBufferSize = 527000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg1video", .FrameSize = {720, 480}, .FrameRate = {30000, 1001}, .VideoBitrate = 860000, .VideoMinRate = 860000, .VideoMaxRate = 860000, .VideoBufferSize = 394000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg1video", .FrameSize = {320, 240}, .FrameRate = {30000, 1001}, .VideoBitrate = 780000, .VideoMinRate = 780000, .VideoMaxRate = 780000, .VideoBufferSize = 357000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 112000},
    {.VideoCodec = "mpeg1video", .FrameSize = {720, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2000000, .VideoMinRate = 2000000, .VideoMaxRate = 2000000, .VideoBufferSize = 917000, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.FrameRate = {30000, 1001}, .AspectRatio = {4, 3}, .VideoBitrate = 2376000, .Target = 2, .NormType = 2, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000},
    {.FrameRate = {25, 1}, .AspectRatio = {4, 3}, .VideoBitrate = 2376000, .Target = 2, .NormType = 1, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000},
    {.FrameRate = {30000, 1001}, .AspectRatio = {4, 3}, .VideoBitrate = 1150000, .Target = 1, .NormType = 2, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000},
    {.FrameRate = {25, 1}, .AspectRatio = {4, 3}, .VideoBitrate = 1150000, .Target = 1, .NormType = 1, .AudioCodec = "mp2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 224000},
};
// RM
const PresetParams kRMRows[] = {
    {.VideoCodec = "rv20", .VideoBitrate = 1024000},
    {.VideoCodec = "rv20", .VideoBitrate = 750000},
    {.VideoCodec = "rv20", .VideoBitrate = 512000},
    {.VideoCodec = "rv20", .VideoBitrate = 256000},
    {.VideoCodec = "rv20", .VideoBitrate = 128000},
};
// WMV
const PresetParams kWMVRows[] = {
    {.VideoCodec = "wmv2", .FrameSize = {1920, 1080}, .FrameRate = {30000, 1001}, .VideoBitrate = 9000000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 384000},
    {.VideoCodec = "wmv2", .FrameSize = {1280, 720}, .FrameRate = {30000, 1001}, .VideoBitrate = 7000000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 384000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 1112000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 568000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {192, 144}, .FrameRate = {20, 1}, .VideoBitrate = 176000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 32000, .AudioBitrate = 48000},
    {.VideoCodec = "wmv2", .FrameSize = {352, 288}, .FrameRate = {25, 1}, .VideoBitrate = 920000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 600000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {352, 288}, .FrameRate = {25, 1}, .VideoBitrate = 400000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "wmv2", .FrameSize = {480, 272}, .FrameRate = {25, 1}, .VideoBitrate = 700000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 720000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 480000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {352, 288}, .FrameRate = {24, 1}, .VideoBitrate = 768000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 768000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 380000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 220000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 2500000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 196000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 720000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "wmv2", .FrameSize = {320, 240}, .FrameRate = {25, 1}, .VideoBitrate = 480000, .AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
};
// MOV
const PresetParams kMOVRows[] = {
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 320000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {848, 480}, .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 320000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {720, 576}, .VideoBitrate = 1200000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 320000},
    {.VideoCodec = "mjpeg", .VideoBitrate = 16384000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 256000},
    {.VideoCodec = "h263", .FrameSize = {352, 288}, .VideoBitrate = 6144000, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoBitrate = 921600, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 192000},
    {.VideoCodec = "h263", .FrameSize = {176, 144}, .VideoBitrate = 4014080, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .VideoBitrate = 614400, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "svq1", .VideoBitrate = 921600, .AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.VideoCodec = "svq1", .VideoBitrate = 921600, .AudioCodec = "adpcm_ima_qt", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 352000},
};
// 3GP
const PresetParams k3GPRows[] = {
    {.VideoCodec = "h263", .FrameSize = {176, 144}, .FrameRate = {12, 1}, .VideoBitrate = 240000, .AudioChannels = 1, .AudioSampleRate = 8000, .AudioBitrate = 12200},
    {.VideoCodec = "mpeg4", .FrameSize = {176, 144}, .FrameRate = {15, 1}, .VideoBitrate = 104000, .AudioCodec = "libfaac", .AudioChannels = 1, .AudioSampleRate = 32000, .AudioBitrate = 64000},
    {.VideoCodec = "mpeg4", .FrameSize = {176, 144}, .FrameRate = {12, 1}, .VideoBitrate = 64000, .AudioChannels = 1, .AudioSampleRate = 8000, .AudioBitrate = 12200},
    {.VideoCodec = "h263", .FrameSize = {128, 96}, .FrameRate = {10, 1}, .VideoBitrate = 140000, .AudioChannels = 1, .AudioSampleRate = 8000, .AudioBitrate = 10200},
    {.VideoCodec = "mpeg4", .FrameSize = {128, 96}, .FrameRate = {10, 1}, .VideoBitrate = 44000, .AudioChannels = 1, .AudioSampleRate = 8000, .AudioBitrate = 6700},
};
// iPod
const PresetParams kiPodRows[] = {
    {.VideoCodec = "libx264", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {480, 320}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {480, 320}, .FrameRate = {24, 1}, .VideoBitrate = 1300000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {24, 1}, .VideoBitrate = 1000000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {24, 1}, .VideoBitrate = 1000000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
};
// iPhone
const PresetParams kiPhoneRows[] = {
    {.VideoCodec = "libx264", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {480, 320}, .FrameRate = {30, 1}, .VideoBitrate = 1300000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
};
// AppleTV
const PresetParams kAppleTVRows[] = {
    {.VideoCodec = "libx264", .FrameSize = {640, 480}, .FrameRate = {24, 1}, .VideoBitrate = 5000000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {720, 540}, .FrameRate = {24, 1}, .VideoBitrate = 2000000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {480, 360}, .FrameRate = {24, 1}, .VideoBitrate = 1000000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
};
// PSP
const PresetParams kPSPRows[] = {
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {480, 272}, .FrameRate = {30, 1}, .VideoBitrate = 1500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockB},
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {368, 208}, .FrameRate = {24, 1}, .VideoBitrate = 1000000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockB},
    {.FileFormat = "psp", .VideoCodec = "libx264", .FrameSize = {368, 208}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockB},
};
// BlackBerry
const PresetParams kBlackBerryRows[] = {
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {480, 320}, .FrameRate = {30, 1}, .VideoBitrate = 1300000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "libx264", .VideoPreset = "libx264-default", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
};
// MobilePhone
const PresetParams kMobilePhoneRows[] = {
    {.VideoCodec = "mpeg4", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 600000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 192000},
    {.VideoCodec = "mpeg4", .FrameSize = {176, 144}, .FrameRate = {15, 1}, .VideoBitrate = 256000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.VideoCodec = "mpeg4", .FrameSize = {176, 144}, .FrameRate = {12, 1}, .VideoBitrate = 146000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 32000, .AudioBitrate = 96000},
    {.VideoCodec = "mpeg4", .FrameSize = {128, 96}, .FrameRate = {10, 1}, .VideoBitrate = 119000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 22050, .AudioBitrate = 64000},
};
// iPad
const PresetParams kiPadRows[] = {
    {.VideoCodec = "libx264", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {480, 320}, .FrameRate = {30, 1}, .VideoBitrate = 1300000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
};
// Android
const PresetParams kAndroidRows[] = {
    {.VideoCodec = "libx264", .FrameSize = {640, 480}, .FrameRate = {30, 1}, .VideoBitrate = 2500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 160000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {480, 320}, .FrameRate = {30, 1}, .VideoBitrate = 1300000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
    {.VideoCodec = "libx264", .FrameSize = {320, 240}, .FrameRate = {15, 1}, .VideoBitrate = 500000, .AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .ExtOptions = kOptionBlockA},
};
// WAV
const PresetParams kWAVRows[] = {
    {.AudioCodec = "pcm_s16le", .AudioChannels = 1, .AudioSampleRate = 11025},
    {.AudioCodec = "pcm_s16le", .AudioChannels = 1, .AudioSampleRate = 22050},
    {.AudioCodec = "pcm_s24le", .AudioChannels = 2, .AudioSampleRate = 22050},
    {.AudioCodec = "pcm_s32le", .AudioChannels = 2, .AudioSampleRate = 48000},
    {.AudioCodec = "pcm_s16le", .AudioChannels = 2, .AudioSampleRate = 44100},
};
// MP3
const PresetParams kMP3Rows[] = {
    {.AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 112000},
    {.AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000},
    {.AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 256000},
    {.AudioCodec = "libmp3lame", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 320000},
};
// WMA
const PresetParams kWMARows[] = {
    {.AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 192000},
    {.AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000},
    {.AudioCodec = "wmav2", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = kAudioBitrateOfInput},
};
// OGG
const PresetParams kOGGRows[] = {
    {.VideoCodec = "libtheora", .AudioCodec = "libvorbis", .AudioChannels = 1, .AudioSampleRate = 11025, .ExtOptions = "aq=4.97"},
    {.VideoCodec = "libtheora", .AudioCodec = "libvorbis", .AudioChannels = 1, .AudioSampleRate = 22050, .ExtOptions = "aq=4.97"},
    {.VideoCodec = "libtheora", .AudioCodec = "libvorbis", .AudioChannels = 2, .AudioSampleRate = 22050, .ExtOptions = "aq=4.97"},
    {.VideoCodec = "libtheora", .AudioCodec = "libvorbis", .AudioChannels = 2, .AudioSampleRate = 44100, .ExtOptions = "aq=4.97"},
    {.VideoCodec = "libtheora", .AudioCodec = "libvorbis", .AudioChannels = 2, .AudioSampleRate = 48000, .ExtOptions = "aq=8.05"},
};
// AAC
const PresetParams kAACRows[] = {
    {.AudioCodec = "libfaac", .AudioChannels = 1, .AudioSampleRate = 16000, .AudioBitrate = 96000},
    {.AudioCodec = "libfaac", .AudioChannels = 1, .AudioSampleRate = 22500, .AudioBitrate = 112000},
    {.AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 22500, .AudioBitrate = 224000},
    {.AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 256000},
    {.AudioCodec = "libfaac", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 256000},
};
// M4A
const PresetParams kM4ARows[] = {
    {.AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 96000},
    {.AudioChannels = 2, .AudioSampleRate = 44800, .AudioBitrate = 256000},
    {.AudioCodec = "alac"},
};
// FLAC
const PresetParams kFLACRows[] = {
    {.AudioCodec = "flac", .ExtOptions = "compression_level=0"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=1"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=2"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=3"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=4"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=5"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=6"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=7"},
    {.AudioCodec = "flac", .ExtOptions = "compression_level=8"},
};
// MP2
const PresetParams kMP2Rows[] = {
    {.AudioChannels = 1, .AudioSampleRate = 22050, .AudioBitrate = 96000},
    {.AudioChannels = 1, .AudioSampleRate = 22050, .AudioBitrate = 112000},
    {.AudioChannels = 2, .AudioSampleRate = 22050, .AudioBitrate = 128000},
};

// MKV: one picture, every sound track with its language and default
// flag, every subtitle as it is; the chapters come along by themselves.
const PresetParams kMKVRows[] = {
    {.VideoCodec = "libx264", .AudioCodec = "aac", .AudioBitrate = 192000, .ExtOptions = kX264Crf20, .SubtitleCodec = "copy", .AllStreams = true},
    {.VideoCodec = "libx265", .AudioCodec = "aac", .AudioBitrate = 192000, .ExtOptions = kX265Crf24, .SubtitleCodec = "copy", .AllStreams = true},
    {.VideoCodec = "libsvtav1", .AudioCodec = "libopus", .AudioBitrate = 128000, .ExtOptions = kSvtAv1Crf32, .SubtitleCodec = "copy", .AllStreams = true},
    {.VideoCodec = "copy", .AudioCodec = "copy", .SubtitleCodec = "copy", .AllStreams = true},
};
// WebM
const PresetParams kWebMRows[] = {
    {.VideoCodec = "libvpx-vp9", .AudioCodec = "libopus", .AudioBitrate = 128000, .ExtOptions = kVp9Crf31},
    {.VideoCodec = "libvpx-vp9", .AudioCodec = "libopus", .AudioBitrate = 128000, .ExtOptions = kVp9Crf31, .VideoFilters = kScale1080},
    {.VideoCodec = "libvpx-vp9", .AudioCodec = "libopus", .AudioBitrate = 96000, .ExtOptions = kVp9Crf32, .VideoFilters = kScale720},
    {.VideoCodec = "libsvtav1", .AudioCodec = "libopus", .AudioBitrate = 128000, .ExtOptions = kSvtAv1Crf32},
};
// Opus
const PresetParams kOpusRows[] = {
    {.AudioCodec = "libopus", .AudioChannels = 1, .AudioSampleRate = 48000, .AudioBitrate = 48000},
    {.AudioCodec = "libopus", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 96000},
    {.AudioCodec = "libopus", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 128000},
    {.AudioCodec = "libopus", .AudioChannels = 2, .AudioSampleRate = 48000, .AudioBitrate = 192000},
    {.AudioCodec = "copy", .OriginalAudio = true},
};

// The empty shared params of formats whose rows differ in codec or have none to share: MP4 mixes
// libx264, mpeg4, libx265, libsvtav1 and copy, WAV three PCM sample formats, and M4A two rows
// without any codec and one alac row.
constexpr PresetParams kNoShared{};
// Formats whose codecs do not depend on the preset keep them even when no
// preset is selected.
constexpr PresetParams kAppleShared{.VideoCodec = "libx264", .AudioCodec = "libfaac"};
// Every MP3 row uses libmp3lame, so the codec holds with no preset selected as well.
constexpr PresetParams kMP3Shared{.AudioCodec = "libmp3lame"};
// Every WMA row encodes wmav2; the rows differ only in rate, channels and bit rate.
constexpr PresetParams kWMAShared{.AudioCodec = "wmav2"};
// Every AAC row uses libfaac, so only the channels, rate and bit rate depend on the chosen preset.
constexpr PresetParams kAACShared{.AudioCodec = "libfaac"};
// Only the codec is shared: the compression level lives in each FLAC row's ExtOptions, so with no
// preset selected the shared params name flac without a level.
constexpr PresetParams kFLACShared{.AudioCodec = "flac"};
constexpr PresetParams kOGGShared{.VideoCodec = "libtheora", .AudioCodec = "libvorbis"};

// Takes the shared params by value, so kAppleShared itself never changes and each call yields its
// own params. withBlock(kAppleShared, kOptionBlockB, "psp") gives libx264, libfaac, block B and
// the "psp" format, the values every PSP row sets too.
constexpr PresetParams withBlock(PresetParams shared, std::string_view block, std::string_view fileFormat = {})
{
    // The block replaces ExtOptions wholesale rather than adding to it.
    shared.ExtOptions = block;
    // Without a third argument the format name is the empty view, which is how the five formats
    // using kOptionBlockA get no file format of their own.
    shared.FileFormat = fileFormat;
    return shared;
}

// PresetsOf indexes this by the format's ordinal, so the entries must stay in the order of the
// OutputFormat ordinals. Each entry pairs the params kept with no preset selected with the
// format's rows, and a row count comes from the size of the array. For iPod, iPhone, AppleTV,
// iPad, Android and PSP the shared params repeat the codecs, option block and file format that all
// their rows set.
const FormatPresets kTables[kOutputFormatCount] = {
    {kNoShared, kAVIRows},
    {kNoShared, kMP4Rows},
    {kNoShared, kFLVRows},
    {kNoShared, kSWFRows},
    {kNoShared, kMPEGRows},
    {kNoShared, kRMRows},
    {kNoShared, kWMVRows},
    {kNoShared, kMOVRows},
    {kNoShared, k3GPRows},
    {kNoShared, kMKVRows},
    {kNoShared, kWebMRows},
    {withBlock(kAppleShared, kOptionBlockA), kiPodRows},
    {withBlock(kAppleShared, kOptionBlockA), kiPhoneRows},
    {withBlock(kAppleShared, kOptionBlockA), kAppleTVRows},
    {withBlock(kAppleShared, kOptionBlockB, "psp"), kPSPRows},
    {kNoShared, kBlackBerryRows},
    {kNoShared, kMobilePhoneRows},
    {withBlock(kAppleShared, kOptionBlockA), kiPadRows},
    {withBlock(kAppleShared, kOptionBlockA), kAndroidRows},
    {kNoShared, kWAVRows},
    {kMP3Shared, kMP3Rows},
    {kWMAShared, kWMARows},
    {kOGGShared, kOGGRows},
    {kAACShared, kAACRows},
    {kNoShared, kM4ARows},
    {kFLACShared, kFLACRows},
    {kNoShared, kMP2Rows},
    {kNoShared, kOpusRows},
};

} // namespace

// The table is static, so the reference stays valid for the whole program. The format's Ordinal()
// is not checked here and must lie in 0..kOutputFormatCount-1.
const FormatPresets &PresetsOf(const OutputFormat &format)
{
    return kTables[format.Ordinal()];
}

// Returns the row of one preset, or nullptr for any index outside the format's rows, negative ones
// included. For MP4, preset 24 gives the copy-everything row and 25 gives nullptr.
const PresetParams *PresetRow(const OutputFormat &format, int preset)
{
    const FormatPresets &table = PresetsOf(format);
    // The cast compares as int so that a negative preset such as -1 is refused instead of turning
    // into a huge unsigned index.
    if (preset < 0 || preset >= static_cast<int>(table.Rows.size()))
        return nullptr;
    // The pointer is into the static row array, so it stays valid for as long as the program runs.
    return &table.Rows[preset];
}

} // namespace quillor
