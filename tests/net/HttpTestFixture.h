// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture the transfer tests share: the loopback server, no proxy from
// the environment, a temporary folder, and no worker thread left behind.

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace quillor::test {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

struct HttpTest : ::testing::Test {
    void SetUp() override
    {
        bindMainThread();
        server();
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        char dir[] = "/tmp/quillor-net-XXXXXX";
        tempDir = ::mkdtemp(dir);
    }
    void TearDown() override
    {
        MainThreadQueue::instance().serveUntil([] { return TEventWinThread::liveThreads() == 0; }, 5s);
        EXPECT_EQ(TEventWinThread::liveThreads(), 0) << "a worker thread outlived its test";
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    }

    std::string tempDir;
    std::string tempFile(const std::string &name) const { return tempDir + "/" + name; }
};

inline std::string fileContents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

inline QJsonObject json(const std::string &text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

inline int closedPort()
{
    // A port that nobody listens on: bind, note, close.
    TestServer probe; // another server process gives us a port it then frees
    return probe.port();
}

} // namespace quillor::test
