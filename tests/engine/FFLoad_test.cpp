// SPDX-License-Identifier: GPL-3.0-or-later
// The loader against the system's FFmpeg libraries and against library
// folders with a broken or a wrong library in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FFLoad.h"

namespace fs = std::filesystem;
using namespace quillor;

namespace {

// Root folder for both the symbolic links of linkSystem and the zlib copy read below; these tests
// need the system libraries at this path.
const char *kSystemLibDir = "/usr/lib/x86_64-linux-gnu/";

// A temporary library folder for one test, deleted with everything in it when the object goes out
// of scope.
struct LibFolder {
    fs::path path;
    LibFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char tmpl[] = "/tmp/quillor-lib-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~LibFolder() { fs::remove_all(path); }
    // A symbolic link to the system's copy of that library.
    void linkSystem(TLibraryKind k)
    {
        // The link gets the same file name the loader looks for in the folder, so the loader finds
        // the system library under that name.
        const std::string name = TFFLoader::LibraryFileName(k);
        fs::create_symlink(std::string(kSystemLibDir) + name, path / name);
    }
    void write(TLibraryKind k, const std::string &bytes)
    {
        // Writes the bytes as the library file under its loader name; an empty string leaves an
        // empty file.
        std::ofstream(path / TFFLoader::LibraryFileName(k), std::ios::binary) << bytes;
    }
};

class LoaderTest : public ::testing::Test {
protected:
    // FFLoader() is used by every test, so each test releases all libraries and clears the folder
    // to leave the next test with nothing loaded and the normal search.
    void TearDown() override
    {
        FFLoader().UnloadLibrarySet(AllLibraries);
        FFLoader().SetLibraryFolder({});
    }
    // Checks every library kind plus one bound function from each of three libraries, so unloading
    // must also reset the bindings in ff() to null.
    static void expectNothingLoaded()
    {
        for (int k = 0; k < kLibraryKindCount; ++k)
            EXPECT_FALSE(FFLoader().OneLibraryLoaded(TLibraryKind(k))) << TFFLoader::LibraryFileName(TLibraryKind(k));
        EXPECT_EQ(ff().avutil_version, nullptr);
        EXPECT_EQ(ff().avcodec_open2, nullptr);
        EXPECT_EQ(ff().avformat_open_input, nullptr);
    }
};

} // namespace

// Each name is the library's file name followed by the major version from the headers this test is
// built against.
TEST_F(LoaderTest, FileNamesAreTheSonamesOfTheCompiledGeneration)
{
    EXPECT_EQ(TFFLoader::LibraryFileName(lkAVUtil), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    EXPECT_EQ(TFFLoader::LibraryFileName(lkAVCodec), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(TFFLoader::LibraryFileName(lkAVFormat), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
    EXPECT_EQ(TFFLoader::LibraryFileName(lkSwResample),
              "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
    // avdevice is outside the encoder set; the next test relies on this when it expects avdevice
    // to stay unloaded.
    EXPECT_EQ(EncoderLibraries & LibraryBit(lkAVDevice), 0u);
    // An empty set is rejected with an exception, not answered with false.
    EXPECT_THROW(FFLoader().LoadLibrarySet(0), std::invalid_argument);
}

TEST_F(LoaderTest, LoadsBindsAndReleasesTheEncoderSetFromTheNormalSearch)
{
    ASSERT_TRUE(FFLoader().LoadLibrarySet(EncoderLibraries)) << FFLoader().LastLoadError();
    EXPECT_TRUE(FFLoader().LibrarySetLoaded(EncoderLibraries));
    EXPECT_FALSE(FFLoader().OneLibraryLoaded(lkAVDevice));
    ASSERT_NE(ff().avcodec_version, nullptr);
    // AV_VERSION_MAJOR unpacks the major from the packed runtime version, so the bound library
    // must match the headers' generation.
    EXPECT_EQ(AV_VERSION_MAJOR(ff().avcodec_version()), unsigned(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_NE(ff().avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
    // Loading again is a no-op that succeeds.
    EXPECT_TRUE(FFLoader().LoadLibrarySet(EncoderLibraries));

    FFLoader().UnloadLibrarySet(EncoderLibraries);
    EXPECT_FALSE(FFLoader().LibrarySetLoaded(EncoderLibraries));
    expectNothingLoaded();
}

TEST_F(LoaderTest, LibraryAbsentFromTheFolderComesFromTheNormalSearch)
{
    // Only avutil is in the folder, so every other library of the set must still be found by the
    // normal search.
    LibFolder folder;
    folder.linkSystem(lkAVUtil);
    FFLoader().SetLibraryFolder(folder.path.string());
    ASSERT_TRUE(FFLoader().LoadLibrarySet(EncoderLibraries)) << FFLoader().LastLoadError();
}

// A library in the folder that cannot be used is not replaced by the
// system's copy: the set fails with the loader's text and is released whole.
TEST_F(LoaderTest, BrokenOrWrongLibraryInTheFolderFailsTheWholeSet)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::string expectedStart;
    };
    // zlib is a real shared object that lacks avformat's functions, so opening it works but
    // binding its first function fails.
    std::ifstream zlib(std::string(kSystemLibDir) + "libz.so.1", std::ios::binary);
    const std::string foreignLibrary((std::istreambuf_iterator<char>(zlib)), {});
    ASSERT_FALSE(foreignLibrary.empty());
    const std::string avformat = TFFLoader::LibraryFileName(lkAVFormat);

    // The first two cases fail while opening the file, and their messages must name the full path
    // inside the folder; the third fails at the lookup of avformat_version.
    const Case cases[] = {
        {"not a shared object", "this is not a library\n", "Load library "},
        {"empty file", "", "Load library "},
        {"another library under the name", foreignLibrary,
         "Load function avformat_version@" + avformat + " error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LibFolder folder;
        // The other libraries are linked to working copies, so only the avformat file can make the
        // set fail.
        for (TLibraryKind k : {lkAVUtil, lkSwResample, lkSwScale, lkAVCodec, lkAVFilter})
            folder.linkSystem(k);
        folder.write(lkAVFormat, c.bytes);
        FFLoader().SetLibraryFolder(folder.path.string());

        EXPECT_FALSE(FFLoader().LoadLibrarySet(EncoderLibraries));
        const std::string error = FFLoader().LastLoadError();
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with the expected text.
        EXPECT_EQ(error.rfind(c.expectedStart, 0), 0u) << error;
        if (c.expectedStart == "Load library ") {
            EXPECT_NE(error.find((folder.path / avformat).string() + " error: "), std::string::npos) << error;
        }
        EXPECT_FALSE(FFLoader().LibrarySetLoaded(EncoderLibraries));
        // The libraries that did load before avformat failed must have been released too.
        expectNothingLoaded();
    }
}

TEST(InterruptRegistry, FirstHandlerOfTheThreadDecidesAndDuplicatesAreIgnored)
{
    // Static, so both lambdas can count calls without capturing anything.
    static int calls = 0;
    auto yes = [](void *) { ++calls; return true; };
    auto no = [](void *) { ++calls; return false; };
    TInterruptCB &reg = TInterruptCB::instance();
    const auto me = std::this_thread::get_id();
    int ownerA = 0, ownerB = 0;

    EXPECT_FALSE(reg.CheckInterrupt(me));
    // With no handler registered for the calling thread, the callback reports 0.
    EXPECT_EQ(InterruptCheck(nullptr), 0);
    reg.AddInterruptHandler(me, &ownerA, no);
    // The same owner and handler a second time leaves a single entry.
    reg.AddInterruptHandler(me, &ownerA, no); // listed once
    reg.AddInterruptHandler(me, &ownerB, yes);
    EXPECT_FALSE(reg.CheckInterrupt(me));
    reg.RemoveInterruptHandler(me, &ownerA, no);
    EXPECT_TRUE(reg.CheckInterrupt(me)); // the duplicate was not added, so B is first now
    // The engine callback turns this thread's true answer into the int 1.
    EXPECT_EQ(EngineInterruptCallback().callback(nullptr), 1);

    bool otherThreadInterrupted = true;
    // A thread with no handlers of its own is not interrupted, even while this thread's first
    // handler answers true.
    std::thread([&] { otherThreadInterrupted = reg.CheckInterrupt(std::this_thread::get_id()); }).join();
    EXPECT_FALSE(otherThreadInterrupted);
    reg.RemoveInterruptHandler(me, &ownerB, yes);
    EXPECT_FALSE(reg.CheckInterrupt(me));
}
