// SPDX-License-Identifier: GPL-3.0-or-later
// The --source option: addresses, sub streams, credentials files and their
// permissions, and the addresses as shown with passwords hidden.
#include "RecorderOptions.h"
#include "SourceAddress.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace velk::recorder {
namespace {

namespace fs = std::filesystem;

class SourceOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("velk-source-options-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        m_video = (m_folder / "clip, one.mp4").string();
        std::ofstream(m_video) << "not really a video; only its existence counts here";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string writeFile(const std::string& name, const std::string& text, mode_t mode)
    {
        const std::string path = (m_folder / name).string();
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

    ParseOutcome parse(std::vector<std::string> args, RecorderOptions& options, std::string& message)
    {
        args.insert(args.begin(), "velk-recorder");
        std::vector<const char*> argv;
        for (const auto& a : args)
            argv.push_back(a.c_str());
        return parseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
    }

    // The message of a refused command line ("" when it was taken).
    std::string refusal(std::vector<std::string> args)
    {
        RecorderOptions options;
        std::string message;
        return parse(std::move(args), options, message) == ParseOutcome::Error ? message : std::string();
    }

    fs::path m_folder;
    std::string m_video;
};

TEST_F(SourceOptions, TakesCamerasFilesSubStreamsAndCredentials)
{
    const std::string credentials = writeFile("cam.pass", "viewer:s3cr:t@/x\nignored\n", 0600);
    RecorderOptions o;
    std::string message;
    ASSERT_EQ(parse({"--channels", "8", "--source", "0=rtsp://10.0.0.5:554/Streaming/101",
                     "--source=3=rtsp://cam.local/main,sub=rtsp://cam.local/sub,credentials=" + credentials,
                     "--source", "7=" + m_video + ",sub=" + m_video},
                    o, message),
              ParseOutcome::Run)
        << message;
    ASSERT_EQ(o.sources.size(), 3u);
    EXPECT_EQ(o.sources[0].channel, 0u);
    EXPECT_EQ(o.sources[0].url, "rtsp://10.0.0.5:554/Streaming/101");
    EXPECT_TRUE(o.sources[0].subUrl.empty());
    EXPECT_TRUE(o.sources[0].credentialsFile.empty());
    EXPECT_EQ(o.sources[1].channel, 3u);
    EXPECT_EQ(o.sources[1].url, "rtsp://cam.local/main");
    EXPECT_EQ(o.sources[1].subUrl, "rtsp://cam.local/sub");
    EXPECT_EQ(o.sources[1].credentialsFile, credentials);
    // A file name with a comma in it stays whole.
    EXPECT_EQ(o.sources[2].channel, 7u);
    EXPECT_EQ(o.sources[2].url, m_video);
    EXPECT_EQ(o.sources[2].subUrl, m_video);

    // The fields may come in either order.
    RecorderOptions p;
    ASSERT_EQ(parse({"--source", "1=rtsp://a/1,credentials=" + credentials + ",sub=rtsp://a/2"}, p, message),
              ParseOutcome::Run)
        << message;
    EXPECT_EQ(p.sources[0].url, "rtsp://a/1");
    EXPECT_EQ(p.sources[0].subUrl, "rtsp://a/2");
    EXPECT_EQ(p.sources[0].credentialsFile, credentials);
}

TEST_F(SourceOptions, RefusesBadSourcesSayingWhy)
{
    const auto refusedWith = [&](std::vector<std::string> args, const std::string& part) {
        const std::string message = refusal(args);
        EXPECT_NE(message.find(part), std::string::npos) << "message: '" << message << "', wanted '" << part << "'";
    };
    // Channels: the count is known only after every option is read.
    refusedWith({"--source", "4=rtsp://a/b", "--channels", "4"}, "no such channel");
    EXPECT_EQ(refusal({"--source", "3=rtsp://a/b", "--channels", "4"}), "");
    refusedWith({"--source", "64=rtsp://a/b"}, "channel 0..63");
    refusedWith({"--source", "x=rtsp://a/b"}, "C=URL");
    refusedWith({"--source", "rtsp://a/b"}, "C=URL");
    refusedWith({"--source", "2=rtsp://a/b", "--source", "2=rtsp://c/d"}, "channel given twice");
    // Addresses.
    refusedWith({"--source", "1="}, "address is empty");
    refusedWith({"--source", "1=http://cam/video"}, "only rtsp:// addresses and local files");
    refusedWith({"--source", "1=rtmp://user:topsecret@cam/video"}, "rtmp://user:***@cam/video");
    refusedWith({"--source", "1=" + (m_folder / "missing.mp4").string()}, "missing.mp4: no such file");
    refusedWith({"--source", "1=" + m_folder.string()}, "is a folder");
    refusedWith({"--source", "1=rtsp://a/b,sub=" + (m_folder / "gone.mkv").string()}, "sub address");
    refusedWith({"--source", "1=rtsp://a/b,sub="}, "sub is empty");
    refusedWith({"--source", "1=rtsp://a/b,sub=rtsp://a/c,sub=rtsp://a/d"}, "sub given twice");
    if (::geteuid() != 0) {
        const std::string locked = writeFile("locked.mp4", "x", 0000);
        refusedWith({"--source", "1=" + locked}, "cannot be read");
    }
    // The password never shows in a refusal.
    EXPECT_EQ(refusal({"--source", "1=rtmp://user:topsecret@cam/video"}).find("topsecret"), std::string::npos);
}

TEST_F(SourceOptions, CredentialsFilesMustBePrivateAndWellFormed)
{
    const auto refusedWith = [&](const std::string& file, const std::string& part) {
        const std::string message = refusal({"--source", "0=rtsp://cam/main,credentials=" + file});
        EXPECT_NE(message.find(part), std::string::npos) << "message: '" << message << "', wanted '" << part << "'";
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    };
    // Readable, or even only writable, by group or others: refused, saying what to do.
    for (const mode_t mode : {0644, 0640, 0604, 0620, 0602, 0660}) {
        const std::string file = writeFile("open-" + std::to_string(mode), "admin:hunter2\n", mode);
        refusedWith(file, "chmod 600 " + file);
    }
    refusedWith((m_folder / "none.pass").string(), "none.pass");
    refusedWith(writeFile("nouser", ":hunter2\n", 0600), "user:password");
    refusedWith(writeFile("nocolon", "hunter2\n", 0600), "user:password");
    refusedWith(writeFile("empty", "", 0400), "empty");
    refusedWith(m_folder.string(), "not a regular file");
    // Credentials are for cameras, and go in one place only.
    const std::string good = writeFile("good", "admin:hunter2\n", 0400);
    EXPECT_NE(refusal({"--source", "0=" + m_video + ",credentials=" + good}).find("rtsp://"), std::string::npos);
    EXPECT_NE(refusal({"--source", "0=rtsp://admin:pw@cam/main,credentials=" + good}).find("not both"),
              std::string::npos);
    EXPECT_EQ(refusal({"--source", "0=rtsp://cam/main,credentials=" + good}), "");
    EXPECT_EQ(refusal({"--source", "0=" + m_video + ",sub=rtsp://cam/sub,credentials=" + good}), "");

    std::string user, password, message;
    ASSERT_TRUE(readCredentialsFile(writeFile("crlf", "ad:min:pa ss\r\n", 0600), user, password, message));
    EXPECT_EQ(user, "ad");
    EXPECT_EQ(password, "min:pa ss");
}

TEST(SourceAddress, PutsCredentialsInPercentEncodedAndHidesPasswords)
{
    EXPECT_EQ(withCredentials("rtsp://cam:554/live", "admin", "p@ss:w/rd"), "rtsp://admin:p%40ss%3Aw%2Frd@cam:554/live");
    EXPECT_EQ(withCredentials("rtsp://old:pw@cam/live?x=1", "new user", "é"), "rtsp://new%20user:%C3%A9@cam/live?x=1");
    EXPECT_EQ(withCredentials("rtsp://cam", "a", ""), "rtsp://a:@cam");

    EXPECT_EQ(shownAddress("rtsp://admin:p%40ss@cam:554/live"), "rtsp://admin:***@cam:554/live");
    // An unencoded '@' in the password: the last '@' before the path ends the user part.
    EXPECT_EQ(shownAddress("rtsp://admin:p@ss@cam/live"), "rtsp://admin:***@cam/live");
    EXPECT_EQ(shownAddress("rtsp://admin@cam/live"), "rtsp://admin@cam/live");
    // A password that was not percent-encoded is hidden even where it breaks the address.
    EXPECT_EQ(shownAddress("rtsp://cam:p@ss:w/rd@127.0.0.1:554/hd"), "rtsp://cam:***@127.0.0.1:554/hd");
    EXPECT_EQ(shownAddress("rtsp://cam:pa?ss@host/x"), "rtsp://cam:***@host/x");
    EXPECT_EQ(shownAddress("rtsp://cam/live@night"), "rtsp://cam/live@night");
    EXPECT_EQ(shownAddress("/videos/a:b@c.mp4"), "/videos/a:b@c.mp4");

    EXPECT_TRUE(isRtspAddress("RTSP://cam/live"));
    EXPECT_FALSE(isRtspAddress("rtsps://cam/live"));
    EXPECT_FALSE(hasScheme("/videos/clip.mp4"));
    EXPECT_FALSE(hasScheme("C:/x://y"));
    EXPECT_TRUE(hasUserInfo("rtsp://a:b@cam/x"));
    EXPECT_FALSE(hasUserInfo("rtsp://cam/x@y"));
}

}  // namespace
}  // namespace velk::recorder
