// SPDX-License-Identifier: GPL-3.0-or-later
// The option vocabulary of the window's presets is that of the codec
// libraries of an earlier generation. Today's libraries renamed or moved
// several of those options into the encoders' private options; this file
// maps them, so that every preset keeps working. Each mapping is logged at
// info level, so a user can see what was set in place of what.

#include "FFmpegImpl.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace quillor {

namespace {

// Maps codec options of an older library vocabulary onto names that today's encoders accept.
// IsLegacyCodecOption marks the names that the option handler stores without checking.
// TranslateCodecOptions takes a list of pairs and an encoder and builds a new list. In it each
// legacy pair is renamed, split into private options, merged or dropped, and unhandled pairs are
// copied through in order. libx264, recognised by name prefix, gets most mappings; for other
// encoders several legacy pairs survive only where their private class knows the name.
bool isX264(const AVCodec *c) { return c && std::strncmp(c->name, "libx264", 7) == 0; }

void note(const void *sender, const std::string &from, const std::string &to)
{
    // An empty target is logged as "nothing", which marks a dropped option.
    GetLogger().LogMessage(sender, llInfo,
                           "option \"" + from + "\" translated to " + (to.empty() ? "nothing" : "\"" + to + "\""));
}

// "+a+b-c" -> {(true,a),(true,b),(false,c)}; a leading name without sign is "+".
std::vector<std::pair<bool, std::string>> splitFlags(const std::string &v)
{
    // A sign starts a new name and empty names between signs are skipped, so "+-a" gives
    // {(false,a)} and "a-b" gives {(true,a),(false,b)}.
    std::vector<std::pair<bool, std::string>> out;
    bool plus = true;
    std::string cur;
    for (char ch : v) {
        if (ch == '+' || ch == '-') {
            if (!cur.empty())
                out.emplace_back(plus, cur);
            cur.clear();
            plus = ch == '+';
        } else {
            cur += ch;
        }
    }
    if (!cur.empty())
        out.emplace_back(plus, cur);
    return out;
}

// Does this codec context (or its private part) know a flag constant of
// the given unit?
bool knowsConstant(const AVClass *cls, const char *unit, const std::string &name)
{
    const AVOption *o = nullptr;
    // Walks every option of the class with av_opt_next and matches only constants of the given
    // unit, by exact name.
    while ((o = ff().av_opt_next(&cls, o)))
        if (o->type == AV_OPT_TYPE_CONST && o->unit && std::strcmp(o->unit, unit) == 0 && name == o->name)
            return true;
    return false;
}

const std::set<std::string> &legacyNames()
{
    // Built once on first call and shared by every later lookup.
    static const std::set<std::string> names = {"deblockalpha", "deblockbeta", "directpred", "flags2",
                                                "me_method",    "partitions", "coder",     "b_strategy",
                                                "wpredp",       "flags",      "cmp",       "rc_eq",
                                                "crf",          "aq_mode",    "profile"};
    return names;
}

} // namespace

bool IsLegacyCodecOption(const std::string &name) { return legacyNames().count(name) > 0; }

std::string TranslateEncoderName(const std::string &name)
{
    // Replacement names for encoder names listed here; any other name yields an empty string.
    static const std::map<std::string, std::string> table = {
        {"libfaac", "aac"},
        {"libvo_aacenc", "aac"},
        {"libxvid", "mpeg4"},
        {"libvo_amrwbenc", "amr_wb"},
    };
    auto it = table.find(name);
    return it == table.end() ? std::string() : it->second;
}

OptionPairs TranslateCodecOptions(const AVCodec *codec, const OptionPairs &pairs, const void *sender)
{
    OptionPairs out;
    // Prefix match, so any encoder whose name starts with libx264 counts.
    const bool x264 = isX264(codec);
    const AVClass *generic = ff().avcodec_get_class();
    const AVClass *priv = codec ? codec->priv_class : nullptr;
    // The two deblock halves are gathered across all pairs and emitted as one pair after the loop.
    std::string deblockAlpha, deblockBeta;

    // False when there is no codec or the codec has no private class.
    auto privateKnows = [&](const char *n) {
        const AVClass *pc = priv;
        return pc && ff().av_opt_find(&pc, n, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    };

    for (const auto &[name, value] : pairs) {
        if (name == "deblockalpha" || name == "deblockbeta") {
            // For other encoders both names are dropped without a log line.
            if (x264)
                (name == "deblockalpha" ? deblockAlpha : deblockBeta) = value;
            continue;
        }
        if (name == "directpred") {
            if (x264) {
                note(sender, name, "direct-pred");
                out.emplace_back("direct-pred", value);
            }
            continue;
        }
        if (name == "wpredp") {
            if (x264) {
                note(sender, name, "weightp");
                out.emplace_back("weightp", value);
            }
            continue;
        }
        if (name == "flags2") {
            if (!x264)
                continue;
            static const std::map<std::string, std::string> f2 = {
                {"mixed_refs", "mixed-refs"}, {"wpred", "weightb"}, {"dct8x8", "8x8dct"},
                {"fastpskip", "fast-pskip"},  {"mbtree", "mbtree"}, {"aud", "aud"}};
            // Only the listed flags are carried over, each as its own 0/1 option:
            // "+dct8x8-fastpskip" gives 8x8dct=1 and fast-pskip=0. Unlisted flags are dropped
            // without a log line.
            for (auto &[plus, flag] : splitFlags(value)) {
                auto it = f2.find(flag);
                if (it == f2.end())
                    continue;
                note(sender, "flags2=" + std::string(plus ? "+" : "-") + flag, it->second + "=" + (plus ? "1" : "0"));
                out.emplace_back(it->second, plus ? "1" : "0");
            }
            continue;
        }
        if (name == "me_method") {
            if (x264) {
                // libx264 knows dia, hex, umh, esa, tesa; the older names map onto them
                static const std::map<std::string, std::string> m = {
                    {"dia", "dia"}, {"epzs", "dia"}, {"hex", "hex"}, {"umh", "umh"},
                    {"esa", "esa"}, {"full", "esa"}, {"tesa", "tesa"}};
                // A method name missing from this table is dropped without a log line.
                auto it = m.find(value);
                if (it != m.end()) {
                    note(sender, name, "motion-est=" + it->second);
                    out.emplace_back("motion-est", it->second);
                }
            } else if (privateKnows("motion_est")) {
                // Any value other than zero or xone becomes epzs.
                std::string v = value == "zero" ? "zero" : value == "xone" ? "xone" : "epzs";
                note(sender, name, "motion_est=" + v);
                out.emplace_back("motion_est", v);
            }
            continue;
        }
        if (name == "profile") {
            // H.264 profiles by name: the codec context takes their numbers,
            // and the H.264 encoders turn those into their own profiles.
            static const std::map<std::string, std::string> h264 = {
                {"baseline", "66"}, {"main", "77"}, {"high", "100"}};
            const auto it = h264.find(value);
            // "high" on an H.264 codec becomes "100". Other values, and profile names on other
            // codecs, pass through unchanged.
            if (codec && codec->id == AV_CODEC_ID_H264 && it != h264.end()) {
                note(sender, name + "=" + value, "profile=" + it->second);
                out.emplace_back(name, it->second);
            } else {
                out.emplace_back(name, value);
            }
            continue;
        }
        if (name == "partitions") {
            if (!x264)
                continue;
            static const std::map<std::string, std::string> p = {{"parti4x4", "i4x4"}, {"parti8x8", "i8x8"},
                                                                 {"partp4x4", "p4x4"}, {"partp8x8", "p8x8"},
                                                                 {"partb8x8", "b8x8"}};
            std::string list;
            // Only flags with a plus sign are listed, and minus ones are ignored:
            // "+parti4x4+partp8x8-partb8x8" gives "i4x4,p8x8". An empty list becomes "none".
            for (auto &[plus, flag] : splitFlags(value)) {
                auto it = p.find(flag);
                if (plus && it != p.end())
                    list += (list.empty() ? "" : ",") + it->second;
            }
            if (list.empty())
                list = "none";
            note(sender, name + "=" + value, "partitions=" + list);
            out.emplace_back("partitions", list);
            continue;
        }
        if (name == "coder" || name == "b_strategy" || name == "rc_eq" || name == "crf" || name == "aq_mode") {
            // private options today; only the encoders that have them get them
            if (privateKnows(name.c_str()))
                out.emplace_back(name, value);
            continue;
        }
        if (name == "flags") {
            // keep the constants today's codec context knows; move the
            // others to the private options that replaced them
            std::string kept;
            for (auto &[plus, flag] : splitFlags(value)) {
                // Known generic constants are rebuilt with an explicit sign, so a leading unsigned
                // name comes out as "+name".
                if (knowsConstant(generic, "flags", flag)) {
                    kept += (plus ? "+" : "-") + flag;
                } else if (flag == "loop") {
                    // Only -loop on libx264 produces an option, turning deblocking off through
                    // x264-params; every other loop case is logged and dropped.
                    if (x264 && !plus) {
                        note(sender, "flags=-loop", "deblock=0:0 off");
                        out.emplace_back("x264-params", "no-deblock=1");
                    } else {
                        note(sender, "flags=+loop", "");
                    }
                } else if (privateKnows(flag.c_str())) {
                    note(sender, "flags=" + std::string(plus ? "+" : "-") + flag, flag + "=" + (plus ? "1" : "0"));
                    out.emplace_back(flag, plus ? "1" : "0");
                } else if (priv && knowsConstant(priv, "mpv_flags", flag)) {
                    note(sender, "flags=" + flag, "mpv_flags=" + flag);
                    out.emplace_back("mpv_flags", (plus ? "+" : "-") + flag);
                } else {
                    note(sender, "flags=" + flag, "");
                }
            }
            if (!kept.empty())
                out.emplace_back("flags", kept);
            continue;
        }
        if (name == "cmp") {
            // "+chroma" was a flag on the comparison function; libx264
            // reads it as chroma motion estimation
            if (x264) {
                // Substring test: any value containing "chroma" turns chroma-me on, and the rest
                // of the value is not carried over.
                bool chroma = value.find("chroma") != std::string::npos;
                note(sender, "cmp=" + value, std::string("chroma-me=") + (chroma ? "1" : "0"));
                out.emplace_back("chroma-me", chroma ? "1" : "0");
            } else {
                out.emplace_back(name, value);
            }
            continue;
        }
        // Names with no mapping here are copied unchanged.
        out.emplace_back(name, value);
    }
    if (!deblockAlpha.empty() || !deblockBeta.empty()) {
        // A missing half defaults to 0: deblockalpha=-1 alone gives deblock=-1:0. This runs only
        // for libx264, because only then were the halves collected.
        std::string v = (deblockAlpha.empty() ? "0" : deblockAlpha) + ":" + (deblockBeta.empty() ? "0" : deblockBeta);
        note(sender, "deblockalpha/deblockbeta", "deblock=" + v);
        out.emplace_back("deblock", v);
    }
    return out;
}

} // namespace quillor
